// Beyond the host class contract, for the library's own Java API: which physical mouse each index
// is, and a callback after every rebuild of the slots. A host class that declares neither sees
// nothing of them.
#pragma once

#include <jni.h>

#include "source_state.h"

namespace tarnix {

// Looks up the optional callback "mouseDevicesChanged" "()V" on the pump's object, called after
// each rebuild once the host has asked to follow mice by identity (followMice, which makes the
// rebuilds keep them: InputState::keepMice). Says nothing when the class lacks it.
void bindDeviceCallback(SourceState& state, JNIEnv* env, jobject object);

}  // namespace tarnix
