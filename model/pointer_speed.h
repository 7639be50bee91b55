// Each mouse's own pointer speed: how a mouse's counts become motion of its virtual position, as
// the system cursor would move for them. Applied to a sample's motion before the box, with a
// remainder per mouse so that no fraction of a count is lost. Raw (one count, one unit) is the
// default and all that a host of the bare contract ever sees.
#pragma once

#include <atomic>
#include <cstdint>

namespace tarnix {

enum class PointerProfile : int32_t {
    Raw = 0,           // the counts as they come
    Flat = 1,          // a constant factor
    Adaptive = 2,      // libinput's adaptive profile, speed -1 .. 1, normalised to 1000 dpi
    WindowsCurve = 3,  // "Enhance pointer precision": SmoothMouseXCurve/YCurve and the slider
};
constexpr int32_t kPointerProfiles = 4;

constexpr int kCurvePoints = 5;
// Windows' default SmoothMouseXCurve and SmoothMouseYCurve, 16.16 fixed point: the mouse's speed
// and the pointer's, in inches per second.
constexpr int32_t kSmoothMouseXCurve[kCurvePoints] = {0x00000000, 0x00006E15, 0x00014000, 0x0003DC29,
                                                      0x00280000};
constexpr int32_t kSmoothMouseYCurve[kCurvePoints] = {0x00000000, 0x000111FD, 0x00042400, 0x0012FC00,
                                                      0x01BBC000};
// The pointer-speed slider (MouseSensitivity), 1 .. 20; 10 is Windows' default and scales by 1.
constexpr int32_t kDefaultMouseSensitivity = 10;
// What Windows takes a mouse's resolution and the screen's to be when it cannot know them.
constexpr double kWindowsMouseDpi = 400.0;
constexpr double kWindowsScreenPpi = 96.0;
// libinput's adaptive profile is tuned for a 1000-dpi mouse and assumes that where it is not told.
constexpr double kDefaultMouseDpi = 1000.0;
// The report rate taken when a reading carries no usable time: USB's default for a mouse.
constexpr double kDefaultReportRateHz = 125.0;
// A gap between two readings longer than this starts a new motion: its velocity is not the
// distance over the gap (which would be near zero) but over one report interval.
constexpr int64_t kMotionTimeoutNs = 100'000'000;

// One mouse's setting. Plain data: written from Java, copied whole to the pump (PointerSpeedSlot).
struct PointerSpeed {
    PointerProfile profile = PointerProfile::Raw;
    int32_t sensitivity = kDefaultMouseSensitivity;  // WindowsCurve
    double factor = 1.0;                             // Flat
    double speed = 0.0;                              // Adaptive, -1 .. 1
    int32_t curveX[kCurvePoints] = {kSmoothMouseXCurve[0], kSmoothMouseXCurve[1], kSmoothMouseXCurve[2],
                                    kSmoothMouseXCurve[3], kSmoothMouseXCurve[4]};
    int32_t curveY[kCurvePoints] = {kSmoothMouseYCurve[0], kSmoothMouseYCurve[1], kSmoothMouseYCurve[2],
                                    kSmoothMouseYCurve[3], kSmoothMouseYCurve[4]};
    double dpi = 0.0;           // the mouse's resolution; 0 where nobody said it
    double reportRateHz = 0.0;  // its report rate; 0 where nobody said it
};

// What the pump keeps of a mouse's motion between samples: the fractions not yet moved and the
// last velocity (for the adaptive profile's average over the step).
struct PointerMotion {
    double remainderX = 0.0;
    double remainderY = 0.0;
    int64_t lastTimeNs = 0;
    double lastVelocity = -1.0;  // counts per ms; below 0: no motion yet
};

constexpr int kPointerSpeedWords = (sizeof(PointerSpeed) + 7) / 8;

// The setting as the settings threads and the pump share it: atomic words under a sequence
// counter (odd while a writer is inside), so that the pump never applies half of one; and the
// pump's own copy, taken again only when the counter moved, so that a sample pays one load.
struct PointerSpeedSlot {
    PointerSpeedSlot();

    std::atomic<uint32_t> seq{0};
    std::atomic<uint64_t> words[kPointerSpeedWords];

    // The pump thread's.
    uint32_t seenSeq = 0;
    PointerSpeed current;
    PointerMotion motion;
};

// Any thread. Out-of-range values are brought into range (speed -1 .. 1, sensitivity 1 .. 20,
// factor, dpi and rate at least 0; a profile not known is Raw).
void writePointerSpeed(PointerSpeedSlot& slot, const PointerSpeed& speed);
PointerSpeed readPointerSpeed(const PointerSpeedSlot& slot);
// The same, with the sequence value that the setting was read under.
PointerSpeed readPointerSpeed(const PointerSpeedSlot& slot, uint32_t& seq);

// The pump thread: the motion of one reading as the mouse's profile moves it. timeNs: when the
// input system reported it (0 if unknown).
struct PointerDelta {
    int32_t dx, dy;
};
PointerDelta applyPointerSpeed(PointerSpeedSlot& slot, int32_t dx, int32_t dy, int64_t timeNs);

// The curves themselves, for a velocity in counts per millisecond of a mouse of the setting's
// resolution: the factor by which a count becomes units of the virtual position.
double pointerGain(const PointerSpeed& speed, double countsPerMs);
// libinput's adaptive factor for a velocity in units per ms of a 1000-dpi mouse.
double adaptiveFactor(double speed, double unitsPerMs);
// The Windows curve's pointer speed over mouse speed (both inches per second), unscaled.
double windowsCurveRatio(const int32_t (&curveX)[kCurvePoints], const int32_t (&curveY)[kCurvePoints],
                         double inchesPerSecond);
// The slider's scale, as Windows maps MouseSensitivity 1 .. 20.
double windowsSensitivityScale(int32_t sensitivity);

}  // namespace tarnix
