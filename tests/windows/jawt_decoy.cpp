// A jawt.dll that is not the runtime's: planted where a search by name would find it. Loading it
// and calling it are both written into the process's environment, which outlives its unload, so
// that a scenario sees either even after a FreeLibrary.
#include <jawt.h>
#include <windows.h>

#include "stage.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        wchar_t path[MAX_PATH] = L"";
        GetModuleFileNameW(instance, path, MAX_PATH);
        SetEnvironmentVariableW(harness::kDecoyLoaded, path);
    }
    return TRUE;
}

extern "C" JNIEXPORT jboolean JNICALL JAWT_GetAWT(JNIEnv*, JAWT*) {
    SetEnvironmentVariableW(harness::kDecoyCalled, L"1");
    return JNI_FALSE;
}
