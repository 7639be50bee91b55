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
    // The detailed callback, where the host class declares it: then it takes every mouse event
    // instead of generateMouseEvent.
    jmethodID mouseEventDetailId = nullptr;
};

// Made by the load, over the input system chosen then, and never destroyed: a daemon pump thread
// may still sit in its wait while the process exits. Once per process.
SourceState& makeSourceState(const Platform& platform);

// The state once the load has made it; nullptr before, so that natives called by a host that
// never loaded the library through JNI_OnLoad do nothing.
SourceState* sourceState();

}  // namespace tarnix
