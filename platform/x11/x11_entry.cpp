// The library entry point on Linux: the JVM's load and unload of the library.
#include <jni.h>

#include "../../jni/library_entry.h"

extern "C" {

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM*, void*) {
    return tarnix::onLibraryLoad(nullptr) ? JNI_VERSION_1_8 : JNI_ERR;
}

JNIEXPORT void JNICALL JNI_OnUnload(JavaVM*, void*) { tarnix::onLibraryUnload(false); }

}  // extern "C"
