// What the platform's library entry points call: JNI_OnLoad / JNI_OnUnload, and on Windows
// DllMain for the end of the process.
#pragma once

#include <jni.h>

#include "../input/directinput8.h"
#include "../input/platform.h"

namespace tarnix {

// JNI_OnLoad: chooses the input system from the JVM's system properties and loads the library
// over it. The JNI version, or JNI_ERR when the load must fail.
jint onJniLoad(JavaVM* vm, ModuleHandle module);

// The load over a given input system. False, after printing why, when it must fail. Once per
// process.
bool onLibraryLoad(ModuleHandle module, const Platform& platform);

// processTerminating: the whole process is ending and no other library may be called any more;
// the operating system reclaims everything.
void onLibraryUnload(bool processTerminating);

}  // namespace tarnix
