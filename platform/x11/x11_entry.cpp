// The library entry points on Linux: the JVM's load and unload of the library.
#include <jni.h>

#include "../../jni/library_entry.h"

extern "C" {

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) { return tarnix::onJniLoad(vm, nullptr); }

JNIEXPORT void JNICALL JNI_OnUnload(JavaVM*, void*) { tarnix::onLibraryUnload(false); }

}  // extern "C"
