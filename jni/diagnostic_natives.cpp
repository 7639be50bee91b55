// The natives of ovenna.tarnix.mouse.LibraryDiagnostics: the Java API's hook for the library's
// diagnostic lines, which then go to its logger instead of standard output. A host class that
// does not declare it keeps them on standard output.
#include <jni.h>

#include <cstring>

#include "../input/diagnostics.h"
#include "diagnostic_natives.h"
#include "input_choice.h"

namespace tarnix {

namespace {

constexpr const char* kClass = "ovenna/tarnix/mouse/LibraryDiagnostics";
constexpr const char* kLoadingField = "loadingForLogger";
constexpr const char* kMethod = "diagnostic";
constexpr const char* kSignature = "(ILjava/lang/String;)V";

// Calls LibraryDiagnostics.diagnostic(kind, message) on the draining thread. The class is held
// weakly, so that the hook keeps no class loader, and with it the library, from being unloaded.
class JavaHook final : public DiagnosticHook {
public:
    void deliver(DiagnosticKind kind, const char* line) override {
        JNIEnv* env = nullptr;
        if (vm_ == nullptr || vm_->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_8) != JNI_OK ||
            env->ExceptionCheck()) {
            // No Java call can be made here: the line is not lost for that.
            std::fputs(line, stdout);
            std::fflush(stdout);
            return;
        }
        char text[kDiagnosticLineSize];
        size_t n = 0;
        for (; line[n] != '\0' && line[n] != '\n' && n + 1 < sizeof text; ++n) {
            const unsigned char c = static_cast<unsigned char>(line[n]);
            text[n] = c >= 0x20 && c < 0x7f ? line[n] : '?';  // plain ASCII is valid modified UTF-8
        }
        text[n] = '\0';
        jclass cls = static_cast<jclass>(env->NewLocalRef(class_));
        if (cls == nullptr) return;  // unloaded
        jstring message = env->NewStringUTF(text);
        if (message != nullptr) {
            env->CallStaticVoidMethod(cls, method_, static_cast<jint>(kind), message);
        }
        // A logger that throws loses its line, and nothing else.
        if (env->ExceptionCheck()) env->ExceptionClear();
        if (message != nullptr) env->DeleteLocalRef(message);
        env->DeleteLocalRef(cls);
    }

    bool hook(JNIEnv* env, jclass cls) {
        if (vm_ != nullptr) return true;
        JavaVM* vm = nullptr;
        if (env->GetJavaVM(&vm) != JNI_OK || vm == nullptr) return false;
        method_ = env->GetStaticMethodID(cls, kMethod, kSignature);
        if (method_ == nullptr || env->ExceptionCheck()) {
            env->ExceptionClear();
            return false;
        }
        class_ = env->NewWeakGlobalRef(cls);
        if (class_ == nullptr) {
            env->ExceptionClear();
            return false;
        }
        vm_ = vm;
        setDiagnosticHook(this);
        return true;
    }

    // At the unload, when no code of the class runs any more.
    void unhook() {
        if (vm_ == nullptr) return;
        setDiagnosticHook(nullptr);
        JNIEnv* env = nullptr;
        if (vm_->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_8) == JNI_OK) {
            env->DeleteWeakGlobalRef(class_);
        }
        class_ = nullptr;
        vm_ = nullptr;
    }

private:
    // Set once, by the hook, before it is published to the queue; read by the draining threads.
    JavaVM* vm_ = nullptr;
    jweak class_ = nullptr;
    jmethodID method_ = nullptr;
};

JavaHook javaHook;

}  // namespace

void unhookDiagnostics() { javaHook.unhook(); }

bool hookAtLoad(JNIEnv* env) {
    if (env == nullptr) return false;
    // FindClass in JNI_OnLoad looks in the class loader of the class that loads the library.
    jclass cls = env->FindClass(kClass);
    if (cls == nullptr || env->ExceptionCheck()) {
        env->ExceptionClear();
        return false;
    }
    bool hooked = false;
    const jfieldID loading = env->GetStaticFieldID(cls, kLoadingField, "Z");
    if (loading == nullptr || env->ExceptionCheck()) {
        env->ExceptionClear();
    } else if (env->GetStaticBooleanField(cls, loading) == JNI_TRUE && !env->ExceptionCheck()) {
        hooked = javaHook.hook(env, cls);
    }
    env->ExceptionClear();
    env->DeleteLocalRef(cls);
    return hooked;
}

}  // namespace tarnix

extern "C" {

// The input system the library reads the mice through, as a user names it ("X Input 2").
JNIEXPORT jstring JNICALL Java_ovenna_tarnix_mouse_LibraryDiagnostics_inputSystem(JNIEnv* env, jclass) {
    jstring name = env->NewStringUTF(tarnix::chosenInputSystem());
    if (name == nullptr) env->ExceptionClear();
    return name;
}

// Whatever is held already is delivered at once. True when the hook is in place.
JNIEXPORT jboolean JNICALL Java_ovenna_tarnix_mouse_LibraryDiagnostics_hook(JNIEnv* env, jclass cls) {
    const bool hooked = tarnix::javaHook.hook(env, cls);
    tarnix::drainDiagnostics();
    return hooked ? JNI_TRUE : JNI_FALSE;
}

}  // extern "C"
