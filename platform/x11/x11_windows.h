// What the X server says of a window that mice are bound to: the top-level window that binding it
// binds, and whether that window has the input focus.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>

namespace tarnix::x11 {

// WM_STATE, which a window manager puts on the clients it manages, made when no window manager
// has run yet (one may start later); XCB_ATOM_NONE when the server does not answer.
xcb_atom_t wmStateAtom(xcb_connection_t* connection);

// The top-level window for a window to be bound: the window itself when it is top level (a child
// of the root, or a client that a window manager reparented, which carries WM_STATE); its parent
// when it is the client area right inside a top-level window, which an AWT frame has for its
// components where a Win32 frame draws into its own window. XCB_WINDOW_NONE for any other
// window, a child as DirectInput refuses one, and for a window that does not exist.
xcb_window_t frameOf(xcb_connection_t* connection, xcb_atom_t wmState, xcb_window_t window);

// frameOf for a window handle as a program gives it; XCB_WINDOW_NONE also for a handle that no X
// window id can be.
xcb_window_t frameOfHandle(xcb_connection_t* connection, xcb_atom_t wmState, uint64_t handle);

// Selects the window's focus changes on the connection and waits until the server has taken the
// selection: a focus change that came before it would never be told of.
void selectFocusChange(xcb_connection_t* connection, xcb_window_t window);

// Whether the input focus is on the window or on a window inside it. Focus that follows the
// pointer (PointerRoot) or is nowhere (None) belongs to no window.
bool hasInputFocus(xcb_connection_t* connection, xcb_window_t window);

}  // namespace tarnix::x11
