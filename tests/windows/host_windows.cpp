#include "host_windows.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace harness {

namespace {

const char* const kClass = "TarnixHarnessWindow";

// The windows' messages are dispatched on the harness's main thread only.
int mouseMessages = 0;

// A window with this property is not activated by a click, as a tool palette is not: clicks on it
// take the foreground from nobody.
const char* const kNoActivate = "TarnixHarnessNoActivate";

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) ++mouseMessages;
    if (msg == WM_MOUSEACTIVATE && GetPropA(hwnd, kNoActivate) != nullptr) return MA_NOACTIVATE;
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

HWND createUnfocusedFrame() {
    const HWND w = CreateWindowExA(0, kClass, "tarnixmouse harness unfocused frame", WS_OVERLAPPEDWINDOW,
                                   60, 640, 360, 240, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (w != nullptr) {
        SetPropA(w, kNoActivate, reinterpret_cast<HANDLE>(1));
        ShowWindow(w, SW_SHOWNOACTIVATE);
    }
    return w;
}

namespace {

// Named after the scenario's process: the scenarios of both bitnesses never overlap, but a
// foreign window of an earlier scenario may still be ending.
std::wstring foreignTakeEvent(DWORD scenarioProcess) {
    return L"tarnix-harness-foreign-take-" + std::to_wstring(scenarioProcess);
}

std::wstring foreignTakenEvent(DWORD scenarioProcess) {
    return L"tarnix-harness-foreign-taken-" + std::to_wstring(scenarioProcess);
}

std::string foreignTitle(DWORD scenarioProcess) {
    return "tarnixmouse harness foreign window " + std::to_string(scenarioProcess);
}

}  // namespace

ForeignWindow::~ForeignWindow() {
    if (process_ != nullptr) {
        TerminateProcess(process_, 0);
        WaitForSingleObject(process_, kDeadlineMs);
        CloseHandle(process_);
    }
    if (take_ != nullptr) CloseHandle(take_);
    if (taken_ != nullptr) CloseHandle(taken_);
}

bool ForeignWindow::takeForeground() {
    if (process_ == nullptr) {
        const DWORD self = GetCurrentProcessId();
        take_ = CreateEventW(nullptr, FALSE, FALSE, foreignTakeEvent(self).c_str());
        taken_ = CreateEventW(nullptr, FALSE, FALSE, foreignTakenEvent(self).c_str());
        if (take_ == nullptr || taken_ == nullptr) return false;
        wchar_t executable[32768];
        const DWORD n = GetModuleFileNameW(nullptr, executable, 32768);
        if (n == 0 || n >= 32768) return false;
        std::wstring command = L"\"" + std::wstring(executable, n) + L"\" --foreign-window " + std::to_wstring(self);
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        // As for the scenarios' own processes: Wine's process creation fails now and then on a
        // loaded machine, before the process has begun.
        bool started = false;
        for (int attempt = 0; attempt < 3 && !started; ++attempt) {
            if (attempt > 0) Sleep(500);
            started = CreateProcessW(executable, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                                     &pi) != 0;
        }
        if (!started) {
            std::fprintf(stderr, "harness: the foreign window's process cannot be started (%lu)\n", GetLastError());
            return false;
        }
        CloseHandle(pi.hThread);
        process_ = pi.hProcess;
        const std::string title = foreignTitle(self);
        pumpUntil([&] {
            window_ = FindWindowA(kClass, title.c_str());
            return window_ != nullptr || WaitForSingleObject(process_, 0) == WAIT_OBJECT_0;
        });
        if (window_ == nullptr) {
            std::fprintf(stderr, "harness: the foreign window is not there\n");
            return false;
        }
    }
    // In front once the other process has its focus too: Wine loses input that comes while the
    // foreground is between processes.
    SetEvent(take_);
    bool taken = false;
    return pumpUntil([&] {
        taken = taken || WaitForSingleObject(taken_, 0) == WAIT_OBJECT_0;
        return taken && inFront();
    });
}

int runForeignWindow(DWORD scenarioProcess) {
    const HANDLE scenario = OpenProcess(SYNCHRONIZE, FALSE, scenarioProcess);
    const HANDLE take = OpenEventW(SYNCHRONIZE, FALSE, foreignTakeEvent(scenarioProcess).c_str());
    const HANDLE taken = OpenEventW(EVENT_MODIFY_STATE, FALSE, foreignTakenEvent(scenarioProcess).c_str());
    if (scenario == nullptr || take == nullptr || taken == nullptr || !registerClass()) return 2;
    // Below the frames and beside the unfocused one: a click on it keeps it in front.
    const HWND window = CreateWindowExA(0, kClass, foreignTitle(scenarioProcess).c_str(),
                                        WS_OVERLAPPEDWINDOW | WS_VISIBLE, 700, 450, 320, 240, nullptr, nullptr,
                                        GetModuleHandleA(nullptr), nullptr);
    if (window == nullptr) return 2;
    for (;;) {
        const HANDLE handles[] = {scenario, take};
        const DWORD r = MsgWaitForMultipleObjects(2, handles, FALSE, INFINITE, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0 + 1 && activate(window)) SetEvent(taken);
        if (r != WAIT_OBJECT_0 + 1 && r != WAIT_OBJECT_0 + 2) return 0;  // the scenario has ended
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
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

namespace {

// The client area, on the screen, of the window a mouse was last seen acquired for.
RECT lastHeld = {};
bool held = false;

}  // namespace

bool acquiredFor(HWND window) {
    if (!cursorAt(clientCentre(window))) return false;
    if (confinementWorks() && !sameRect(clipRect(), clientScreenRect(window))) return false;
    lastHeld = clientScreenRect(window);
    held = true;
    return true;
}

// Wine lifts the confinement of a mouse unacquired on another thread than the window's only when
// the window's thread comes to it, and a cursor put back before then stops on the confinement's
// edge: the resting place pulled into the last held client area. That is the release too, as
// an acquired mouse keeps the cursor at the centre; the cursor is then put at rest for the steps
// that follow.
bool releasedAtRest() {
    if (!sameRect(clipRect(), screenRect())) return false;
    if (cursorAt(restingPlace())) return true;
    if (!held) return false;
    const POINT rest = restingPlace();
    const POINT edge = {std::max(lastHeld.left, std::min(rest.x, lastHeld.right - 1)),
                        std::max(lastHeld.top, std::min(rest.y, lastHeld.bottom - 1))};
    if (!cursorAt(edge)) return false;
    putCursorAtRest();
    return true;
}

void movePointer(int dx, int dy) {
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dx = dx;
    in.mi.dy = dy;
    in.mi.dwFlags = MOUSEEVENTF_MOVE;
    SendInput(1, &in, sizeof in);
}

int legacyMouseMessages() { return mouseMessages; }

}  // namespace harness
