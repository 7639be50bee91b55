#include "tarnix_library.h"

namespace harness {

namespace {

template <typename F>
bool find(HMODULE module, const char* method, F& function, std::string& error) {
    const std::string symbol = jniSymbol(method, function);
    FARPROC p = GetProcAddress(module, symbol.c_str());
    if (p == nullptr) {
        error += "no export " + symbol + "\n";
        return false;
    }
    function = reinterpret_cast<F>(reinterpret_cast<void*>(p));
    return true;
}

#ifdef _WIN64
const char* const kOnLoad = "JNI_OnLoad";
const char* const kOnUnload = "JNI_OnUnload";
#else
const char* const kOnLoad = "_JNI_OnLoad@8";
const char* const kOnUnload = "_JNI_OnUnload@8";
#endif

// A JavaVM that has no environment for the loading thread: the library then reads no property
// and takes its defaults.
jint JNICALL detachedEnv(JavaVM*, void** env, jint) {
    *env = nullptr;
    return JNI_EDETACHED;
}

JavaVM* fakeVm() {
    static JNIInvokeInterface_ functions{};
    static JavaVM vm{};
    functions.GetEnv = detachedEnv;
    vm.functions = &functions;
    return &vm;
}

using OnLoad = jint(JNICALL*)(JavaVM*, void*);
using OnUnload = void(JNICALL*)(JavaVM*, void*);

}  // namespace

void unloadTarnix(HMODULE module) {
    if (FARPROC p = GetProcAddress(module, kOnUnload)) {
        reinterpret_cast<OnUnload>(reinterpret_cast<void*>(p))(fakeVm(), nullptr);
    }
}

bool loadTarnix(const std::string& path, HMODULE& module, TarnixNatives& n, std::string& error) {
    module = LoadLibraryA(path.c_str());
    if (module == nullptr) {
        error = "LoadLibrary(" + path + ") failed with " + std::to_string(GetLastError()) + "\n";
        return false;
    }
    FARPROC onLoad = GetProcAddress(module, kOnLoad);
    if (onLoad == nullptr) {
        error = std::string("no export ") + kOnLoad + "\n";
        return false;
    }
    const jint version = reinterpret_cast<OnLoad>(reinterpret_cast<void*>(onLoad))(fakeVm(), nullptr);
    if (version < JNI_VERSION_1_1) {
        error = std::string(kOnLoad) + " refused the load with " + std::to_string(version) + "\n";
        return false;
    }
    bool ok = find(module, "init", n.init, error);
    ok = find(module, "getEvents", n.getEvents, error) && ok;
    ok = find(module, "gainedFocus", n.gainedFocus, error) && ok;
    ok = find(module, "terminate", n.terminate, error) && ok;
    ok = find(module, "setLocation", n.setLocation, error) && ok;
    ok = find(module, "setMotionConstraint__IIIIII", n.setMotionConstraintAll, error) && ok;
    ok = find(module, "setMotionConstraint__IIIIIII", n.setMotionConstraint, error) && ok;
    ok = find(module, "unsetMotionConstraint__", n.unsetMotionConstraintAll, error) && ok;
    ok = find(module, "unsetMotionConstraint__I", n.unsetMotionConstraint, error) && ok;
    ok = find(module, "setClickCountTimeSpan", n.setClickCountTimeSpan, error) && ok;
    ok = find(module, "getClickCountTimeSpan", n.getClickCountTimeSpan, error) && ok;
    return ok;
}

}  // namespace harness
