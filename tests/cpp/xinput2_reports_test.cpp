#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/x11/x11_xinput2.h"
#include "platform/x11/x11_xinput2_reports.h"

namespace tarnix::testing {
namespace {

using x11::Track;

// A raw motion event as xcb hands it over: the fixed part, the valuator mask, the values as the
// server processed them, then the device's own (raw) values. The processed ones are made
// different, so that a decoding that read them would show.
class RawMotion {
public:
    RawMotion(uint32_t mask, std::vector<double> raw) {
        int n = 0;
        for (uint32_t m = mask; m != 0; m >>= 1) n += m & 1u;
        buffer_.resize(sizeof(xcb_input_raw_motion_event_t) + 4 + 2 * n * sizeof(xcb_input_fp3232_t));
        auto* e = reinterpret_cast<xcb_input_raw_motion_event_t*>(buffer_.data());
        e->valuators_len = 1;
        std::memcpy(e + 1, &mask, 4);
        auto* values = reinterpret_cast<xcb_input_fp3232_t*>(buffer_.data() + sizeof *e + 4);
        for (int i = 0; i < n; ++i) {
            values[i] = fixed(raw[i] * 3 + 1);
            values[n + i] = fixed(raw[i]);
        }
    }
    const xcb_input_raw_motion_event_t* event() const {
        return reinterpret_cast<const xcb_input_raw_motion_event_t*>(buffer_.data());
    }

private:
    static xcb_input_fp3232_t fixed(double v) {
        const auto whole = static_cast<int64_t>(v * 4294967296.0);
        return {static_cast<int32_t>(whole >> 32), static_cast<uint32_t>(whole & 0xFFFFFFFFu)};
    }
    std::vector<unsigned char> buffer_;
};

Track relative() {
    Track t;
    t.x = {true, false, 0, 0, 0};
    t.y = {true, false, 0, 0, 0};
    return t;
}

// A tablet whose X and Y run 0 .. 1000, listed at (250, 750).
Track absolute() {
    Track t;
    t.x = {true, true, 0, 1000, 250};
    t.y = {true, true, 0, 1000, 750};
    return t;
}

constexpr x11::ScreenSize kScreen{1001, 2001};

struct Motion {
    uint32_t mask;
    std::vector<double> values;
    bool reports;
    int32_t dx;
    int32_t dy;
};

struct MotionCase {
    const char* name;
    Track track;
    std::vector<Motion> events;
    bool absolute;
};

TEST(XInput2Reports, MotionOfRelativeAndAbsoluteDevices) {
    const MotionCase cases[] = {
        {"relative X and Y", relative(), {{0b11, {3, -4}, true, 3, -4}}, false},
        {"only Y", relative(), {{0b10, {5}, true, 0, 5}}, false},
        {"halves add up", relative(), {{0b01, {0.5}, true, 0, 0}, {0b01, {0.5}, true, 1, 0}}, false},
        {"negative halves add up", relative(), {{0b10, {-0.5}, true, 0, 0}, {0b10, {-0.75}, true, 0, -1},
                                                {0b10, {-0.75}, true, 0, -1}}, false},
        {"a scroll valuator alone moves nothing", relative(), {{0b100, {7}, false, 0, 0}}, false},
        {"a scroll valuator beside X", relative(), {{0b101, {2, 9}, true, 2, 0}}, false},
        {"absolute position in pixels", absolute(), {{0b11, {500, 1000}, true, 500, 2000}}, true},
        {"an absolute axis that did not move keeps its place", absolute(),
         {{0b01, {1000}, true, 1000, 1500}, {0b10, {0}, true, 1000, 0}}, true},
        {"absolute beyond the range stays on the screen", absolute(), {{0b11, {-5, 2000}, true, 0, 2000}}, true},
    };
    for (const MotionCase& c : cases) {
        Track track = c.track;
        int i = 0;
        for (const Motion& m : c.events) {
            RawMotion raw(m.mask, m.values);
            hub::Report r;
            ASSERT_EQ(x11::motionReport(raw.event(), track, kScreen, r), m.reports) << c.name << " #" << i;
            if (m.reports) {
                EXPECT_EQ(r.dx, m.dx) << c.name << " #" << i;
                EXPECT_EQ(r.dy, m.dy) << c.name << " #" << i;
                EXPECT_EQ(r.absolute, c.absolute) << c.name << " #" << i;
                EXPECT_EQ(r.wheel, 0) << c.name;
                EXPECT_EQ(r.pressed | r.released, 0) << c.name;
            }
            ++i;
        }
    }
}

struct ButtonCase {
    uint32_t button;
    bool press;
    bool reports;
    uint8_t pressed;
    uint8_t released;
    int32_t wheel;
    int32_t hwheel = 0;
};

TEST(XInput2Reports, ButtonsInTheStandardMouseFormat) {
    const ButtonCase cases[] = {
        {1, true, true, 1, 0, 0},      {1, false, true, 0, 1, 0},   // primary
        {3, true, true, 2, 0, 0},      {3, false, true, 0, 2, 0},   // X's right button: secondary
        {2, true, true, 4, 0, 0},      {2, false, true, 0, 4, 0},   // X's middle button: third
        {8, true, true, 8, 0, 0},      {8, false, true, 0, 8, 0},   // back: the fourth
        {4, true, true, 0, 0, 120},    {5, true, true, 0, 0, -120},  // a wheel step away, towards
        {4, false, false, 0, 0, 0},    {5, false, false, 0, 0, 0},   // the wheel's releases
        {6, true, true, 0, 0, 0, -120}, {7, true, true, 0, 0, 0, 120},  // horizontal wheel: left, right
        {6, false, false, 0, 0, 0},    {7, false, false, 0, 0, 0},
        {9, true, true, 16, 0, 0},     {9, false, true, 0, 16, 0},  // forward: the fifth
        {10, true, false, 0, 0, 0},    {0, true, false, 0, 0, 0},
    };
    for (const ButtonCase& c : cases) {
        hub::Report r;
        ASSERT_EQ(x11::buttonReport(c.button, c.press, r), c.reports) << "button " << c.button << " " << c.press;
        EXPECT_EQ(r.pressed, c.pressed) << "button " << c.button << " " << c.press;
        EXPECT_EQ(r.released, c.released) << "button " << c.button << " " << c.press;
        EXPECT_EQ(r.wheel, c.wheel) << "button " << c.button << " " << c.press;
        EXPECT_EQ(r.hwheel, c.hwheel) << "button " << c.button << " " << c.press;
        EXPECT_EQ(r.dx | r.dy, 0);
    }
}

// A device's buttons as the user mapped them, and no wheel buttons where it scrolls smoothly.
TEST(XInput2Reports, ButtonsAsTheUserMappedThem) {
    Track leftHanded = relative();
    leftHanded.buttonMap = {0, 3, 2, 1, 4, 5, 6, 7, 9, 8};  // 1 and 3 swapped, and 8 and 9
    Track smooth = relative();
    smooth.scrolls = {{2, false, 15}};
    const struct {
        const char* name;
        const Track& track;
        uint32_t button;
        bool reports;
        uint8_t pressed;
        int32_t wheel;
        int32_t hwheel;
    } cases[] = {
        {"left-handed: the left button is the secondary", leftHanded, 1, true, 2, 0, 0},
        {"left-handed: the right button is the primary", leftHanded, 3, true, 1, 0, 0},
        {"left-handed: the middle stays", leftHanded, 2, true, 4, 0, 0},
        {"mapped back and forward", leftHanded, 8, true, 16, 0, 0},
        {"beyond the map: itself", leftHanded, 12, false, 0, 0, 0},
        {"a smooth vertical wheel: its buttons say nothing", smooth, 4, false, 0, 0, 0},
        {"a smooth vertical wheel: the horizontal buttons still count", smooth, 7, true, 0, 0, 120},
        {"no map: itself", relative(), 3, true, 2, 0, 0},
    };
    for (const auto& c : cases) {
        hub::Report r;
        ASSERT_EQ(x11::deviceButtonReport(c.button, true, c.track, r), c.reports) << c.name;
        EXPECT_EQ(r.pressed, c.pressed) << c.name;
        EXPECT_EQ(r.wheel, c.wheel) << c.name;
        EXPECT_EQ(r.hwheel, c.hwheel) << c.name;
    }
    Track disabled = relative();
    disabled.buttonMap = {0, 0};
    hub::Report r;
    EXPECT_FALSE(x11::deviceButtonReport(1, true, disabled, r)) << "a button mapped to 0 is off";
}

// Scroll valuators in 120ths of a notch, with the sign of the standard format (away from the
// user positive) and the fractions kept from one event to the next.
TEST(XInput2Reports, SmoothScrollingInFractionsOfANotch) {
    Track t = relative();
    t.scrolls = {{2, false, 15}, {3, true, 7}};
    const struct {
        uint32_t mask;
        std::vector<double> values;
        int32_t wheel;
        int32_t hwheel;
        int32_t dx;
    } events[] = {
        {0b0100, {15}, -120, 0, 0},      // a notch down, towards the user
        {0b0100, {-7.5}, 60, 0, 0},      // half a notch up
        {0b0100, {0.1}, 0, 0, 0},        // 0.8 of a 120th down: kept
        {0b0100, {0.1}, -1, 0, 0},       // 1.6: one whole, 0.6 kept
        {0b1000, {1}, 0, 17, 0},         // 120 / 7 a unit to the right
        {0b1000, {6}, 0, 103, 0},        // the rest of the notch
        {0b1000, {-7}, 0, -120, 0},
        {0b1101, {2, -15, 14}, 119, 240, 2},  // a notch up, less the 0.6 kept
    };
    int i = 0;
    for (const auto& e : events) {
        RawMotion raw(e.mask, e.values);
        hub::Report r;
        ASSERT_TRUE(x11::motionReport(raw.event(), t, kScreen, r) || (e.wheel == 0 && e.hwheel == 0)) << "#" << i;
        EXPECT_EQ(r.wheel, e.wheel) << "#" << i;
        EXPECT_EQ(r.hwheel, e.hwheel) << "#" << i;
        EXPECT_EQ(r.dx, e.dx) << "#" << i;
        ++i;
    }
}

// ovenna.tarnix.mouse.xtest in the spellings of a switch; anything else is said, once per value
// read, and asks for nothing.
// An event's time is the server's, on the monotonic clock: late reads keep it, and a time that
// cannot be of the same clock leaves the time of the read.
TEST(XInput2Reports, TheTimeOfAnEventIsTheServersOnTheMonotonicClock) {
    constexpr int64_t ms = 1000000;
    const int64_t now = 5000000 * ms + 123456;  // 5000 s and a bit
    const uint32_t nowMs = 5000000;
    struct Case {
        const char* name;
        int64_t readNs;
        uint32_t serverMs;
        int64_t want;
    } cases[] = {
        {"read at once: the time of the read", now, nowMs, now},
        {"read in the next millisecond", now, nowMs - 1, now},
        {"read 300 ms late", now, nowMs - 300, (5000000 - 300 + 2) * ms - 1},
        {"the server's clock cut to 32 bits", (int64_t{1} << 32) * ms + 400 * ms, 100, (100 + 2) * ms - 1 + (int64_t{1} << 32) * ms},
        {"across the wrap of the server's count", (int64_t{1} << 32) * ms + 5 * ms, 0xFFFFFFF0u, ((int64_t{1} << 32) - 16 + 2) * ms - 1},
        {"ahead of the read: another clock", now, nowMs + 50, now},
        {"far behind any read: another clock", now, nowMs - 3600000, now},
    };
    for (const Case& c : cases) EXPECT_EQ(x11::eventTimeNs(c.serverMs, c.readNs), c.want) << c.name;
}

TEST(XtestProperty, TheUsualSpellingsOfASwitch) {
    const struct {
        const char* value;
        bool wanted;
        const char* said;
    } cases[] = {
        {"true", true, ""},
        {"TRUE", true, ""},
        {"True", true, ""},
        {"1", true, ""},
        {"yes", true, ""},
        {"YES", true, ""},
        {"on", true, ""},
        {"On", true, ""},
        {"", false, ""},
        {"false", false, ""},
        {"FALSE", false, ""},
        {"0", false, ""},
        {"no", false, ""},
        {"off", false, ""},
        {"OFF", false, ""},
        {"maybe", false, "Unknown value \"maybe\" of ovenna.tarnix.mouse.xtest; XTEST pointers are left out\n"},
        {" true", false, "Unknown value \" true\" of ovenna.tarnix.mouse.xtest; XTEST pointers are left out\n"},
        {"tr\nue", false, "Unknown value \"tr?ue\" of ovenna.tarnix.mouse.xtest; XTEST pointers are left out\n"},
    };
    for (const auto& c : cases) {
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(xtestWanted(c.value), c.wanted) << '"' << c.value << '"';
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.said) << '"' << c.value << '"';
    }
}

}  // namespace
}  // namespace tarnix::testing
