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
