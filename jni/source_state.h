// The process-wide state of the library: one lifetime at a time, from the load or a renewal to
// terminate.
#pragma once

#include <jni.h>

#include <atomic>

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
    // Optional, of our Java API (identity_natives.h); nullptr for a host class without it.
    jmethodID mouseDevicesChangedId = nullptr;
    // The detailed callback, where the host class declares it: then it takes every mouse event
    // instead of generateMouseEvent.
    jmethodID mouseEventDetailId = nullptr;
    // The batched form of the detailed callback, where the host class declares both.
    jmethodID mouseEventBatchId = nullptr;
    // Whether the host takes the events in batches now: not while a listener of its own runs on
    // the pump thread, which may change a mouse's settings before its next sample, or terminate
    // in the middle of one. Set from any thread.
    std::atomic<bool> batchesWanted{true};
};

// Made by the load, over the input system chosen then. Its storage is never given back: a daemon
// pump thread may still sit in its wait while the process exits. Once per process.
SourceState& makeSourceState(const Platform& platform);

// The state of the current lifetime once the load has made it; nullptr before, so that natives
// called by a host that never loaded the library through JNI_OnLoad do nothing.
SourceState* sourceState();

// The numbers are what the renewal's native answers.
enum class Renewal : int {
    Renewed = 0,       // a new lifetime runs, with a DirectInput interface of its own
    NotLoaded,     // the library was never loaded
    StillRunning,  // the current lifetime has not been terminated
    StillHeld,     // terminated, but its pump has not left yet, or its release not ended
    Failed,        // DirectInput could not be created (said why); a later renewal may try again
};

// Starts a new lifetime in place of a terminated one, over the same input system and module: a
// fresh state, a fresh DirectInput interface and pump state. Only once the old lifetime is wholly
// over, released and left by its pump, so that nothing of it is touched again. The caller makes
// sure that no other native runs meanwhile and that no pump of the old lifetime is still on its
// way in.
Renewal renewSourceState();

}  // namespace tarnix
