// The Java API's hook for diagnostics, taken back when the library is unloaded.
#pragma once

#include <jni.h>

namespace tarnix {

void unhookDiagnostics();

// At JNI_OnLoad: when the Java API is the one loading the library (it says so in a static field of
// its diagnostics class), its hook is put in before anything of the load is said, so that the lines
// of the load itself wait for its logger instead of going to standard output. A host class of its
// own is never hooked so. True when hooked.
bool hookAtLoad(JNIEnv* env);

}  // namespace tarnix
