// Windows that are not AWT's, on Windows: an HWND as a GLFW or SWT window names it, its client
// size, and whether it is the foreground window, watched for toolkits that do not tell Java.
#include <windows.h>

#include <cstdint>

#include "../../jni/window_platform.h"

namespace tarnix {

struct FocusWatch {
    HWND window = nullptr;
    HANDLE wake = nullptr;
};

namespace {

// The watch compares the foreground with the window at this interval: Wine 8 delivers no
// WinEvents, so a foreground hook alone would notice nothing there.
constexpr DWORD kForegroundPollMs = 50;

HWND windowOf(WindowHandle window) { return reinterpret_cast<HWND>(window); }

}  // namespace

// The top-level window of the one named: DirectInput binds no child window.
WindowHandle nativeWindowToBind(uint64_t handle) {
    if (handle == 0 || handle > UINTPTR_MAX) return 0;
    const HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(handle));
    if (!IsWindow(window)) return 0;
    const HWND top = GetAncestor(window, GA_ROOT);
    return reinterpret_cast<WindowHandle>(top != nullptr ? top : window);
}

bool clientAreaSize(WindowHandle window, int32_t& width, int32_t& height) {
    RECT r;
    if (!IsWindow(windowOf(window)) || !GetClientRect(windowOf(window), &r)) return false;
    width = r.right - r.left;
    height = r.bottom - r.top;
    return true;
}

FocusWatch* openFocusWatch(WindowHandle window) {
    if (!IsWindow(windowOf(window))) return nullptr;
    HANDLE wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (wake == nullptr) return nullptr;
    return new FocusWatch{windowOf(window), wake};
}

bool watchedHasFocus(FocusWatch* watch) { return GetForegroundWindow() == watch->window; }

int awaitFocusChange(FocusWatch* watch, bool had) {
    for (;;) {
        if (!IsWindow(watch->window)) return -1;
        const bool has = watchedHasFocus(watch);
        if (has != had) return has ? 1 : 0;
        const DWORD r = WaitForSingleObject(watch->wake, kForegroundPollMs);
        if (r == WAIT_OBJECT_0 || r == WAIT_FAILED) return -1;
    }
}

void wakeFocusWatch(FocusWatch* watch) { SetEvent(watch->wake); }

void closeFocusWatch(FocusWatch* watch) {
    if (watch == nullptr) return;
    CloseHandle(watch->wake);
    delete watch;
}

}  // namespace tarnix
