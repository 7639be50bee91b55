// Windows that are not AWT's, on Windows: an HWND as a GLFW or SWT window names it, its client
// size, and whether it is the foreground window, watched for toolkits that do not tell Java.
#include <windows.h>

#include <cstdint>

#include "../../jni/window_platform.h"

namespace tarnix {

struct FocusWatch {
    HWND window = nullptr;
    HANDLE wake = nullptr;
    bool left = false;  // another window came to the front while the watch waited
};

namespace {

// The watch compares the foreground with the window at this interval too: Wine 8 delivers no
// WinEvents, so the foreground hook alone would notice nothing there.
constexpr DWORD kForegroundPollMs = 50;

HWND windowOf(WindowHandle window) { return reinterpret_cast<HWND>(window); }

// The watch that the waiting thread's hook tells: out-of-context WinEvents come to the thread that
// set the hook, as it takes its messages.
thread_local FocusWatch* hooked = nullptr;

void CALLBACK foregroundChanged(HWINEVENTHOOK, DWORD, HWND window, LONG, LONG, DWORD, DWORD) {
    if (hooked != nullptr && window != hooked->window) hooked->left = true;
}

void takeMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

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

// A foreground that went and came back while the watch waited is told all the same, as a loss,
// where Windows tells of it (the foreground hook, for the time of the wait): the input system let
// go of the mice when it saw it go, and they are taken again on the gain that the next call
// answers at once.
int awaitFocusChange(FocusWatch* watch, bool had) {
    hooked = watch;
    watch->left = false;
    const HWINEVENTHOOK hook = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr,
                                               foregroundChanged, 0, 0, WINEVENT_OUTOFCONTEXT);
    int answer = -1;
    for (;;) {
        if (!IsWindow(watch->window)) break;
        takeMessages();
        if (had && watch->left) {
            answer = 0;
            break;
        }
        const bool has = watchedHasFocus(watch);
        if (has != had) {
            answer = has ? 1 : 0;
            break;
        }
        const DWORD r = MsgWaitForMultipleObjects(1, &watch->wake, FALSE, kForegroundPollMs, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0 || r == WAIT_FAILED) break;
    }
    if (hook != nullptr) UnhookWinEvent(hook);
    hooked = nullptr;
    return answer;
}

void wakeFocusWatch(FocusWatch* watch) { SetEvent(watch->wake); }

void closeFocusWatch(FocusWatch* watch) {
    if (watch == nullptr) return;
    CloseHandle(watch->wake);
    delete watch;
}

}  // namespace tarnix
