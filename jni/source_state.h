// The one process-wide state of the library.
#pragma once

#include <jni.h>

#include "../input/input_state.h"

namespace tarnix {

struct SourceState {
    explicit SourceState(const Platform& platform) : input(platform) {}

    InputState input;

    // Kept by the running getEvents, used on its thread only.
    JNIEnv* env = nullptr;
    jobject object = nullptr;
    jmethodID generateMouseEventId = nullptr;
    jmethodID addDeviceId = nullptr;
    jmethodID removeDeviceId = nullptr;
};

// Made on first use, which is the load of the library, and never destroyed: a daemon pump thread
// may still sit in its wait while the process exits.
SourceState& sourceState();

}  // namespace tarnix
