/*
 * Feeds samples of relative motion and held buttons to a mouse model and compares the standard
 * events that come out, in order and field by field. The first table gives each case a fresh model
 * and runs its steps through it one after another, so that buttons, drag state, position and click
 * times build up. The second table sets a location and a box before a single sample, to see where
 * the position is held. The last tests check that slots keep apart, that slots outside the visible
 * ones are ignored, and that a location set from inside a callback does not outlast the sample.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "model_fixture.h"

namespace tarnix::testing {
namespace {

// These serve both as bits of the held mask in a sample and as the button value in an event, so a
// drag with two buttons is simply P | S on both sides.
constexpr int P = PRIMARY_BUTTON, S = SECONDARY_BUTTON, T = THIRD_BUTTON;

struct Step {
    // In milliseconds, and 64 bits wide on purpose: cut to 32 bits, a click at 2^32 + 10 would
    // seem to come 10 ms after one at 0 and count as a double click.
    int64_t at;  // clock time of the sample
    // Relative motion, whereas the expected events hold the running position; dz is the wheel,
    // which a standard event shows only as a change of z.
    int32_t dx, dy, dz;
    int buttons;  // held after the sample, as a mask of bits 0..3
    std::vector<MouseEvent> expected;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
};

// The last field is the visible index, 0 for the mouse in slot 1. Only a clicked event has a
// count, so the others leave clicks at 0.
MouseEvent ev(int32_t kind, int32_t buttons, int32_t x, int32_t y, int32_t z, int32_t clicks = 0) {
    return {kind, buttons, x, y, z, clicks, 0};
}

// Position is updated before any event, so a press that comes with motion already tells the new
// place. Presses come before releases, and motion comes last unless the previous motion was a
// drag: then it comes first. So P released with motion after a drag gives moved, released; with no
// drag before, P released while S stays down gives released P, dragged S. A click needs the
// release at the exact press position, wherever the mouse went between. Its count rises when the
// same button's last click is less than 500 ms old, measured click to click: 499 gives 2, 500
// gives 1.
const Case kCases[] = {
    {"nothing happens", {{0, 0, 0, 0, 0, {}}}},
    {"motion alone", {{0, 5, -3, 0, 0, {ev(MOUSE_MOVED, 0, 5, -3, 0)}}}},
    {"wheel alone", {{0, 0, 0, 120, 0, {ev(MOUSE_MOVED, 0, 0, 0, 120)}}}},
    {"press before the motion that comes with it",
     {{0, 2, 0, 0, P, {ev(MOUSE_PRESSED, P, 2, 0, 0), ev(MOUSE_MOVED, 0, 2, 0, 0)}}}},
    {"press then release in place is a click",
     {{0, 0, 0, 0, P, {ev(MOUSE_PRESSED, P, 0, 0, 0)}},
      {10, 0, 0, 0, 0, {ev(MOUSE_RELEASED, P, 0, 0, 0), ev(MOUSE_CLICKED, P, 0, 0, 0, 1)}}}},
    {"fourth button is ignored", {{0, 0, 0, 0, 8, {}}, {0, 0, 0, 0, 0, {}}}},
    {"drag, then the release reports motion first and no click away from the press",
     {{0, 0, 0, 0, P, {ev(MOUSE_PRESSED, P, 0, 0, 0)}},
      {1, 10, 0, 0, P, {ev(MOUSE_DRAGGED, P, 10, 0, 0)}},
      {2, 0, 0, 0, 0, {ev(MOUSE_RELEASED, P, 10, 0, 0)}}}},
    {"drag away and back, then release at the press position clicks",
     {{0, 0, 0, 0, P, {ev(MOUSE_PRESSED, P, 0, 0, 0)}},
      {1, 10, 0, 0, P, {ev(MOUSE_DRAGGED, P, 10, 0, 0)}},
      {2, -10, 0, 0, P, {ev(MOUSE_DRAGGED, P, 0, 0, 0)}},
      {3, 0, 0, 0, 0, {ev(MOUSE_RELEASED, P, 0, 0, 0), ev(MOUSE_CLICKED, P, 0, 0, 0, 1)}}}},
    {"two held buttons drag together",
     {{0, 0, 0, 0, P | S, {ev(MOUSE_PRESSED, P, 0, 0, 0), ev(MOUSE_PRESSED, S, 0, 0, 0)}},
      {1, 1, 1, 0, P | S, {ev(MOUSE_DRAGGED, P | S, 1, 1, 0)}}}},
    {"a press during a drag comes after the drag's motion",
     {{0, 0, 0, 0, P, {ev(MOUSE_PRESSED, P, 0, 0, 0)}},
      {1, 5, 0, 0, P, {ev(MOUSE_DRAGGED, P, 5, 0, 0)}},
      {2, 5, 0, 0, P | S, {ev(MOUSE_DRAGGED, P, 10, 0, 0), ev(MOUSE_PRESSED, S, 10, 0, 0)}}}},
    {"three buttons: presses in bit order, then release and click pairs",
     {{0, 0, 0, 0, P | S | T,
       {ev(MOUSE_PRESSED, P, 0, 0, 0), ev(MOUSE_PRESSED, S, 0, 0, 0), ev(MOUSE_PRESSED, T, 0, 0, 0)}},
      {1, 0, 0, 0, 0,
       {ev(MOUSE_RELEASED, P, 0, 0, 0), ev(MOUSE_CLICKED, P, 0, 0, 0, 1),
        ev(MOUSE_RELEASED, S, 0, 0, 0), ev(MOUSE_CLICKED, S, 0, 0, 0, 1),
        ev(MOUSE_RELEASED, T, 0, 0, 0), ev(MOUSE_CLICKED, T, 0, 0, 0, 1)}}}},
    {"every press comes before every release",
     {{0, 0, 0, 0, P, {ev(MOUSE_PRESSED, P, 0, 0, 0)}},
      {1, 0, 0, 0, S,
       {ev(MOUSE_PRESSED, S, 0, 0, 0), ev(MOUSE_RELEASED, P, 0, 0, 0),
        ev(MOUSE_CLICKED, P, 0, 0, 0, 1)}}}},
    {"releasing the only held button while moving after a drag: moved first",
     {{0, 0, 0, 0, P, {ev(MOUSE_PRESSED, P, 0, 0, 0)}},
      {1, 4, 0, 0, P, {ev(MOUSE_DRAGGED, P, 4, 0, 0)}},
      {2, -4, 0, 0, 0,
       {ev(MOUSE_MOVED, 0, 0, 0, 0), ev(MOUSE_RELEASED, P, 0, 0, 0),
        ev(MOUSE_CLICKED, P, 0, 0, 0, 1)}}}},
    {"a release while moving, without a drag before: the release first, then the drag",
     {{0, 0, 0, 0, P | S, {ev(MOUSE_PRESSED, P, 0, 0, 0), ev(MOUSE_PRESSED, S, 0, 0, 0)}},
      {1, 3, 0, 0, S, {ev(MOUSE_RELEASED, P, 3, 0, 0), ev(MOUSE_DRAGGED, S, 3, 0, 0)}}}},
    {"seven events: three buttons dragged away and released back on the press position",
     {{0, 0, 0, 0, P | S | T,
       {ev(MOUSE_PRESSED, P, 0, 0, 0), ev(MOUSE_PRESSED, S, 0, 0, 0), ev(MOUSE_PRESSED, T, 0, 0, 0)}},
      {1, 7, 7, 0, P | S | T, {ev(MOUSE_DRAGGED, P | S | T, 7, 7, 0)}},
      {2, -7, -7, 0, 0,
       {ev(MOUSE_MOVED, 0, 0, 0, 0), ev(MOUSE_RELEASED, P, 0, 0, 0), ev(MOUSE_CLICKED, P, 0, 0, 0, 1),
        ev(MOUSE_RELEASED, S, 0, 0, 0), ev(MOUSE_CLICKED, S, 0, 0, 0, 1),
        ev(MOUSE_RELEASED, T, 0, 0, 0), ev(MOUSE_CLICKED, T, 0, 0, 0, 1)}}}},
    {"double click within the span, then a slow click starts again",
     {{0, 0, 0, 0, P, {ev(MOUSE_PRESSED, P, 0, 0, 0)}},
      {100, 0, 0, 0, 0, {ev(MOUSE_RELEASED, P, 0, 0, 0), ev(MOUSE_CLICKED, P, 0, 0, 0, 1)}},
      {200, 0, 0, 0, P, {ev(MOUSE_PRESSED, P, 0, 0, 0)}},
      {300, 0, 0, 0, 0, {ev(MOUSE_RELEASED, P, 0, 0, 0), ev(MOUSE_CLICKED, P, 0, 0, 0, 2)}},
      {800, 0, 0, 0, P, {ev(MOUSE_PRESSED, P, 0, 0, 0)}},
      {900, 0, 0, 0, 0, {ev(MOUSE_RELEASED, P, 0, 0, 0), ev(MOUSE_CLICKED, P, 0, 0, 0, 1)}}}},
    {"499 ms after the previous click still counts",
     {{0, 0, 0, 0, P, {ev(MOUSE_PRESSED, P, 0, 0, 0)}},
      {0, 0, 0, 0, 0, {ev(MOUSE_RELEASED, P, 0, 0, 0), ev(MOUSE_CLICKED, P, 0, 0, 0, 1)}},
      {400, 0, 0, 0, P, {ev(MOUSE_PRESSED, P, 0, 0, 0)}},
      {499, 0, 0, 0, 0, {ev(MOUSE_RELEASED, P, 0, 0, 0), ev(MOUSE_CLICKED, P, 0, 0, 0, 2)}}}},
    {"500 ms after the previous click starts again",
     {{0, 0, 0, 0, P, {ev(MOUSE_PRESSED, P, 0, 0, 0)}},
      {0, 0, 0, 0, 0, {ev(MOUSE_RELEASED, P, 0, 0, 0), ev(MOUSE_CLICKED, P, 0, 0, 0, 1)}},
      {400, 0, 0, 0, P, {ev(MOUSE_PRESSED, P, 0, 0, 0)}},
      {500, 0, 0, 0, 0, {ev(MOUSE_RELEASED, P, 0, 0, 0), ev(MOUSE_CLICKED, P, 0, 0, 0, 1)}}}},
    {"a click 2^32 ms after the previous one is no double click",
     {{0, 0, 0, 0, P, {ev(MOUSE_PRESSED, P, 0, 0, 0)}},
      {0, 0, 0, 0, 0, {ev(MOUSE_RELEASED, P, 0, 0, 0), ev(MOUSE_CLICKED, P, 0, 0, 0, 1)}},
      {int64_t{1} << 32, 0, 0, 0, P, {ev(MOUSE_PRESSED, P, 0, 0, 0)}},
      {(int64_t{1} << 32) + 10, 0, 0, 0, 0,
       {ev(MOUSE_RELEASED, P, 0, 0, 0), ev(MOUSE_CLICKED, P, 0, 0, 0, 1)}}}},
    {"each button counts its own clicks",
     {{0, 0, 0, 0, P, {ev(MOUSE_PRESSED, P, 0, 0, 0)}},
      {10, 0, 0, 0, 0, {ev(MOUSE_RELEASED, P, 0, 0, 0), ev(MOUSE_CLICKED, P, 0, 0, 0, 1)}},
      {20, 0, 0, 0, S, {ev(MOUSE_PRESSED, S, 0, 0, 0)}},
      {30, 0, 0, 0, 0, {ev(MOUSE_RELEASED, S, 0, 0, 0), ev(MOUSE_CLICKED, S, 0, 0, 0, 1)}},
      {40, 0, 0, 0, P, {ev(MOUSE_PRESSED, P, 0, 0, 0)}},
      {50, 0, 0, 0, 0, {ev(MOUSE_RELEASED, P, 0, 0, 0), ev(MOUSE_CLICKED, P, 0, 0, 0, 2)}}}},
    {"a release away from the press does not reset the count for the next click",
     {{0, 0, 0, 0, P, {ev(MOUSE_PRESSED, P, 0, 0, 0)}},
      {10, 0, 0, 0, 0, {ev(MOUSE_RELEASED, P, 0, 0, 0), ev(MOUSE_CLICKED, P, 0, 0, 0, 1)}},
      {20, 0, 0, 0, P, {ev(MOUSE_PRESSED, P, 0, 0, 0)}},
      {30, 1, 0, 0, 0, {ev(MOUSE_RELEASED, P, 1, 0, 0), ev(MOUSE_MOVED, 0, 1, 0, 0)}},
      {40, 0, 0, 0, P, {ev(MOUSE_PRESSED, P, 1, 0, 0)}},
      {50, 0, 0, 0, 0, {ev(MOUSE_RELEASED, P, 1, 0, 0), ev(MOUSE_CLICKED, P, 1, 0, 0, 2)}}}},
    {"positions wrap at 32 bits",
     {{0, INT32_MAX, 0, 0, 0, {ev(MOUSE_MOVED, 0, INT32_MAX, 0, 0)}},
      {0, 1, 0, 0, 0, {ev(MOUSE_MOVED, 0, INT32_MIN, 0, 0)}},
      {0, 0, INT32_MIN, 0, 0, {ev(MOUSE_MOVED, 0, INT32_MIN, INT32_MIN, 0)}},
      {0, 0, -1, 0, 0, {ev(MOUSE_MOVED, 0, INT32_MIN, INT32_MAX, 0)}}}},
};

class EventSynthesis : public ::testing::TestWithParam<Case> {};

// The fixture is made anew for each case, while the steps within a case depend on the ones before;
// a failure early in a case can therefore cause the later ones.
TEST_P(EventSynthesis, SendsTheExpectedEvents) {
    ModelFixture f;
    const Case& c = GetParam();
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        // Set before the sample is fed, because the click time is taken from this clock while the
        // sample is processed.
        f.clock.now = step.at;
        EXPECT_EQ(f.feed(sample(step.dx, step.dy, step.dz, step.buttons)), step.expected)
            << "sample " << i;
    }
}

// GoogleTest takes only letters, digits and underscores in a parameter's name and wants each name
// unique. The index sees to the second: "motion alone" becomes "1_motion_alone".
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p) {
        // isalnum is undefined for a negative char, hence the cast.
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return std::to_string(info.index) + "_" + name;
}

INSTANTIATE_TEST_SUITE_P(Cases, EventSynthesis, ::testing::ValuesIn(kCases), caseName);

// Clamping: a box x 0..100, y 0..100, z 0..0 and where a sample moves the mouse.
struct ClampCase {
    const char* name;
    // Minimum and maximum in turn for x, y and z.
    ConstraintBox box;
    // Where the mouse is put before the sample; it may lie outside the box.
    int32_t startX, startY, startZ;
    int32_t dx, dy, dz;
    std::vector<MouseEvent> expected;
};

// The box is applied to the position after the motion, and an event is sent only if the held
// position differs from the old one: 100 + 10 is held at 100, so nothing is sent. With a minimum
// of 50 above a maximum of 10, the minimum is tried first: 0 + 20 is below 50 and becomes 50,
// while 60 is not and becomes 10. The sum wraps before it is held, so INT32_MAX + 1 lands on
// INT32_MIN.
const ClampCase kClampCases[] = {
    {"inside the box", {0, 100, 0, 100, 0, 0}, 50, 50, 0, 1, 1, 0, {ev(MOUSE_MOVED, 0, 51, 51, 0)}},
    {"onto the right edge", {0, 100, 0, 100, 0, 0}, 95, 50, 0, 10, 0, 0, {ev(MOUSE_MOVED, 0, 100, 50, 0)}},
    {"held on the edge: nothing", {0, 100, 0, 100, 0, 0}, 100, 50, 0, 10, 0, 0, {}},
    {"below the minimum on every axis", {0, 100, 0, 100, 0, 0}, 0, 0, 0, -5, -5, -5, {}},
    {"wheel held at 0", {0, 100, 0, 100, 0, 0}, 10, 10, 0, 0, 0, 120, {}},
    {"outside without motion is moved onto the box", {0, 100, 0, 100, 0, 0}, 500, -20, 3, 0, 0, 0,
     {ev(MOUSE_MOVED, 0, 100, 0, 0)}},
    {"minimum above maximum: below the minimum takes the minimum", {50, 10, 0, 100, 0, 0}, 0, 0, 0,
     20, 0, 0, {ev(MOUSE_MOVED, 0, 50, 0, 0)}},
    {"minimum above maximum: anything else takes the maximum", {50, 10, 0, 100, 0, 0}, 60, 0, 0, 0,
     0, 0, {ev(MOUSE_MOVED, 0, 10, 0, 0)}},
    {"clamped after a wrap", {INT32_MIN, INT32_MAX, 0, 0, 0, 0}, INT32_MAX, 0, 0, 1, 0, 0,
     {ev(MOUSE_MOVED, 0, INT32_MIN, 0, 0)}},
};

class Clamping : public ::testing::TestWithParam<ClampCase> {};

TEST_P(Clamping, HoldsThePositionInTheBox) {
    ModelFixture f;
    const ClampCase& c = GetParam();
    // Neither setting sends an event to the sink. A start outside the box shows only with the next
    // sample, which reports the move onto the box even if its own motion is zero.
    setLocation(f.model, 0, c.startX, c.startY, c.startZ);
    setMotionConstraint(f.model, 0, c.box);
    EXPECT_EQ(f.feed(sample(c.dx, c.dy, c.dz, 0)), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, Clamping, ::testing::ValuesIn(kClampCases),
                         [](const ::testing::TestParamInfo<ClampCase>& info) {
                             // The index alone names the test; the readable name comes with the
                             // failure message.
                             return "case" + std::to_string(info.index);
                         });

// Slot 2 reports index 1 and slot 1 index 0. The second mouse holds P at x = 1 when the first one
// moves: were the state shared, the first one's sample with no buttons would bring a release and a
// position of 1,2 instead of 0,2.
TEST(EventSynthesisSlots, CarryTheJavaIndexAndKeepTheirOwnState) {
    ModelFixture f;
    f.model.slotCount = 3;
    // Gives the added slot a known starting state before its first sample.
    resetSlot(f.model, 2);
    EXPECT_EQ(f.feed(sample(1, 0, 0, P), 2),
              (std::vector<MouseEvent>{{MOUSE_PRESSED, P, 1, 0, 0, 0, 1}, {MOUSE_MOVED, 0, 1, 0, 0, 0, 1}}));
    EXPECT_EQ(f.feed(sample(0, 2, 0, 0), 1), (std::vector<MouseEvent>{ev(MOUSE_MOVED, 0, 0, 2, 0)}));
}

// Slot 0 is never visible, and the others would index outside the table. The int extremes also
// catch a range check that does arithmetic on the slot before comparing.
TEST(EventSynthesisSlots, IgnoresSlotsOutsideTheVisibleTable) {
    ModelFixture f;
    for (int slot : {0, -1, kMaxSlots, INT_MAX, INT_MIN}) {
        EXPECT_TRUE(f.feed(sample(1, 1, 1, P), slot).empty()) << "slot " << slot;
    }
}

// The sample moves the mouse to 3 and the callback then sets 1000, yet the next motion of 1 gives
// 4, not 1001: the sample's own position is stored after delivery. The callback runs inside
// processSample on the same thread, so delivery must not hold anything that setLocation would wait
// for.
TEST(EventSynthesisSlots, ALocationSetDuringDeliveryIsOverwrittenByTheSample) {
    struct Sink final : MouseEventSink {
        MouseModel* model;
        void generateMouseEvent(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {
            setLocation(*model, 0, 1000, 1000, 1000);
        }
        void addDevice() override {}
        void removeDevice() override {}
    } sink;
    ModelFixture f;
    // The sink only borrows the model, and needs it before the first sample because the callback
    // uses it at once.
    sink.model = &f.model;
    processSample(f.model, 1, sample(3, 0, 0, 0), sink);
    // Fed through the fixture's own sink, which sets no location, so the position left by the
    // first sample shows.
    EXPECT_EQ(f.feed(sample(1, 0, 0, 0)), (std::vector<MouseEvent>{ev(MOUSE_MOVED, 0, 4, 0, 0)}));
}

}  // namespace
}  // namespace tarnix::testing
