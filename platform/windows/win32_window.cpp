// The window binding on Windows: JAWT of the running JVM, found by name, and the parent window.
#include <windows.h>

#include "../../jni/window_platform.h"
#include "win32_jawt_info.h"

namespace tarnix {

// Looked up at run time rather than imported: the library then loads in any process, and finds
// the jawt.dll of the JVM that loaded it (the Java class loads it first).
JawtGetAwtFunction findJawtGetAwt() {
    HMODULE jawt = GetModuleHandleA("jawt.dll");
    if (jawt == nullptr) jawt = LoadLibraryA("jawt.dll");
    if (jawt == nullptr) return nullptr;
    // The x86 runtime exports the stdcall-decorated name, x86-64 the plain one.
    static const char* const names[] = {"JAWT_GetAWT", "_JAWT_GetAWT@8"};
    for (const char* name : names) {
        if (FARPROC f = GetProcAddress(jawt, name)) {
            return reinterpret_cast<JawtGetAwtFunction>(reinterpret_cast<void*>(f));
        }
    }
    return nullptr;
}

// DirectInput refuses a child window for exclusive use (E_HANDLE), so the component's parent (or
// owner) is bound; a window with neither binds itself.
WindowHandle windowToBind(const void* platformInfo) {
    const HWND component = static_cast<const Win32DrawingSurfaceInfo*>(platformInfo)->hwnd;
    if (component == nullptr) return 0;
    const HWND parent = GetParent(component);
    return reinterpret_cast<WindowHandle>(parent != nullptr ? parent : component);
}

}  // namespace tarnix
