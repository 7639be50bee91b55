// The start-up that init runs once it has the window, shared with the natives of our own that
// bind a window given by its native handle.
#pragma once

#include <jni.h>

#include "../input/input_state.h"

namespace tarnix {

// Binds the window and runs the first enumeration, once per lifetime; the mice visible to Java.
jint startUp(InputState& s, WindowHandle window);

}  // namespace tarnix
