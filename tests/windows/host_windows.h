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

}  // namespace harness
