// What the scenarios send as a physical mouse would, and what they expect Java to be called with:
// Wine's mouse, read on its own with Raw Input, is Java mouse 0.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "scenario.h"

namespace harness {

// The event kinds of generateMouseEvent (MOUSE_MOVED and the others, which Windows headers
// take as macro names of their own).
constexpr jint kMouseMoved = 1;
constexpr jint kMouseDragged = 2;
constexpr jint kMouseClicked = 4;
constexpr jint kMouseReleased = 8;
constexpr jint kMousePressed = 16;

// A click span's worth and more: a click after it counts from 1 again.
constexpr DWORD kPastClickSpanMs = 700;

inline INPUT mouseInput(DWORD flags, LONG dx = 0, LONG dy = 0, DWORD data = 0) {
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dx = dx;
    in.mi.dy = dy;
    in.mi.mouseData = data;
    in.mi.dwFlags = flags;
    return in;
}

// Wine doubles a move of more than 6 pixels on an axis (the mouse threshold), also for Raw
// Input: the scenarios move less.
inline INPUT motion(LONG dx, LONG dy) { return mouseInput(MOUSEEVENTF_MOVE, dx, dy); }
inline INPUT wheel(int delta) { return mouseInput(MOUSEEVENTF_WHEEL, 0, 0, static_cast<DWORD>(delta)); }
inline const INPUT leftDown = mouseInput(MOUSEEVENTF_LEFTDOWN);
inline const INPUT leftUp = mouseInput(MOUSEEVENTF_LEFTUP);
inline const INPUT rightDown = mouseInput(MOUSEEVENTF_RIGHTDOWN);
inline const INPUT rightUp = mouseInput(MOUSEEVENTF_RIGHTUP);
inline const INPUT middleDown = mouseInput(MOUSEEVENTF_MIDDLEDOWN);
inline const INPUT middleUp = mouseInput(MOUSEEVENTF_MIDDLEUP);
inline const INPUT x1Down = mouseInput(MOUSEEVENTF_XDOWN, 0, 0, XBUTTON1);
inline const INPUT x1Up = mouseInput(MOUSEEVENTF_XUP, 0, 0, XBUTTON1);
inline const INPUT x2Down = mouseInput(MOUSEEVENTF_XDOWN, 0, 0, XBUTTON2);
inline const INPUT x2Up = mouseInput(MOUSEEVENTF_XUP, 0, 0, XBUTTON2);
inline INPUT hwheel(int delta) { return mouseInput(MOUSEEVENTF_HWHEEL, 0, 0, static_cast<DWORD>(delta)); }

void send(std::vector<INPUT> inputs);

// generateMouseEvent's arguments but the mouse, which is 0 here.
struct Event {
    jint kind, buttons, x, y, z, clickCount;
};

std::string describe(const std::vector<jint>& a);


// Sends inputs and checks that exactly the events come, on the pump thread, for mouse 0.
void expectEvents(Scenario& s, const char* what, std::vector<INPUT> inputs,
                  std::initializer_list<Event> expected);

// The window class of the library's reading thread's window, the one the process's raw input of
// the mice names while the library runs.
constexpr wchar_t kShellReads[] = L"TarnixRawInput";

// The accesses of setAccess that share the mice in the foreground and also in the background
// (Access.SHARED's and Access.SHARED_IN_BACKGROUND's ordinals).
constexpr jint kShared = 1;
constexpr jint kSharedInBackground = 2;

}  // namespace harness
