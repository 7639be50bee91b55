// Each mouse's pointer speed: the profiles against points of their published curves, what a
// steady motion moves through the model, that no count is lost, and that mice keep their own.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

#include "model_fixture.h"
#include "model/pointer_speed.h"

namespace tarnix::testing {
namespace {

PointerSpeed flat(double factor) {
    PointerSpeed s;
    s.profile = PointerProfile::Flat;
    s.factor = factor;
    return s;
}

PointerSpeed adaptive(double speed, double dpi = 0) {
    PointerSpeed s;
    s.profile = PointerProfile::Adaptive;
    s.speed = speed;
    s.dpi = dpi;
    return s;
}

PointerSpeed windowsCurve(int32_t sensitivity = kDefaultMouseSensitivity, double dpi = 0) {
    PointerSpeed s;
    s.profile = PointerProfile::WindowsCurve;
    s.sensitivity = sensitivity;
    s.dpi = dpi;
    return s;
}

struct GainCase {
    const char* name;
    PointerSpeed speed;
    double countsPerMs;
    double gain;
};

// libinput's adaptive profile (units per ms of a 1000-dpi mouse): 0.3 at rest rising by 10 per
// unit/ms to 1 at 0.07, 1 up to the threshold (0.4 - 0.25 speed, at least 0.2), then
// 1 + (1.1 + 0.75 speed) per unit/ms above it, at most 2 + 1.5 speed.
// Windows' default curve at its points (inches per second; 400 counts an inch unless told; 96
// pixels an inch): Y/X times 96/dpi times the slider's scale.
const GainCase kGainCases[] = {
    {"raw", PointerSpeed{}, 3.0, 1.0},
    {"flat 0.5", flat(0.5), 0.1, 0.5},
    {"flat 0.5 fast", flat(0.5), 9.0, 0.5},
    {"flat 3", flat(3.0), 1.0, 3.0},
    {"adaptive 0 at rest", adaptive(0), 0.0, 0.3},
    {"adaptive 0 halfway up the deceleration", adaptive(0), 0.035, 0.65},
    {"adaptive 0 at the deceleration's end", adaptive(0), 0.07, 1.0},
    {"adaptive 0 on the plateau", adaptive(0), 0.3, 1.0},
    {"adaptive 0 at the threshold", adaptive(0), 0.4, 1.0},
    {"adaptive 0 accelerating", adaptive(0), 0.9, 1.55},
    {"adaptive 0 capped", adaptive(0), 2.0, 2.0},
    {"adaptive 1 threshold held at 0.2", adaptive(1), 0.1, 1.0},
    {"adaptive 1 accelerating", adaptive(1), 1.2, 2.85},
    {"adaptive 1 capped", adaptive(1), 5.0, 3.5},
    {"adaptive -1 capped at 0.5", adaptive(-1), 0.3, 0.5},
    {"adaptive -1 accelerating is capped too", adaptive(-1), 3.0, 0.5},
    {"adaptive 0.5 accelerating", adaptive(0.5), 1.0, 1.0 + 1.475 * 0.725},
    {"adaptive 0, 2000 dpi: normalised to 1000", adaptive(0, 2000), 1.8, 1.55 * 0.5},
    {"adaptive 0, 500 dpi: normalised to 1000", adaptive(0, 500), 0.15, 1.0 * 2.0},
    {"windows point 1", windowsCurve(), 0x6E15 / 65536.0 * 0.4, (0x111FD / 65536.0) / (0x6E15 / 65536.0) * 0.24},
    {"windows point 2", windowsCurve(), 1.25 * 0.4, 4.140625 / 1.25 * 0.24},
    {"windows point 3", windowsCurve(), 0x3DC29 / 65536.0 * 0.4, 18.984375 / (0x3DC29 / 65536.0) * 0.24},
    {"windows point 4", windowsCurve(), 40.0 * 0.4, 443.75 / 40.0 * 0.24},
    {"windows at rest: the first segment's slope", windowsCurve(), 0.0, (0x111FD / 65536.0) / (0x6E15 / 65536.0) * 0.24},
    {"windows between points 1 and 2", windowsCurve(), 0.84 * 0.4,
     (1.070267 + (4.140625 - 1.070267) / (1.25 - 0.430023) * (0.84 - 0.430023)) / 0.84 * 0.24},
    {"windows beyond point 4: the last segment goes on", windowsCurve(), 50.0 * 0.4,
     (443.75 + (443.75 - 18.984375) / (40.0 - 3.860001) * 10.0) / 50.0 * 0.24},
    {"windows slider 20", windowsCurve(20), 1.25 * 0.4, 4.140625 / 1.25 * 0.24 * 3.5},
    {"windows slider 6", windowsCurve(6), 1.25 * 0.4, 4.140625 / 1.25 * 0.24 * 0.5},
    {"windows slider 1", windowsCurve(1), 1.25 * 0.4, 4.140625 / 1.25 * 0.24 / 32},
    {"windows 800 dpi: inches are the mouse's", windowsCurve(10, 800), 1.25 * 0.8, 4.140625 / 1.25 * 96.0 / 800},
};

TEST(PointerSpeedCurve, EachProfileMeetsItsPublishedPoints) {
    for (const GainCase& c : kGainCases) {
        EXPECT_NEAR(pointerGain(c.speed, c.countsPerMs), c.gain, 1e-4) << c.name;
    }
}

struct SteadyCase {
    const char* name;
    PointerSpeed speed;
    int32_t dxPerReport;
    int64_t intervalNs;  // 0: the readings carry no time
    double gain;
};

// A mouse moved steadily for a while: its position moves by the curve's gain times its counts.
const SteadyCase kSteadyCases[] = {
    {"raw", PointerSpeed{}, 7, 8'000'000, 1.0},
    {"flat 0.25", flat(0.25), 3, 1'000'000, 0.25},
    {"adaptive 0 at 1 count/ms, 125 Hz", adaptive(0), 8, 8'000'000, 1.66},
    {"adaptive 0 at 1 count/ms, 1000 Hz", adaptive(0), 1, 1'000'000, 1.66},
    {"adaptive 0 at 0.035 counts/ms, decelerated", adaptive(0), 1, 28'571'429, 0.65},
    {"adaptive 1 at 5 counts/ms, capped", adaptive(1), 40, 8'000'000, 3.5},
    {"adaptive 0 without time, at the default 125 Hz", adaptive(0), 8, 0, 1.66},
    {"adaptive 0, 1600 dpi at 1.6 counts/ms", adaptive(0, 1600), 16, 10'000'000, 1.66 / 1.6},
    {"windows point 2 at 125 Hz", windowsCurve(), 4, 8'000'000, 4.140625 / 1.25 * 0.24},
    {"windows point 4 at 1000 Hz", windowsCurve(), 16, 1'000'000, 443.75 / 40.0 * 0.24},
};

TEST(PointerSpeedCurve, SteadyMotionMovesByTheCurvesGain) {
    constexpr int kReports = 500;
    constexpr int kWarmUp = 2;
    for (const SteadyCase& c : kSteadyCases) {
        ModelFixture f;
        setPointerSpeed(f.model, 0, c.speed);
        MouseSample s;
        s.dx = c.dxPerReport;
        s.dy = 0;
        int64_t t = 1'000'000'000;
        int32_t start = 0;
        for (int i = 0; i < kReports; ++i) {
            // The first report of a motion has no interval before it; from the next on the
            // velocity is the reports' own.
            if (i == kWarmUp) start = f.sink.events.empty() ? 0 : f.sink.events.back().x;
            s.timeNs = c.intervalNs == 0 ? 0 : t;
            processSample(f.model, 1, s, f.sink);
            t += c.intervalNs;
        }
        const double expected = c.gain * c.dxPerReport * (kReports - kWarmUp);
        ASSERT_FALSE(f.sink.events.empty()) << c.name;
        // Within the half unit each end may hold back.
        EXPECT_NEAR(f.sink.events.back().x - start, expected, 1.0 + 1e-6 * expected) << c.name;
        EXPECT_EQ(f.sink.events.back().y, 0) << c.name;
    }
}

// A reading with no motion (a button pressed or released) between the steps of a motion leaves
// the motion's velocity as it was.
TEST(PointerSpeedCurve, ButtonsAloneDoNotChangeAMotionsSpeed) {
    auto run = [](bool clicks) {
        ModelFixture f;
        setPointerSpeed(f.model, 0, adaptive(0));
        MouseSample s;
        int64_t t = 1'000'000'000;
        for (int i = 0; i < 200; ++i) {
            s.dx = 1;
            s.buttons = 0;
            s.timeNs = t;
            processSample(f.model, 1, s, f.sink);
            if (clicks) {
                MouseSample press;
                press.buttons = (i & 1) ? 0u : 1u;
                press.timeNs = t + 500'000;
                processSample(f.model, 1, press, f.sink);
            }
            t += 1'000'000;
        }
        return f.sink.events.back().x;
    };
    EXPECT_EQ(run(true), run(false));
}

// Every fraction is carried to the next motion: after any number of small motions the mouse is
// within half a unit of where the exact sum of its scaled counts puts it.
TEST(PointerSpeedCurve, NoCountIsLostOverAMillionSmallMotions) {
    const double factors[] = {1.0, 0.37, 2.5, 1.0 / 3};
    for (double factor : factors) {
        PointerSpeedSlot slot;
        writePointerSpeed(slot, flat(factor));
        std::mt19937 random(7);
        std::uniform_int_distribution<int32_t> step(-3, 3);
        int64_t sumX = 0, sumY = 0, inX = 0, inY = 0;
        for (int i = 0; i < 1'000'000; ++i) {
            const int32_t dx = step(random), dy = step(random);
            const PointerDelta d = applyPointerSpeed(slot, dx, dy, 0);
            sumX += d.dx;
            sumY += d.dy;
            inX += dx;
            inY += dy;
        }
        EXPECT_LE(std::fabs(sumX - factor * inX), 0.5 + 1e-6) << "factor " << factor << ", x";
        EXPECT_LE(std::fabs(sumY - factor * inY), 0.5 + 1e-6) << "factor " << factor << ", y";
    }
}

// Counts too small to move the position alone move it once they add up; the contract's events
// see a position change only then.
TEST(PointerSpeedCurve, SlowCountsAddUpToAMove) {
    ModelFixture f;
    setPointerSpeed(f.model, 0, flat(0.25));
    EXPECT_TRUE(f.feed(sample(1, 0, 0, 0)).empty());
    EXPECT_TRUE(f.feed(sample(1, 0, 0, 0)).empty());  // 0.5 rounds to 0
    const auto events = f.feed(sample(1, 0, 0, 0));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (MouseEvent{MOUSE_MOVED, 0, 1, 0, 0, 0, 0}));
}

// The box holds the scaled motion, not the counts.
TEST(PointerSpeedCurve, TheBoxClampsTheScaledMotion) {
    ModelFixture f;
    setPointerSpeed(f.model, 0, flat(3.0));
    setMotionConstraint(f.model, 0, ConstraintBox{0, 100, 0, 100, 0, 0});
    setLocation(f.model, 0, 90, 50, 0);
    EXPECT_EQ(f.feed(sample(2, 0, 0, 0)), (std::vector<MouseEvent>{{MOUSE_MOVED, 0, 96, 50, 0, 0, 0}}));
    EXPECT_EQ(f.feed(sample(2, 0, 0, 0)), (std::vector<MouseEvent>{{MOUSE_MOVED, 0, 100, 50, 0, 0, 0}}));
}

TEST(PointerSpeedCurve, SetupMakesAMouseRawAgain) {
    ModelFixture f;
    setPointerSpeed(f.model, 0, flat(3.0));
    resetSlot(f.model, 1);
    EXPECT_EQ(f.feed(sample(5, -3, 0, 0)), (std::vector<MouseEvent>{{MOUSE_MOVED, 0, 5, -3, 0, 0, 0}}));
    EXPECT_EQ(getPointerSpeed(f.model, 0).profile, PointerProfile::Raw);
}

struct RangeCase {
    const char* name;
    PointerSpeed given;
    PointerProfile profile;
    double speed, factor;
    int32_t sensitivity;
};

const RangeCase kRangeCases[] = {
    {"speed above 1", adaptive(4), PointerProfile::Adaptive, 1.0, 1.0, 10},
    {"speed below -1", adaptive(-2), PointerProfile::Adaptive, -1.0, 1.0, 10},
    {"speed NaN", adaptive(std::nan("")), PointerProfile::Adaptive, 0.0, 1.0, 10},
    {"negative factor", flat(-2), PointerProfile::Flat, 0.0, 0.0, 10},
    {"slider 0", windowsCurve(0), PointerProfile::WindowsCurve, 0.0, 1.0, 1},
    {"slider 99", windowsCurve(99), PointerProfile::WindowsCurve, 0.0, 1.0, 20},
    {"unknown profile", [] { PointerSpeed s; s.profile = static_cast<PointerProfile>(9); return s; }(),
     PointerProfile::Raw, 0.0, 1.0, 10},
};

TEST(PointerSpeedCurve, SettingsOutOfRangeAreBroughtIntoIt) {
    for (const RangeCase& c : kRangeCases) {
        PointerSpeedSlot slot;
        writePointerSpeed(slot, c.given);
        const PointerSpeed got = readPointerSpeed(slot);
        EXPECT_EQ(got.profile, c.profile) << c.name;
        EXPECT_EQ(got.speed, c.speed) << c.name;
        EXPECT_EQ(got.factor, c.factor) << c.name;
        EXPECT_EQ(got.sensitivity, c.sensitivity) << c.name;
    }
}

// Two mice moved in turns, each with its own profile, end where each would alone.
TEST(PointerSpeedCurve, TwoMiceWithDifferentProfilesStayIndependent) {
    const PointerSpeed speeds[2] = {flat(0.37), adaptive(0.5, 1600)};
    auto run = [&](bool both, int only) {
        ManualClock clock;
        MouseModel model{clock};
        model.slotCount = 3;
        for (int slot = 0; slot < 3; ++slot) resetSlot(model, slot);
        for (int m = 0; m < 2; ++m) setPointerSpeed(model, m, speeds[m]);
        RecordingSink sink;
        std::mt19937 random(11);
        std::uniform_int_distribution<int32_t> step(-9, 9);
        int64_t t = 1'000'000'000;
        int32_t last[2][2] = {};
        for (int i = 0; i < 20000; ++i) {
            for (int m = 0; m < 2; ++m) {
                MouseSample s;
                s.dx = step(random);
                s.dy = step(random);
                s.timeNs = t + m * 300'000;
                if (!both && m != only) continue;
                sink.events.clear();
                processSample(model, m + 1, s, sink);
                if (!sink.events.empty()) {
                    last[m][0] = sink.events.back().x;
                    last[m][1] = sink.events.back().y;
                }
            }
            t += 1'000'000;
        }
        return std::pair<int32_t, int32_t>{last[only][0], last[only][1]};
    };
    for (int m = 0; m < 2; ++m) {
        // run(true, m) feeds both mice; run(false, m) only mouse m, with the same motions.
        EXPECT_EQ(run(true, m), run(false, m)) << "mouse " << m;
    }
}

// A setting changed while the pump applies another is never seen half-written: each published
// one has its factor tied to its profile.
TEST(PointerSpeedSharing, SettingsAreNeverSeenHalfWritten) {
    PointerSpeedSlot slot;
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop.load(std::memory_order_relaxed); ++i) {
            PointerSpeed s = (i & 1) ? flat(2.0) : windowsCurve(20);
            if (!(i & 1)) s.factor = 7.0;
            writePointerSpeed(slot, s);
        }
    });
    int torn = 0;
    for (int i = 0; i < 200000; ++i) {
        applyPointerSpeed(slot, 1, 1, 0);
        const PointerSpeed& s = slot.current;
        const bool flatOne = s.profile == PointerProfile::Flat && s.factor == 2.0 && s.sensitivity == 10;
        const bool curveOne = s.profile == PointerProfile::WindowsCurve && s.factor == 7.0 && s.sensitivity == 20;
        const bool initial = s.profile == PointerProfile::Raw;
        if (!(flatOne || curveOne || initial)) ++torn;
    }
    stop = true;
    writer.join();
    EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace tarnix::testing
