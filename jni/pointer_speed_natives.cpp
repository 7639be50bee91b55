// The pointer-speed native of our Java API: void setPointerSpeed(int mouse, double[] setting).
// A host class of the bare contract declares none, and its mice move by their raw counts.
#include <jni.h>

#include <mutex>

#include "../model/slot_table.h"
#include "pointer_settings.h"
#include "source_state.h"

#define TARNIX_NATIVE(name) Java_ovenna_tarnix_mouse_TarnixMultiMouseEventSource_##name

namespace tarnix {
namespace {

// The setting's layout, which PointerSpeed.java writes: profile, factor, speed, slider, dpi,
// report rate, 1 to take the user's curve and slider, then the five curve points x and y (16.16).
enum Field : jsize {
    kProfile,
    kFactor,
    kSpeed,
    kSensitivity,
    kDpi,
    kReportRate,
    kSystemCurve,
    kCurveX,
    kCurveY = kCurveX + kCurvePoints,
    kFields = kCurveY + kCurvePoints,
};

int32_t wholeNumber(double v, int32_t fallback) {
    if (!(v >= -2147483648.0 && v <= 2147483647.0)) return fallback;
    return static_cast<int32_t>(v);
}

// What the program did not say of the mouse, its input system may have: the resolution and the
// report rate that the enumeration handed on.
void fillFromDevice(InputState& s, jint mouse, PointerSpeed& speed) {
    if (speed.dpi > 0 && speed.reportRateHz > 0) return;
    const int slot = slotOfMouse(mouse);
    if (slot < 0) return;
    std::lock_guard<std::mutex> lock(s.deviceLock);
    if (s.released || slot >= s.model.slotCount.load(std::memory_order_relaxed)) return;
    const DeviceInstance& d = s.identities[slot];
    if (!(speed.dpi > 0)) speed.dpi = d.dpi;
    if (!(speed.reportRateHz > 0)) speed.reportRateHz = d.reportRateHz;
}

void setPointerSpeedFromJava(JNIEnv* env, jint mouse, jdoubleArray setting) {
    SourceState* s = sourceState();
    if (s == nullptr || setting == nullptr) return;
    if (s->input.terminated.load(std::memory_order_acquire) != 0) return;
    if (env->GetArrayLength(setting) < kFields) return;
    jdouble v[kFields];
    env->GetDoubleArrayRegion(setting, 0, kFields, v);
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return;
    }
    PointerSpeed speed;
    speed.profile = static_cast<PointerProfile>(wholeNumber(v[kProfile], 0));
    speed.factor = v[kFactor];
    speed.speed = v[kSpeed];
    speed.sensitivity = wholeNumber(v[kSensitivity], kDefaultMouseSensitivity);
    speed.dpi = v[kDpi];
    speed.reportRateHz = v[kReportRate];
    for (int i = 0; i < kCurvePoints; ++i) {
        speed.curveX[i] = wholeNumber(v[kCurveX + i], kSmoothMouseXCurve[i]);
        speed.curveY[i] = wholeNumber(v[kCurveY + i], kSmoothMouseYCurve[i]);
    }
    if (v[kSystemCurve] != 0) systemPointerCurve(speed);
    fillFromDevice(s->input, mouse, speed);
    tarnix::setPointerSpeed(s->input.model, mouse, speed);
}

}  // namespace
}  // namespace tarnix

extern "C" {

JNIEXPORT void JNICALL TARNIX_NATIVE(setPointerSpeed)(JNIEnv* env, jobject, jint mouse, jdoubleArray setting) {
    tarnix::setPointerSpeedFromJava(env, mouse, setting);
}

}  // extern "C"
