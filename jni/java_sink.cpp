#include "java_sink.h"

namespace tarnix {

JavaSink::JavaSink(SourceState& state) : state_(state) {
    if (state_.mouseEventBatchId == nullptr) return;
    JNIEnv* env = state_.env;
    jintArray local = env->NewIntArray(kBatchEvents * kBatchInts);
    if (local == nullptr || env->ExceptionCheck()) {
        env->ExceptionClear();  // OutOfMemoryError: the detailed callback takes the events
        return;
    }
    batchArray_ = static_cast<jintArray>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
    if (batchArray_ == nullptr) env->ExceptionClear();
}

JavaSink::~JavaSink() {
    if (batchArray_ != nullptr) state_.env->DeleteGlobalRef(batchArray_);
}

void JavaSink::flush() {
    if (batched_ == 0) return;
    const int count = batched_;
    batched_ = 0;
    // After terminate nothing more goes out, also not what a wake held.
    if (state_.input.terminated.load(std::memory_order_acquire) != 0) return;
    JNIEnv* env = state_.env;
    env->SetIntArrayRegion(batchArray_, 0, count * kBatchInts, batch_);
    jvalue args[2];
    args[0].l = batchArray_;
    args[1].i = count;
    env->CallVoidMethodA(state_.object, state_.mouseEventBatchId, args);
    afterCall();
}

void bindBatchCallback(SourceState& s, JNIEnv* env, jobject object) {
    s.mouseEventBatchId = nullptr;
    if (s.mouseEventDetailId == nullptr) return;
    jclass cls = env->GetObjectClass(object);
    if (cls == nullptr) return;
    jmethodID id = env->GetMethodID(cls, kBatchCallback, kBatchSignature);
    // The NoSuchMethodError of a class without it goes before any other JNI call.
    if (id == nullptr || env->ExceptionCheck()) {
        env->ExceptionClear();
        id = nullptr;
    }
    env->DeleteLocalRef(cls);
    s.mouseEventBatchId = id;
}

// A callback that throws must not leave its exception pending under the next JNI call. The first
// one is described on standard error; later ones are only cleared, so that a listener that fails
// on every event does not flood the output.
void JavaSink::afterCall() {
    JNIEnv* env = state_.env;
    if (!env->ExceptionCheck()) return;
    if (!describedException_) {
        describedException_ = true;
        env->ExceptionDescribe();
    }
    env->ExceptionClear();
}

void JavaSink::generateMouseEvent(int32_t kind, int32_t buttons, int32_t x, int32_t y, int32_t z,
                                  int32_t clickCount, int32_t mouse) {
    jvalue args[7];
    args[0].i = kind;
    args[1].i = buttons;
    args[2].i = x;
    args[3].i = y;
    args[4].i = z;
    args[5].i = clickCount;
    args[6].i = mouse;
    state_.env->CallVoidMethodA(state_.object, state_.generateMouseEventId, args);
    afterCall();
}

void JavaSink::mouseEventDetail(const MouseEventDetail& e) {
    if (batchArray_ != nullptr && state_.batchesWanted.load(std::memory_order_relaxed)) {
        jint* out = batch_ + batched_ * kBatchInts;
        out[0] = e.kind;
        out[1] = e.button;
        out[2] = e.buttonsDown;
        out[3] = e.x;
        out[4] = e.y;
        out[5] = e.z;
        out[6] = e.dx;
        out[7] = e.dy;
        out[8] = e.wheel;
        out[9] = e.hwheel;
        out[10] = e.clickCount;
        out[11] = e.mouse;
        out[12] = static_cast<jint>(static_cast<uint64_t>(e.timeNs) & 0xFFFFFFFFu);
        out[13] = static_cast<jint>(static_cast<uint64_t>(e.timeNs) >> 32);
        if (++batched_ == kBatchEvents) flush();
        return;
    }
    flush();
    jvalue args[13];
    args[0].i = e.kind;
    args[1].i = e.button;
    args[2].i = e.buttonsDown;
    args[3].i = e.x;
    args[4].i = e.y;
    args[5].i = e.z;
    args[6].i = e.dx;
    args[7].i = e.dy;
    args[8].i = e.wheel;
    args[9].i = e.hwheel;
    args[10].i = e.clickCount;
    args[11].i = e.mouse;
    args[12].j = e.timeNs;
    state_.env->CallVoidMethodA(state_.object, state_.mouseEventDetailId, args);
    afterCall();
}

void JavaSink::addDevice() {
    flush();
    state_.env->CallVoidMethod(state_.object, state_.addDeviceId);
    afterCall();
}

void JavaSink::devicesChanged() {
    flush();
    if (state_.mouseDevicesChangedId == nullptr) return;
    state_.env->CallVoidMethod(state_.object, state_.mouseDevicesChangedId);
    afterCall();
}

void JavaSink::removeDevice() {
    flush();
    state_.env->CallVoidMethod(state_.object, state_.removeDeviceId);
    afterCall();
}

}  // namespace tarnix
