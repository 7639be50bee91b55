// What the X server says of a window that mice are bound to: whether it is a top-level window,
// and whether it has the input focus.
#pragma once

#include <xcb/xcb.h>

namespace tarnix::x11 {

// A top-level window: a child of the root, or one that a window manager has reparented, which
// carries WM_STATE. False for a window that does not exist.
bool isTopLevelWindow(xcb_connection_t* connection, xcb_window_t window);

// Whether the input focus is on the window or on a window inside it. Focus that follows the
// pointer (PointerRoot) or is nowhere (None) belongs to no window.
bool hasInputFocus(xcb_connection_t* connection, xcb_window_t window);

}  // namespace tarnix::x11
