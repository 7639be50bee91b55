// The pointer-speed native of our Java API: void setPointerSpeed(int mouse, double[] setting).
// A host class of the bare contract declares none, and its mice move by their raw counts.
#include <jni.h>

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
    tarnix::setPointerSpeed(s->input.model, mouse, speed);
}

}  // namespace
}  // namespace tarnix

extern "C" {

JNIEXPORT void JNICALL TARNIX_NATIVE(setPointerSpeed)(JNIEnv* env, jobject, jint mouse, jdoubleArray setting) {
    tarnix::setPointerSpeedFromJava(env, mouse, setting);
}

}  // extern "C"
