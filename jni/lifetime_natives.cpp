// The natives of ovenna.tarnix.mouse.LibraryLifetime: a new lifetime of the library after
// terminate, for the Java API that declares them. A host class that declares only the natives of
// the source sees none of this: after terminate, its init sets nothing up.
#include <jni.h>

#include "source_state.h"

extern "C" {

// 0: renewed; 1: never loaded; 2: not terminated; 3: the old lifetime is still held; 4: failed.
JNIEXPORT jint JNICALL Java_ovenna_tarnix_mouse_LibraryLifetime_renewLibrary(JNIEnv*, jclass) {
    return static_cast<jint>(tarnix::renewSourceState());
}

}  // extern "C"
