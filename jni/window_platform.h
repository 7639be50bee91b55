// The platform's part of the window binding.
#pragma once

#include <jawt.h>

#include "../input/directinput8.h"

namespace tarnix {

using JawtGetAwtFunction = jboolean(JNICALL*)(JNIEnv*, JAWT*);

// JAWT_GetAWT of the running Java runtime, or nullptr when it has none. The runtime is the one
// whose JNI function table env points to; its jawt is loaded by full path, never searched for.
JawtGetAwtFunction findJawtGetAwt(JNIEnv* env);

// The window to bind for a drawing surface's platform info: the parent (or owner) of the
// component's window, else that window itself; 0 when there is none.
WindowHandle windowToBind(const void* platformInfo);

}  // namespace tarnix

namespace tarnix {

// A window as a program names it outside AWT (an HWND, an X window id): the window to bind for
// it, or 0 when it names no window that mice can be bound to.
WindowHandle nativeWindowToBind(uint64_t handle);

// The size of a window's client area in pixels; false when the window is gone.
bool clientAreaSize(WindowHandle window, int32_t& width, int32_t& height);

// A watch on whether a window has the focus (the X input focus on it or inside it; on Windows
// its being the foreground window), for windows whose toolkit does not tell Java. One thread
// waits on a watch at a time; any thread may wake it while it is open.
struct FocusWatch;
FocusWatch* openFocusWatch(WindowHandle window);
// Whether the window has the focus now.
bool watchedHasFocus(FocusWatch* watch);
// Sleeps until the window's focus differs from had and answers it (1 has it, 0 not), or until the
// watch is woken or fails (-1).
int awaitFocusChange(FocusWatch* watch, bool had);
void wakeFocusWatch(FocusWatch* watch);
void closeFocusWatch(FocusWatch* watch);

}  // namespace tarnix
