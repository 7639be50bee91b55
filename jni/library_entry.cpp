#include "library_entry.h"

#include "../input/diagnostics.h"
#include "../input/lifetime.h"
#include "diagnostic_natives.h"
#include "input_choice.h"
#include "source_state.h"

namespace tarnix {

namespace {

// System.getProperty through JNI. Every local reference is given back and no exception is left
// pending: a JVM that cannot answer leaves the property unset.
class JniProperties final : public LoadProperties {
public:
    explicit JniProperties(JNIEnv* env) : env_(env) {}

    std::string get(const char* name) const override {
        std::string value;
        if (env_ == nullptr) return value;
        jclass system = env_->FindClass("java/lang/System");
        if (system == nullptr || env_->ExceptionCheck()) {
            env_->ExceptionClear();
            return value;
        }
        const jmethodID getProperty = env_->GetStaticMethodID(
            system, "getProperty", "(Ljava/lang/String;)Ljava/lang/String;");
        // A failed lookup skips the steps after it and falls through to the shared check below,
        // since neither NewStringUTF nor the call may run with an exception pending.
        jstring key = getProperty != nullptr && !env_->ExceptionCheck() ? env_->NewStringUTF(name)
                                                                        : nullptr;
        jstring result = nullptr;
        if (key != nullptr && !env_->ExceptionCheck()) {
            result = static_cast<jstring>(env_->CallStaticObjectMethod(system, getProperty, key));
        }
        if (env_->ExceptionCheck()) {
            env_->ExceptionClear();
            result = nullptr;  // nothing usable comes with an exception
        }
        // A null result without an exception means the property is not set; value stays empty,
        // just as for one set to empty text.
        if (result != nullptr) {
            if (const char* chars = env_->GetStringUTFChars(result, nullptr)) {
                value = chars;
                env_->ReleaseStringUTFChars(result, chars);
            } else {
                env_->ExceptionClear();  // OutOfMemoryError
            }
            env_->DeleteLocalRef(result);
        }
        if (key != nullptr) env_->DeleteLocalRef(key);
        env_->DeleteLocalRef(system);
        return value;
    }

private:
    JNIEnv* env_;
};

}  // namespace

jint onJniLoad(JavaVM* vm, ModuleHandle module) {
    JNIEnv* env = nullptr;
    if (vm == nullptr || vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_8) != JNI_OK) {
        env = nullptr;
    }
    const bool hooked = hookAtLoad(env);
    const Platform* platform = chooseInputSystem(JniProperties(env));
    if (platform != nullptr && onLibraryLoad(module, *platform)) return JNI_VERSION_1_8;
    // The JVM unloads a library that refuses its load: what it said goes to the logger now.
    if (hooked) {
        drainDiagnostics();
        unhookDiagnostics();
    }
    return JNI_ERR;
}

bool onLibraryLoad(ModuleHandle module, const Platform& platform) {
    // The state is already visible through sourceState() while loadInput runs, and stays so if
    // that fails. A second call aborts the process in makeSourceState.
    return loadInput(makeSourceState(platform).input, module);
}

void onLibraryUnload(bool processTerminating) {
    if (processTerminating) return;
    // There is no state when the load ended before making one, as when no input system was found;
    // only the diagnostics are then unhooked.
    if (SourceState* s = sourceState()) terminateInput(s->input);
    // The class of the hook is gone: what is held goes to standard output.
    unhookDiagnostics();
}

}  // namespace tarnix
