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

}  // namespace

bool loadTarnix(const std::string& path, HMODULE& module, TarnixNatives& n, std::string& error) {
    module = LoadLibraryA(path.c_str());
    if (module == nullptr) {
        error = "LoadLibrary(" + path + ") failed with " + std::to_string(GetLastError()) + "\n";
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
