// The MouseEventSink realised as calls of the Java object's methods, on the pump thread.
#pragma once

#include <jni.h>

#include "../model/mouse_model.h"
#include "source_state.h"

namespace tarnix {

// The detailed callback of our Java API: kind, button, buttons down, x, y, z, dx, dy, wheel,
// hwheel, click count, mouse, time in nanoseconds (MouseEventDetail's fields in their order).
constexpr const char* kDetailCallback = "generateMouseEventDetail";
constexpr const char* kDetailSignature = "(IIIIIIIIIIIIJ)V";

// Beside the detailed callback, where the host class declares both: the detailed events of one
// wake of the pump in one call, kBatchInts ints an event in the detailed callback's order, the
// time as its low and high halves, into an int[] that the library keeps, with the event count.
constexpr const char* kBatchCallback = "generateMouseEventBatch";
constexpr const char* kBatchSignature = "([II)V";
constexpr int kBatchInts = 14;
// Events per call at most: a wake that brings more makes more calls, in order.
constexpr int kBatchEvents = 256;

class JavaSink final : public MouseEventSink {
public:
    // Takes the batch array where the host class declares the batch callback (bindBatch).
    explicit JavaSink(SourceState& state);
    ~JavaSink();
    JavaSink(const JavaSink&) = delete;
    JavaSink& operator=(const JavaSink&) = delete;

    void generateMouseEvent(int32_t kind, int32_t buttons, int32_t x, int32_t y, int32_t z,
                            int32_t clickCount, int32_t mouse) override;
    void addDevice() override;
    void removeDevice() override;
    void devicesChanged() override;
    bool detailed() const override { return state_.mouseEventDetailId != nullptr; }
    void mouseEventDetail(const MouseEventDetail& e) override;
    void endOfWake() override { flush(); }

    // Hands on the events held for the batch callback, if any: before the pump sleeps, before a
    // callback of another kind, and when the batch is full.
    void flush();

private:
    void afterCall();

    SourceState& state_;
    bool describedException_ = false;
    jintArray batchArray_ = nullptr;  // a global reference, while batches are delivered
    int batched_ = 0;
    jint batch_[kBatchEvents * kBatchInts];
};

// Looks up the optional batch callback on the pump's object, once the detailed one is found; says
// nothing when the class lacks it.
void bindBatchCallback(SourceState& state, JNIEnv* env, jobject object);

}  // namespace tarnix
