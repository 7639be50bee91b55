#include "java_sink.h"

namespace tarnix {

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
    state_.env->CallVoidMethod(state_.object, state_.addDeviceId);
    afterCall();
}

void JavaSink::devicesChanged() {
    if (state_.mouseDevicesChangedId == nullptr) return;
    state_.env->CallVoidMethod(state_.object, state_.mouseDevicesChangedId);
    afterCall();
}

void JavaSink::removeDevice() {
    state_.env->CallVoidMethod(state_.object, state_.removeDeviceId);
    afterCall();
}

}  // namespace tarnix
