// What the platform's library entry point calls (DllMain on Windows, JNI_OnLoad / JNI_OnUnload
// elsewhere).
#pragma once

#include "../input/directinput8.h"

namespace tarnix {

// False when the load must fail.
bool onLibraryLoad(ModuleHandle module);

// processTerminating: the whole process is ending and no other library may be called any more;
// the operating system reclaims everything.
void onLibraryUnload(bool processTerminating);

}  // namespace tarnix
