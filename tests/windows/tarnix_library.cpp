#include "tarnix_library.h"

namespace harness {

namespace {

template <typename F>
bool find(HMODULE module, const char* method, F& function, std::string& error,
          const char* cls = "TarnixMultiMouseEventSource") {
    const std::string symbol = jniSymbol(method, function, cls);
    FARPROC p = GetProcAddress(module, symbol.c_str());
    if (p == nullptr) {
        error += "no export " + symbol + "\n";
        return false;
    }
    function = reinterpret_cast<F>(reinterpret_cast<void*>(p));
    return true;
}

// x86 exports carry the stdcall decoration: two pointers, 8 bytes.
template <typename F>
bool findEntry(HMODULE module, const char* name, F& function, std::string& error) {
#ifdef _WIN64
    const std::string symbol = name;
#else
    const std::string symbol = std::string("_") + name + "@8";
#endif
    function = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, symbol.c_str())));
    if (function == nullptr) error += "no export " + symbol + "\n";
    return function != nullptr;
}

}  // namespace

bool loadTarnix(const std::wstring& path, HMODULE& module, TarnixNatives& n, LibraryEntry& entry,
                std::string& error) {
    module = LoadLibraryW(path.c_str());
    if (module == nullptr) {
        error = "LoadLibrary of tarnixmouse.dll failed with " + std::to_string(GetLastError()) +
                "\n";
        return false;
    }
    // The library makes its input system in JNI_OnLoad and releases it in JNI_OnUnload.
    bool ok = findEntry(module, "JNI_OnLoad", entry.onLoad, error);
    ok = findEntry(module, "JNI_OnUnload", entry.onUnload, error) && ok;
    ok = find(module, "init", n.init, error) && ok;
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

bool findWindowNatives(HMODULE module, WindowNatives& n, std::string& error) {
    const char* const cls = "NativeWindows";
    bool ok = find(module, "bindWindow", n.bindWindow, error, cls);
    ok = find(module, "setAccess", n.setAccess, error, cls) && ok;
    ok = find(module, "clientSize", n.clientSize, error, cls) && ok;
    ok = find(module, "openFocusWatch", n.openFocusWatch, error, cls) && ok;
    ok = find(module, "hasFocus", n.hasFocus, error, cls) && ok;
    ok = find(module, "awaitFocusChange", n.awaitFocusChange, error, cls) && ok;
    ok = find(module, "wakeFocusWatch", n.wakeFocusWatch, error, cls) && ok;
    ok = find(module, "closeFocusWatch", n.closeFocusWatch, error, cls) && ok;
    return ok;
}

}  // namespace harness
