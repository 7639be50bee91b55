// The window binding on Windows: the jawt.dll of the running runtime, by full path, and the
// parent window.
#include <windows.h>

#include <string>

#include "../../jni/window_platform.h"
#include "win32_jawt_info.h"

namespace tarnix {

namespace {

// Wide throughout: the folder of an application image may have any characters.
std::wstring moduleFileName(HMODULE module) {
    // Paths grow to 32767 characters, past MAX_PATH; a cut name is never used.
    for (DWORD size = MAX_PATH; size <= 65536; size *= 2) {
        std::wstring path(size, L'\0');
        const DWORD n = GetModuleFileNameW(module, &path[0], size);
        if (n == 0) return {};
        if (n < size) {
            path.resize(n);
            return path;
        }
    }
    return {};
}

std::wstring::size_type lastSeparator(const std::wstring& path) {
    return path.find_last_of(L"\\/");
}

// The folder of the module that holds address; empty when none does.
std::wstring folderOfModuleAt(const void* address) {
    HMODULE module = nullptr;
    if (address == nullptr ||
        !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module)) {
        return {};
    }
    const std::wstring path = moduleFileName(module);
    const std::wstring::size_type at = lastSeparator(path);
    return at == std::wstring::npos ? std::wstring() : path.substr(0, at);
}

bool isFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A runtime keeps jvm.dll in bin\server\ (or client\, minimal\) and jawt.dll in bin\; a layout
// with both in one folder is accepted too.
std::wstring jawtBeside(const std::wstring& jvmFolder) {
    const std::wstring::size_type at = lastSeparator(jvmFolder);
    if (at != std::wstring::npos) {
        const std::wstring inParent = jvmFolder.substr(0, at) + L"\\jawt.dll";
        if (isFile(inParent)) return inParent;
    }
    const std::wstring inOwn = jvmFolder + L"\\jawt.dll";
    return isFile(inOwn) ? inOwn : std::wstring();
}

#ifdef _WIN64
const char* const kGetAwt = "JAWT_GetAWT";
#else
const char* const kGetAwt = "_JAWT_GetAWT@8";
#endif

}  // namespace

// Looked up at run time rather than imported, so that the library loads in any process, and by
// full path only: a search by name misses the runtime's folder wherever the executable is not in
// it (an application image, a program that starts the JVM itself) and loads whatever jawt.dll
// comes first beside the executable, in the current directory or on PATH into the JVM. The JNI
// function table and its functions live in jvm.dll, which names the runtime.
JawtGetAwtFunction findJawtGetAwt(JNIEnv* env) {
    if (env == nullptr || env->functions == nullptr) return nullptr;
    const void* const insideJvm[] = {
        env->functions,
        reinterpret_cast<const void*>(env->functions->GetVersion),
    };
    for (const void* address : insideJvm) {
        const std::wstring folder = folderOfModuleAt(address);
        if (folder.empty()) continue;
        const std::wstring jawtPath = jawtBeside(folder);
        if (jawtPath.empty()) continue;
        // Its own imports (awt.dll) resolve from its folder. An already loaded copy at that path
        // is found as the same module; it stays loaded, as the runtime's own DLLs do.
        const HMODULE jawt = LoadLibraryExW(jawtPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (jawt == nullptr) continue;
        if (FARPROC f = GetProcAddress(jawt, kGetAwt)) {
            return reinterpret_cast<JawtGetAwtFunction>(reinterpret_cast<void*>(f));
        }
        FreeLibrary(jawt);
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
