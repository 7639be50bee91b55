// Whether an X11 window is a child window, in the sense in which DirectInput refuses one.
#pragma once

#include "../../input/directinput8.h"

namespace tarnix {

// A window is top level when its parent is the root, or when it carries WM_STATE (a managed
// client inside the frame of a reparenting window manager). So is a window right inside a top-level
// one: the client area of an AWT frame, the parent of the components that sit directly in it, is
// a window of its own there, where a Win32 frame draws into its own window; binding it is binding
// the frame, while a component inside a panel is bound to the panel, a child, as on Windows. Any other existing window is a
// child. A window that does not exist, or no display, answers false, so that the input system's
// own checks decide.
bool x11IsChildWindow(WindowHandle window);

}  // namespace tarnix
