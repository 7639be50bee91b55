// The library entry points: DllMain for the loader, JNI_OnLoad and JNI_OnUnload for the JVM.
//
// The input system is created in JNI_OnLoad, not in DllMain: the choice between them is a Java
// system property, which only the JVM can answer, and under the loader lock no thread may be
// started or waited for, as Raw Input's reader thread needs. A JVM calls JNI_OnLoad right after
// LoadLibrary and JNI_OnUnload right before FreeLibrary.
#include <windows.h>

#include "../../jni/library_entry.h"

namespace {

HINSTANCE module = nullptr;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            module = instance;
            // Every JVM thread would otherwise call in at its start and end, for nothing.
            DisableThreadLibraryCalls(instance);
            return TRUE;
        case DLL_PROCESS_DETACH:
            // reserved is set when the process ends rather than the library being freed.
            tarnix::onLibraryUnload(reserved != nullptr);
            return TRUE;
        default:
            return TRUE;
    }
}

extern "C" jint JNICALL JNI_OnLoad(JavaVM* vm, void*) { return tarnix::onJniLoad(vm, module); }

extern "C" void JNICALL JNI_OnUnload(JavaVM*, void*) { tarnix::onLibraryUnload(false); }
