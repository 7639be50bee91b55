// The library entry point: the JVM's LoadLibrary and FreeLibrary, and the end of the process.
#include <windows.h>

#include "../../jni/library_entry.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            // Every JVM thread would otherwise call in at its start and end, for nothing.
            DisableThreadLibraryCalls(instance);
            return tarnix::onLibraryLoad(instance) ? TRUE : FALSE;
        case DLL_PROCESS_DETACH:
            // reserved is set when the process ends rather than the library being freed.
            tarnix::onLibraryUnload(reserved != nullptr);
            return TRUE;
        default:
            return TRUE;
    }
}
