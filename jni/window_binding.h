#pragma once

#include <jni.h>

#include "../input/directinput8.h"

namespace tarnix {

// The window behind an AWT component, through the AWT native interface; 0 when the interface,
// the drawing surface, its lock or its info cannot be had.
WindowHandle componentWindow(JNIEnv* env, jobject component);

}  // namespace tarnix
