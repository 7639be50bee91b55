// The kernel's event streams of real mice, as recorded with evtest, cut into reports.
#include <gtest/gtest.h>

#include <vector>

#include "platform/evdev/evdev_reports.h"

namespace tarnix::evdev {
namespace {

// Splits a time in microseconds into the two fields of an input_event: 1'000'123 becomes 1 s and
// 123 us. Cases that say nothing about time leave it at zero.
input_event ev(uint16_t type, uint16_t code, int32_t value, int64_t us = 0) {
    input_event e{};
    e.input_event_sec = us / 1000000;
    e.input_event_usec = us % 1000000;
    e.type = type;
    e.code = code;
    e.value = value;
    return e;
}
// The event that closes a report. A case that checks times sets them here, because the decoder
// takes a record's time from this event and not from the motion or button events before it.
input_event syn(int64_t us = 0) { return ev(EV_SYN, SYN_REPORT, 0, us); }
// Every button change of a USB mouse comes with the HID usage that it came from.
input_event scan(int32_t usage) { return ev(EV_MSC, MSC_SCAN, usage); }

// Feeds a whole stream to one decoder, since state has to carry over from report to report: which
// buttons are held, the last position on each axis, and whether hi-res wheel events have been
// seen. Each call starts with a new decoder, so no case depends on the one before it.
std::vector<Record> decode(const std::vector<input_event>& events, Shape shape = {}) {
    Decoder d(shape);
    std::vector<Record> out;
    // One call can append no record, one, or several. A motion event appends none by itself, while
    // a release and a new press of the same button inside one report end up as two records.
    for (const input_event& e : events) d.feed(e, out);
    return out;
}

// Covers the fields that most cases need. The horizontal wheel, the position and the time keep
// Record's defaults, so cases about those set the fields by hand.
Record rec(int32_t dx, int32_t dy, int32_t wheel = 0, uint8_t pressed = 0, uint8_t released = 0) {
    Record r;
    r.dx = dx;
    r.dy = dy;
    r.wheel = wheel;
    r.pressed = pressed;
    r.released = released;
    return r;
}

// The fields a case looks at; times are checked on their own.
void expectSame(const std::vector<Record>& got, const std::vector<Record>& want, const char* name) {
    // A fatal failure returns from this helper alone, so the loop below cannot index past the
    // shorter vector, and the caller still goes on to its next case.
    ASSERT_EQ(got.size(), want.size()) << name;
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(std::string(name) + ", record " + std::to_string(i));
        EXPECT_EQ(got[i].dx, want[i].dx);
        EXPECT_EQ(got[i].dy, want[i].dy);
        EXPECT_EQ(got[i].wheel, want[i].wheel);
        EXPECT_EQ(got[i].hwheel, want[i].hwheel);
        EXPECT_EQ(got[i].pressed, want[i].pressed);
        EXPECT_EQ(got[i].released, want[i].released);
        EXPECT_EQ(got[i].absolute, want[i].absolute);
        // A position means something only in an absolute record. The absolute flags were compared
        // just above, so looking at the wanted one is enough.
        if (want[i].absolute) {
            EXPECT_EQ(got[i].x, want[i].x);
            EXPECT_EQ(got[i].y, want[i].y);
        }
    }
}

// A table of streams and the records that must come out of them. An empty want list matters as
// much as a full one: it shows that a stream of foreign keys, or one with no end of report, gives
// no record at all.
TEST(EvdevReports, RecordedShapes) {
    Record hwheelRight = rec(0, 0);
    hwheelRight.hwheel = 120;
    Record hwheelLeft = rec(0, 0);
    hwheelLeft.hwheel = -120;
    Record touchDown;
    touchDown.absolute = true;
    touchDown.x = 300;
    touchDown.y = 400;
    touchDown.pressed = kLeft;
    // The copy keeps y at 400 although the second touch report carries ABS_X only: the decoder has
    // to remember the axis that was left out. The press is cleared because a button that stays
    // down is reported once, not with every move.
    Record touchMove = touchDown;
    touchMove.x = 310;
    touchMove.pressed = 0;
    // The report that lifts the finger has no ABS events, so its record is not absolute and holds
    // just the release.
    Record touchUp;
    touchUp.released = kLeft;
    struct Case {
        const char* name;
        // The flags in order: hi-res vertical wheel, hi-res horizontal wheel, touch as the left
        // button.
        Shape shape;
        std::vector<input_event> events;
        // For wheels the stream decides, not the shape. Four hi-res steps of 30 make one notch of
        // 120, and the REL_WHEEL beside the last one adds nothing. Once a hi-res event has been
        // seen, a later lone notch gives no record, even if the shape did not announce hi-res. A
        // device that announces it but sends only notches still gets 120 for each.
        std::vector<Record> want;
    } cases[] = {
        {"1 kHz motion: one report a millisecond, an axis left out when it did not move",
         {},
         {ev(EV_REL, REL_X, 2), ev(EV_REL, REL_Y, -1), syn(1000), ev(EV_REL, REL_X, 3), syn(2000),
          ev(EV_REL, REL_Y, 1), syn(3000)},
         {rec(2, -1), rec(3, 0), rec(0, 1)}},
        {"a click",
         {},
         {scan(0x90001), ev(EV_KEY, BTN_LEFT, 1), syn(), scan(0x90001), ev(EV_KEY, BTN_LEFT, 0), syn()},
         {rec(0, 0, 0, kLeft), rec(0, 0, 0, 0, kLeft)}},
        {"motion with a press in one report",
         {},
         {ev(EV_REL, REL_X, 1), scan(0x90002), ev(EV_KEY, BTN_RIGHT, 1), syn()},
         {rec(1, 0, 0, kRight)}},
        {"a wheel with hi-res events: the legacy notch is not counted again",
         {true, false, false},
         {ev(EV_REL, REL_WHEEL_HI_RES, 30), syn(), ev(EV_REL, REL_WHEEL_HI_RES, 30), syn(),
          ev(EV_REL, REL_WHEEL_HI_RES, 30), syn(), ev(EV_REL, REL_WHEEL, 1), ev(EV_REL, REL_WHEEL_HI_RES, 30), syn()},
         {rec(0, 0, 30), rec(0, 0, 30), rec(0, 0, 30), rec(0, 0, 30)}},
        {"hi-res events from a device that sysfs did not say had them",
         {},
         {ev(EV_REL, REL_WHEEL, -1), ev(EV_REL, REL_WHEEL_HI_RES, -120), syn(), ev(EV_REL, REL_WHEEL, -1), syn()},
         {rec(0, 0, -120)}},
        {"a device with the hi-res capability that sends notches only: 120 a notch",
         {true, true, false},
         {ev(EV_REL, REL_WHEEL, 1), syn(), ev(EV_REL, REL_HWHEEL, -1), syn()},
         {rec(0, 0, 120), hwheelLeft}},
        {"a wheel without hi-res: 120 a notch",
         {},
         {ev(EV_REL, REL_WHEEL, 1), syn(), ev(EV_REL, REL_WHEEL, -2), syn()},
         {rec(0, 0, 120), rec(0, 0, -240)}},
        {"the horizontal wheel",
         {},
         {ev(EV_REL, REL_HWHEEL, 1), syn()},
         {hwheelRight}},
        {"side and extra buttons",
         {},
         {ev(EV_KEY, BTN_SIDE, 1), ev(EV_KEY, BTN_EXTRA, 1), syn(), ev(EV_KEY, BTN_SIDE, 0), ev(EV_KEY, BTN_EXTRA, 0), syn()},
         {rec(0, 0, 0, kSide | kExtra), rec(0, 0, 0, 0, kSide | kExtra)}},
        {"a press and its release in one report stay one report, a press then a release",
         {},
         {ev(EV_KEY, BTN_MIDDLE, 1), ev(EV_KEY, BTN_MIDDLE, 0), syn()},
         {rec(0, 0, 0, kMiddle, kMiddle)}},
        {"a release and a press again in one report are two",
         {},
         {ev(EV_KEY, BTN_LEFT, 1), syn(), ev(EV_KEY, BTN_LEFT, 0), ev(EV_KEY, BTN_LEFT, 1), syn()},
         {rec(0, 0, 0, kLeft), rec(0, 0, 0, 0, kLeft), rec(0, 0, 0, kLeft)}},
        {"autorepeat, a press twice and a release of no held button change nothing",
         {},
         {ev(EV_KEY, BTN_RIGHT, 0), syn(), ev(EV_KEY, BTN_LEFT, 1), syn(), ev(EV_KEY, BTN_LEFT, 2),
          ev(EV_KEY, BTN_LEFT, 1), syn()},
         {rec(0, 0, 0, kLeft)}},
        {"keys and axes that are no mouse's are left out",
         {},
         {ev(EV_KEY, KEY_A, 1), ev(EV_REL, REL_DIAL, 5), ev(EV_MSC, MSC_SCAN, 4), syn()},
         {}},
        {"a touchscreen: a position needs both axes, BTN_TOUCH is the primary button",
         {false, false, true},
         {ev(EV_ABS, ABS_X, 300), syn(), ev(EV_ABS, ABS_Y, 400), ev(EV_KEY, BTN_TOUCH, 1), syn(),
          ev(EV_ABS, ABS_X, 310), syn(), ev(EV_KEY, BTN_TOUCH, 0), syn()},
         {touchDown, touchMove, touchUp}},
        {"BTN_TOUCH of a device with BTN_LEFT is no button",
         {},
         {ev(EV_KEY, BTN_TOUCH, 1), syn()},
         {}},
        {"no report without SYN_REPORT",
         {},
         {ev(EV_REL, REL_X, 5)},
         {}},
    };
    for (const Case& c : cases) expectSame(decode(c.events, c.shape), c.want, c.name);
}

TEST(EvdevReports, TheReportTakesTheTimeOfItsSynReport) {
    // The first motion event is stamped 5 us, yet its record must read 1'000'123. The second time
    // is above INT32_MAX, so seconds times 1000000 has to be computed in 64 bits.
    const auto out = decode({ev(EV_REL, REL_X, 1, 5), syn(1'000'123), ev(EV_REL, REL_X, 1), syn(4'002'000'001)});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].timeUs, 1'000'123);
    EXPECT_EQ(out[1].timeUs, 4'002'000'001);
}

TEST(EvdevReports, MotionSumsSaturateInsteadOfOverflowing) {
    // Three ways to leave the range: a sum above INT32_MAX, a sum below INT32_MIN, and a notch
    // count that is multiplied by 120. Signed overflow is undefined in C++, so the decoder must
    // clamp to the nearest limit rather than wrap.
    const auto out = decode({ev(EV_REL, REL_X, INT32_MAX), ev(EV_REL, REL_X, INT32_MAX), ev(EV_REL, REL_Y, INT32_MIN),
                             ev(EV_REL, REL_Y, -1), ev(EV_REL, REL_WHEEL, INT32_MAX), syn()});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].dx, INT32_MAX);
    EXPECT_EQ(out[0].dy, INT32_MIN);
    EXPECT_EQ(out[0].wheel, INT32_MAX);
}

// The kernel's rule: what came before SYN_DROPPED in its report, and everything up to and with
// the next SYN_REPORT, is dropped; then the device's state is read (EVIOCGKEY).
TEST(EvdevReports, SynDroppedDiscardsUpToTheNextReportAndResyncsTheButtons) {
    // Fed by hand rather than through decode(), because the test looks at the decoder between
    // events.
    Decoder d;
    std::vector<Record> out;
    // The list stops short of the closing SYN_REPORT on purpose. The 7 before the drop, the 9
    // after it and the release of left must all vanish; only the first report, with left and right
    // pressed, counts.
    for (const input_event& e : {ev(EV_KEY, BTN_LEFT, 1), ev(EV_KEY, BTN_RIGHT, 1), syn(), ev(EV_REL, REL_X, 7),
                                 ev(EV_SYN, SYN_DROPPED, 0), ev(EV_REL, REL_X, 9), ev(EV_KEY, BTN_LEFT, 0)}) {
        d.feed(e, out);
    }
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FALSE(d.needsResync()) << "not before the SYN_REPORT that ends the dropped events";
    // This SYN_REPORT belongs to the dropped stretch: it adds no record and only turns on the
    // request for a resync.
    d.feed(syn(), out);
    EXPECT_EQ(out.size(), 1u);
    ASSERT_TRUE(d.needsResync());

    // While dropping, left went up and middle went down; right is still held.
    uint8_t keys[KEY_MAX / 8 + 1] = {};
    // One bit for each key code, lowest bit first, as EVIOCGKEY fills it. BTN_RIGHT is 0x111, or
    // 273, so it is bit 1 of byte 34; BTN_MIDDLE is bit 2 of the same byte.
    keys[BTN_RIGHT / 8] |= 1u << (BTN_RIGHT % 8);
    keys[BTN_MIDDLE / 8] |= 1u << (BTN_MIDDLE % 8);
    // Compares the held buttons, left and right, with the bitmap, right and middle. The
    // differences come out as one record at once, without waiting for a SYN_REPORT; right is in
    // both and so is not mentioned.
    d.resync(keys, sizeof keys, out);
    EXPECT_FALSE(d.needsResync());
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].pressed, kMiddle);
    EXPECT_EQ(out[1].released, kLeft);
    // The held set must follow the bitmap, or the next real release of middle would be taken for a
    // button that was never down and be ignored.
    EXPECT_EQ(d.held(), kRight | kMiddle);

    // Then events count again.
    d.feed(ev(EV_REL, REL_X, 4), out);
    d.feed(syn(), out);
    ASSERT_EQ(out.size(), 3u);
    // Exactly 4: a sum left over from the 7 or the 9 would show up here.
    EXPECT_EQ(out[2].dx, 4);
}

// An absolute pointer's position is read again too (EVIOCGABS): an axis that the next events
// leave out is where the device is, not where it was before the drop.
TEST(EvdevReports, AnAbsolutePositionIsResyncedToo) {
    Decoder d({false, false, true});
    std::vector<Record> out;
    // The y of 900 falls in the dropped stretch, so before the resync the decoder still believes
    // in 100, 200.
    for (const input_event& e : {ev(EV_ABS, ABS_X, 100), ev(EV_ABS, ABS_Y, 200), syn(), ev(EV_SYN, SYN_DROPPED, 0),
                                 ev(EV_ABS, ABS_Y, 900), syn()}) {
        d.feed(e, out);
    }
    ASSERT_TRUE(d.needsResync());
    uint8_t keys[KEY_MAX / 8 + 1] = {};
    // No button was held and none is in the bitmap, so this step adds no record; the position is
    // resynced by a call of its own.
    d.resync(keys, sizeof keys, out);
    // Differs from the remembered 100, 200, so it gives a record. The same call again finds no
    // change and gives none.
    d.resyncPosition(100, 950, out);
    d.resyncPosition(100, 950, out);
    // Only x is sent. The y of this record has to come from the resync, 950; without it the
    // pointer would jump back to 200.
    d.feed(ev(EV_ABS, ABS_X, 120), out);
    d.feed(syn(), out);
    ASSERT_EQ(out.size(), 3u) << "the first position, the resynced one, the move; no record for no change";
    EXPECT_TRUE(out[1].absolute);
    EXPECT_EQ(out[1].x, 100);
    EXPECT_EQ(out[1].y, 950);
    EXPECT_EQ(out[2].x, 120);
    EXPECT_EQ(out[2].y, 950);
}

TEST(EvdevReports, AResyncThatChangesNothingGivesNoReport) {
    Decoder d;
    std::vector<Record> out;
    d.feed(ev(EV_SYN, SYN_DROPPED, 0), out);
    d.feed(syn(), out);
    ASSERT_TRUE(d.needsResync());
    // Four bytes cover codes 0 to 31, while BTN_LEFT, 272, sits in byte 34. The decoder has to
    // check the size before it reads a button's byte, and a button beyond the end counts as up.
    uint8_t keys[4] = {};  // shorter than BTN_LEFT's byte: no button held
    d.resync(keys, sizeof keys, out);
    EXPECT_TRUE(out.empty());
}

// The kernel's streams as the hub gets them: five buttons in the hub's bits, both wheels in the
// hub's signs (away from the user and right are positive, as X's buttons 4 and 7 give them),
// fractions of a notch kept, and the report's own time.
TEST(EvdevReports, TheHubGetsEveryButtonBothWheelsAndTheTime) {
    struct Want {
        int32_t dx, dy, wheel, hwheel;
        // Bits from the lowest up: left, right, middle, side, extra. Left, middle and extra
        // together are therefore 0b10101.
        uint8_t pressed, released;
        // Nanoseconds, while the events carry microseconds: syn(1000) becomes 1000000. Zero stays
        // zero and means that the report has no time of its own.
        int64_t timeNs;
    };
    const Shape hiRes{true, true, false};
    struct Case {
        const char* name;
        Shape shape;
        std::vector<input_event> events;
        std::vector<Want> want;
    } cases[] = {
        {"the side button clicks as the fourth",
         {},
         {scan(0x90004), ev(EV_KEY, BTN_SIDE, 1), syn(1000), scan(0x90004), ev(EV_KEY, BTN_SIDE, 0), syn(2000)},
         {{0, 0, 0, 0, 0b01000, 0, 1000000}, {0, 0, 0, 0, 0, 0b01000, 2000000}}},
        {"the extra button clicks as the fifth, with a drag between",
         {},
         {ev(EV_KEY, BTN_EXTRA, 1), syn(10), ev(EV_REL, REL_X, -4), ev(EV_REL, REL_Y, 2), syn(20),
          ev(EV_KEY, BTN_EXTRA, 0), syn(30)},
         {{0, 0, 0, 0, 0b10000, 0, 10000}, {-4, 2, 0, 0, 0, 0, 20000}, {0, 0, 0, 0, 0, 0b10000, 30000}}},
        {"the first three keep their bits beside the others",
         {},
         {ev(EV_KEY, BTN_LEFT, 1), ev(EV_KEY, BTN_MIDDLE, 1), ev(EV_KEY, BTN_EXTRA, 1), syn(5),
          ev(EV_KEY, BTN_RIGHT, 1), ev(EV_KEY, BTN_LEFT, 0), ev(EV_KEY, BTN_EXTRA, 0), syn(6)},
         {{0, 0, 0, 0, 0b10101, 0, 5000}, {0, 0, 0, 0, 0b00010, 0b10001, 6000}}},
        {"hi-res fractions of the vertical wheel, away from the user and towards",
         hiRes,
         {ev(EV_REL, REL_WHEEL_HI_RES, 30), syn(100), ev(EV_REL, REL_WHEEL_HI_RES, -45), syn(200),
          ev(EV_REL, REL_WHEEL, -1), ev(EV_REL, REL_WHEEL_HI_RES, -75), syn(300)},
         {{0, 0, 30, 0, 0, 0, 100000}, {0, 0, -45, 0, 0, 0, 200000}, {0, 0, -75, 0, 0, 0, 300000}}},
        {"hi-res fractions of the horizontal wheel, right and left; the legacy notch not again",
         hiRes,
         {ev(EV_REL, REL_HWHEEL_HI_RES, 15), syn(1), ev(EV_REL, REL_HWHEEL, -1), ev(EV_REL, REL_HWHEEL_HI_RES, -105), syn(2)},
         {{0, 0, 0, 15, 0, 0, 1000}, {0, 0, 0, -105, 0, 0, 2000}}},
        {"notches only: 120 each way, both wheels in one report",
         {},
         {ev(EV_REL, REL_WHEEL, 1), ev(EV_REL, REL_HWHEEL, 1), syn(7), ev(EV_REL, REL_WHEEL, -2), ev(EV_REL, REL_HWHEEL, -1), syn(8)},
         {{0, 0, 120, 120, 0, 0, 7000}, {0, 0, -240, -120, 0, 0, 8000}}},
        {"no time in the report: the hub stamps it",
         {},
         {ev(EV_REL, REL_X, 1), syn(0)},
         {{1, 0, 0, 0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Record> records = decode(c.events, c.shape);
        // Unlike in expectSame(), this fatal check sits in the test body, so a wrong count ends
        // the whole test and the later cases do not run.
        ASSERT_EQ(records.size(), c.want.size());
        for (size_t i = 0; i < records.size(); ++i) {
            SCOPED_TRACE("report " + std::to_string(i));
            // Each record becomes one hub report, so both lists share the index.
            const hub::Report h = toHubReport(records[i]);
            const Want& w = c.want[i];
            EXPECT_EQ(h.dx, w.dx);
            EXPECT_EQ(h.dy, w.dy);
            EXPECT_EQ(h.wheel, w.wheel);
            EXPECT_EQ(h.hwheel, w.hwheel);
            EXPECT_EQ(h.pressed, w.pressed);
            EXPECT_EQ(h.released, w.released);
            EXPECT_EQ(h.timeNs, w.timeNs);
        }
    }
}

TEST(EvdevReports, TheHubTakesAnAbsolutePositionAsItsPosition) {
    Record a;
    a.absolute = true;
    a.x = 10;
    a.y = 20;
    // A leftover motion value that must not reach the hub: for an absolute record dx and dy carry
    // x and y, and the absolute flag tells the hub how to read them.
    a.dx = 99;
    const hub::Report ha = toHubReport(a);
    EXPECT_TRUE(ha.absolute);
    EXPECT_EQ(ha.dx, 10);
    EXPECT_EQ(ha.dy, 20);
}

}  // namespace
}  // namespace tarnix::evdev
