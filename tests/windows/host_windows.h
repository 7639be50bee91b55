// The windows, the focus and the pointer of the host harness: what a JVM's AWT would own.
#pragma once

#include <windows.h>

#include <functional>

namespace harness {

constexpr DWORD kDeadlineMs = 15000;

// A frame with a component window inside it, as AWT makes for a Canvas in a Frame, and a second
// frame to move the focus to. Beside the component, a panel's child window with a component
// window of its own inside, as AWT makes for a Canvas in a Panel in a Frame; and a pop-up window
// owned by the frame, as AWT makes for a Dialog, hidden until a scenario shows it.
struct Frames {
    HWND frame = nullptr;
    HWND component = nullptr;
    HWND other = nullptr;
    HWND panel = nullptr;
    HWND nested = nullptr;
    HWND dialog = nullptr;
};

// False, with a message on stderr, when the windows cannot be made or shown.
bool createFrames(Frames& frames);

// A top-level window shown without taking the focus, away from the frames: a window that never
// had the focus, and that a click does not activate.
HWND createUnfocusedFrame();

// A top-level window of another process, in front when asked: the user's other programs. With a
// window of the harness's own process in front the process is still in the foreground, and
// Windows (as Wine) then gives raw input to every window of it whatever its registration asks;
// only another process in front shows what a window in the background gets.
class ForeignWindow {
public:
    ForeignWindow() = default;
    ~ForeignWindow();
    ForeignWindow(const ForeignWindow&) = delete;
    ForeignWindow& operator=(const ForeignWindow&) = delete;

    // Starts the process the first time, then has its window take the foreground; false when it
    // does not become the foreground window.
    bool takeForeground();
    bool inFront() const { return window_ != nullptr && GetForegroundWindow() == window_; }
    HWND window() const { return window_; }

private:
    HANDLE process_ = nullptr;
    HANDLE take_ = nullptr;   // asks the other process to take the foreground
    HANDLE taken_ = nullptr;  // it has, and its window the focus
    HWND window_ = nullptr;
};

// The other process's part: its window, in front whenever the scenario's process asks, until
// that process ends.
int runForeignWindow(DWORD scenarioProcess);

// Dispatches the thread's messages until done() holds or the deadline passes; false then.
bool pumpUntil(const std::function<bool()>& done, DWORD deadlineMs = kDeadlineMs);
// Dispatches the thread's messages for a while.
void pumpFor(DWORD ms);

// Makes the window the foreground window with the focus; false when it does not become one.
bool activate(HWND window);

// The cursor's confinement, in screen coordinates, and the whole screen.
RECT clipRect();
RECT screenRect();
RECT clientScreenRect(HWND window);
bool sameRect(const RECT& a, const RECT& b);

// Where the cursor waits while no mouse is acquired: outside every window of the harness.
POINT restingPlace();
void putCursorAtRest();
bool cursorAt(POINT p);
POINT clientCentre(HWND window);

// Whether Wine confines the cursor when asked to in this process: its 64-bit X11 driver does,
// its 32-bit one accepts ClipCursor and confines nothing (Wine 8).
bool confinementWorks();

// How Wine shows a mouse acquired exclusively for a window: the cursor is put at the centre of
// the window's client area and, where confinement works, confined to that area.
bool acquiredFor(HWND window);
// And that none is any more: no confinement, the cursor back where it was when acquired.
bool releasedAtRest();

// Relative motion of the pointer, as a physical mouse makes it.
void movePointer(int dx, int dy);

// The ordinary mouse messages (WM_MOUSEFIRST .. WM_MOUSELAST) that the harness's windows have
// received so far.
int legacyMouseMessages();

}  // namespace harness
