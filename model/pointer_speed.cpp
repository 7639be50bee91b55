#include "pointer_speed.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace tarnix {

namespace {

constexpr auto relaxed = std::memory_order_relaxed;

void encode(const PointerSpeed& speed, uint64_t (&out)[kPointerSpeedWords]) {
    std::memset(out, 0, sizeof out);
    std::memcpy(out, &speed, sizeof speed);
}

PointerSpeed decode(const uint64_t (&in)[kPointerSpeedWords]) {
    PointerSpeed speed;
    std::memcpy(&speed, in, sizeof speed);
    return speed;
}

// NaN and infinities from a caller become the neutral value.
double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

PointerSpeed inRange(PointerSpeed s) {
    const int32_t p = static_cast<int32_t>(s.profile);
    if (p < 0 || p >= kPointerProfiles) s.profile = PointerProfile::Raw;
    s.sensitivity = std::clamp(s.sensitivity, 1, 20);
    s.factor = std::max(0.0, finiteOr(s.factor, 1.0));
    s.speed = std::clamp(finiteOr(s.speed, 0.0), -1.0, 1.0);
    s.dpi = std::max(0.0, finiteOr(s.dpi, 0.0));
    s.reportRateHz = std::max(0.0, finiteOr(s.reportRateHz, 0.0));
    return s;
}

double fixed16(int32_t v) { return v / 65536.0; }

// libinput's tuning of the adaptive profile, in units per ms of a 1000-dpi mouse.
constexpr double kDecelerationEnd = 0.07;  // below it, slower than 1:1, down to 0.3
constexpr double kDefaultThreshold = 0.4;  // where acceleration starts
constexpr double kMinimumThreshold = 0.2;
constexpr double kDefaultAcceleration = 2.0;  // the largest factor
constexpr double kDefaultIncline = 1.1;

double mouseDpi(const PointerSpeed& s, double unknown) { return s.dpi > 0 ? s.dpi : unknown; }

// The velocity of one reading in counts per ms: its distance over the time since the previous
// one, or over one report interval where there is no usable time.
double velocityOf(const PointerSpeed& s, PointerMotion& m, double distance, int64_t timeNs) {
    double intervalMs = 1000.0 / (s.reportRateHz > 0 ? s.reportRateHz : kDefaultReportRateHz);
    const int64_t gap = static_cast<int64_t>(static_cast<uint64_t>(timeNs) - static_cast<uint64_t>(m.lastTimeNs));
    if (timeNs != 0 && m.lastTimeNs != 0 && gap >= 0 && gap <= kMotionTimeoutNs) {
        intervalMs = gap / 1e6;
    } else if (timeNs != 0 && m.lastTimeNs != 0) {
        m.lastVelocity = -1.0;  // a new motion after a pause: nothing to average with
    }
    // Two readings of one report, or reports merged by a late read, stamp the same time; a
    // floor of an 8 kHz interval keeps their velocity finite.
    intervalMs = std::max(intervalMs, 0.125);
    m.lastTimeNs = timeNs;
    return distance / intervalMs;
}

// Rounded to the nearest whole unit, the rest kept. A factor so large that the motion leaves the
// 32-bit range moves as far as it can, and keeps no remainder that could never be paid out.
int32_t payOut(double exact, double& remainder) {
    constexpr double kLimit = 2147483647.0;
    if (!(std::fabs(exact) < kLimit)) {
        remainder = 0.0;
        return exact > 0 ? INT32_MAX : -INT32_MAX;
    }
    const double whole = std::nearbyint(exact);
    remainder = exact - whole;
    return static_cast<int32_t>(whole);
}

}  // namespace

PointerSpeedSlot::PointerSpeedSlot() {
    uint64_t w[kPointerSpeedWords];
    encode(current, w);
    for (int i = 0; i < kPointerSpeedWords; ++i) words[i].store(w[i], relaxed);
}

void writePointerSpeed(PointerSpeedSlot& slot, const PointerSpeed& speed) {
    uint64_t w[kPointerSpeedWords];
    encode(inRange(speed), w);
    uint32_t s = slot.seq.load(relaxed);
    for (int spins = 0;; ++spins) {
        if ((s & 1u) == 0 &&
            slot.seq.compare_exchange_weak(s, s + 1, std::memory_order_acquire, relaxed)) {
            break;
        }
        if (spins > 64) std::this_thread::yield();
        s = slot.seq.load(relaxed);
    }
    std::atomic_thread_fence(std::memory_order_release);
    for (int i = 0; i < kPointerSpeedWords; ++i) slot.words[i].store(w[i], relaxed);
    slot.seq.store(s + 2, std::memory_order_release);
}

PointerSpeed readPointerSpeed(const PointerSpeedSlot& slot) {
    uint32_t seq;
    return readPointerSpeed(slot, seq);
}

PointerSpeed readPointerSpeed(const PointerSpeedSlot& slot, uint32_t& seq) {
    for (;;) {
        const uint32_t before = slot.seq.load(std::memory_order_acquire);
        if (before & 1u) {
            std::this_thread::yield();
            continue;
        }
        uint64_t w[kPointerSpeedWords];
        for (int i = 0; i < kPointerSpeedWords; ++i) w[i] = slot.words[i].load(relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (slot.seq.load(relaxed) == before) {
            seq = before;
            return decode(w);
        }
    }
}

double adaptiveFactor(double speed, double v) {
    const double threshold = std::max(kDefaultThreshold - 0.25 * speed, kMinimumThreshold);
    const double maxAccel = kDefaultAcceleration + 1.5 * speed;
    const double incline = kDefaultIncline + 0.75 * speed;
    double factor;
    if (v < kDecelerationEnd) {
        factor = 10.0 * v + 0.3;
    } else if (v < threshold) {
        factor = 1.0;
    } else {
        factor = incline * (v - threshold) + 1.0;
    }
    return std::min(maxAccel, factor);
}

double windowsCurveRatio(const int32_t (&cx)[kCurvePoints], const int32_t (&cy)[kCurvePoints], double v) {
    // Y over X along the polyline; beyond the last point its last segment goes on. At rest the
    // ratio is the first segment's slope, its limit.
    int seg = 0;
    while (seg < kCurvePoints - 2 && v > fixed16(cx[seg + 1])) ++seg;
    const double x0 = fixed16(cx[seg]), x1 = fixed16(cx[seg + 1]);
    const double y0 = fixed16(cy[seg]), y1 = fixed16(cy[seg + 1]);
    if (x1 <= x0) return x1 > 0 ? y1 / x1 : 1.0;  // a curve with a vertical step: take its point
    const double slope = (y1 - y0) / (x1 - x0);
    if (v <= 0) return slope;
    return (y0 + slope * (v - x0)) / v;
}

double windowsSensitivityScale(int32_t sensitivity) {
    // Below the middle in eighths, the first two halved again; above it in quarters.
    static constexpr double kScale[20] = {1.0 / 32, 1.0 / 16, 1.0 / 8, 2.0 / 8, 3.0 / 8, 4.0 / 8, 5.0 / 8,
                                          6.0 / 8,  7.0 / 8,  1.0,     1.25,    1.5,     1.75,    2.0,
                                          2.25,     2.5,      2.75,    3.0,     3.25,    3.5};
    return kScale[std::clamp(sensitivity, 1, 20) - 1];
}

double pointerGain(const PointerSpeed& s, double countsPerMs) {
    switch (s.profile) {
        case PointerProfile::Flat:
            return s.factor;
        case PointerProfile::Adaptive: {
            const double normalise = kDefaultMouseDpi / mouseDpi(s, kDefaultMouseDpi);
            return adaptiveFactor(s.speed, countsPerMs * normalise) * normalise;
        }
        case PointerProfile::WindowsCurve: {
            const double dpi = mouseDpi(s, kWindowsMouseDpi);
            const double inchesPerSecond = countsPerMs * 1000.0 / dpi;
            return windowsCurveRatio(s.curveX, s.curveY, inchesPerSecond) * (kWindowsScreenPpi / dpi) *
                   windowsSensitivityScale(s.sensitivity);
        }
        case PointerProfile::Raw:
        default:
            return 1.0;
    }
}

PointerDelta applyPointerSpeed(PointerSpeedSlot& slot, int32_t dx, int32_t dy, int64_t timeNs) {
    const uint32_t seq = slot.seq.load(std::memory_order_acquire);
    if (seq != slot.seenSeq) {
        slot.current = readPointerSpeed(slot, slot.seenSeq);
        // A new setting starts afresh: fractions of the old one's units are not the new one's.
        slot.motion = PointerMotion{};
    }
    const PointerSpeed& s = slot.current;
    // A reading without motion (a button alone) is no step of a motion: it changes neither the
    // velocity nor the remainder.
    if (s.profile == PointerProfile::Raw || (dx == 0 && dy == 0)) return {dx, dy};
    PointerMotion& m = slot.motion;
    double gain = s.factor;
    if (s.profile != PointerProfile::Flat) {
        const double v = velocityOf(s, m, std::hypot(static_cast<double>(dx), static_cast<double>(dy)), timeNs);
        if (s.profile == PointerProfile::Adaptive && m.lastVelocity >= 0) {
            // Over the step from the last velocity to this one, as libinput averages it (Simpson).
            gain = (pointerGain(s, m.lastVelocity) + 4.0 * pointerGain(s, (m.lastVelocity + v) / 2) +
                    pointerGain(s, v)) / 6.0;
        } else {
            gain = pointerGain(s, v);
        }
        m.lastVelocity = v;
    }
    const int32_t outX = payOut(gain * dx + m.remainderX, m.remainderX);
    const int32_t outY = payOut(gain * dy + m.remainderY, m.remainderY);
    return {outX, outY};
}

}  // namespace tarnix
