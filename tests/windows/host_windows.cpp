/*
 * Creates a small set of Win32 windows and offers calls that pump their messages, move the focus
 * and the pointer, and check where the cursor is and how it is confined. createFrames builds
 * parents before children and ends in activate, which polls through pumpUntil. Messages belong to
 * the thread that created a window, so one thread has to both create and pump. The cursor checks
 * work in screen coordinates, which lets them compare the rectangles and points of the helpers
 * directly.
 */
#include "host_windows.h"

#include <cstdio>

namespace harness {

namespace {

const char* const kClass = "TarnixHarnessWindow";

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return DefWindowProcA(hwnd, msg, wp, lp);
}

// A second registration in the same process fails with ERROR_CLASS_ALREADY_EXISTS, which counts as
// success, so createFrames can be called again.
bool registerClass() {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = windowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kClass;
    return RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND frame(const char* title, int x, int y) {
    return CreateWindowExA(0, kClass, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, 420, 320,
                           nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

}  // namespace

bool createFrames(Frames& f) {
    if (!registerClass()) {
        std::fprintf(stderr, "harness: RegisterClass failed (%lu)\n", GetLastError());
        return false;
    }
    f.frame = frame("tarnixmouse harness frame", 60, 60);
    f.other = frame("tarnixmouse harness other frame", 540, 60);
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    // A WS_CHILD window cannot be created without a parent, so the children wait for the frame.
    // Whatever stays null is caught by the one check further down.
    if (f.frame != nullptr) {
        f.component = CreateWindowExA(0, kClass, "component", WS_CHILD | WS_VISIBLE, 30, 30, 200,
                                      150, f.frame, nullptr, instance, nullptr);
        f.panel = CreateWindowExA(0, kClass, "panel", WS_CHILD | WS_VISIBLE, 240, 30, 120, 150,
                                  f.frame, nullptr, instance, nullptr);
        // For a WS_POPUP window the parent argument names the owner. Without WS_VISIBLE the dialog
        // starts hidden.
        f.dialog = CreateWindowExA(WS_EX_DLGMODALFRAME, kClass, "tarnixmouse harness dialog",
                                   WS_POPUP | WS_CAPTION | WS_SYSMENU, 120, 400, 300, 200,
                                   f.frame, nullptr, instance, nullptr);
    }
    if (f.panel != nullptr) {
        f.nested = CreateWindowExA(0, kClass, "nested component", WS_CHILD | WS_VISIBLE, 10, 10,
                                   100, 100, f.panel, nullptr, instance, nullptr);
    }
    if (f.frame == nullptr || f.other == nullptr || f.component == nullptr ||
        f.panel == nullptr || f.nested == nullptr || f.dialog == nullptr) {
        std::fprintf(stderr, "harness: CreateWindow failed (%lu)\n", GetLastError());
        return false;
    }
    // Comes last because showing the second frame can take the activation away from the first.
    if (!activate(f.frame)) {
        std::fprintf(stderr, "harness: the frame does not become the foreground window\n");
        return false;
    }
    return true;
}

// Drains the queue before asking done(), so the answer reflects messages already dispatched.
// done() is asked at least once, even with a deadline of 0.
bool pumpUntil(const std::function<bool()>& done, DWORD deadlineMs) {
    const ULONGLONG end = GetTickCount64() + deadlineMs;
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (done()) return true;
        const ULONGLONG now = GetTickCount64();
        if (now >= end) return false;
        // Wakes for a new message or after about 10 ms, so a condition that changes without any
        // message is still noticed.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

void pumpFor(DWORD ms) {
    pumpUntil([] { return false; }, ms);
}

// The pass that asks for the foreground returns false on purpose: the resulting messages are
// dispatched before a later pass checks the outcome.
bool activate(HWND window) {
    return pumpUntil([window] {
        if (GetForegroundWindow() != window) {
            SetForegroundWindow(window);
            SetActiveWindow(window);
            SetFocus(window);
            return false;
        }
        return GetFocus() == window || GetActiveWindow() == window;
    });
}

RECT clipRect() {
    RECT r = {};
    GetClipCursor(&r);
    return r;
}

// Spans all monitors, so the origin can be negative: left -1920 and width 3840 give right 1920.
RECT screenRect() {
    RECT r = {};
    r.left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    r.top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    r.right = r.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
    r.bottom = r.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
    return r;
}

RECT clientScreenRect(HWND window) {
    RECT r = {};
    GetClientRect(window, &r);
    // A RECT is read as two POINTs, hence the count of 2; a null target means the screen.
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

bool sameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// With a screen bottom of 1080 this is (20, 1020). The harness windows start at x 60 or further
// right.
POINT restingPlace() { return {20, screenRect().bottom - 60}; }

void putCursorAtRest() {
    const POINT p = restingPlace();
    SetCursorPos(p.x, p.y);
}

bool cursorAt(POINT p) {
    POINT now = {};
    return GetCursorPos(&now) && now.x == p.x && now.y == p.y;
}

POINT clientCentre(HWND window) {
    const RECT r = clientScreenRect(window);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Tried once and remembered. The first call replaces and then releases any confinement in force,
// so it belongs before a mouse is acquired.
bool confinementWorks() {
    static const bool works = [] {
        const RECT probe = {10, 10, 60, 60};
        ClipCursor(&probe);
        const bool confined = sameRect(clipRect(), probe);
        ClipCursor(nullptr);
        return confined;
    }();
    return works;
}

// Where the cursor cannot be confined, its position alone decides.
bool acquiredFor(HWND window) {
    if (!cursorAt(clientCentre(window))) return false;
    return !confinementWorks() || sameRect(clipRect(), clientScreenRect(window));
}

// With no confinement, GetClipCursor reports the whole virtual screen, which is what screenRect
// returns.
bool releasedAtRest() {
    return cursorAt(restingPlace()) && sameRect(clipRect(), screenRect());
}

void movePointer(int dx, int dy) {
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dx = dx;
    in.mi.dy = dy;
    in.mi.dwFlags = MOUSEEVENTF_MOVE;
    SendInput(1, &in, sizeof in);
}

}  // namespace harness
