// Detailed events: five buttons, both wheels, each sample's own motion and time; and the
// standard events unchanged by all that the detailed samples carry beyond them.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "model_fixture.h"

namespace tarnix::testing {
namespace {

constexpr int P = PRIMARY_BUTTON, F4 = FOURTH_BUTTON, F5 = FIFTH_BUTTON;

// Takes the detailed form of each event and keeps it as one line of text, so that a whole sample's
// output compares as a list of strings. Answering true from detailed() is what asks the model for
// mouseEventDetail; the standard callback must then stay silent, which the test checks through the
// standard counter.
class DetailSink final : public MouseEventSink {
public:
    void generateMouseEvent(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {
        ++standard;
    }
    void addDevice() override {}
    void removeDevice() override {}
    bool detailed() const override { return true; }
    // Builds, for example, "pressed b8 down8 at 0,0,0 d0,0 t100": the event's button, the buttons
    // down once it has happened, the position, the sample's own motion and its time. A change to
    // this format must be made in every expected string too.
    void mouseEventDetail(const MouseEventDetail& e) override {
        std::ostringstream os;
        os << kindName(e.kind) << " b" << e.button << " down" << e.buttonsDown << " at " << e.x << ","
           << e.y << "," << e.z << " d" << e.dx << "," << e.dy;
        // Turn and click count are written only for the kinds that carry them, which keeps the
        // other expected strings short.
        if (e.kind == MOUSE_WHEEL) os << " wheel " << e.wheel << "," << e.hwheel;
        if (e.kind == MOUSE_CLICKED) os << " clicks " << e.clickCount;
        os << " t" << e.timeNs;
        events.push_back(os.str());
    }
    static const char* kindName(int32_t kind) {
        switch (kind) {
            case MOUSE_MOVED: return "moved";
            case MOUSE_DRAGGED: return "dragged";
            case MOUSE_CLICKED: return "clicked";
            case MOUSE_RELEASED: return "released";
            case MOUSE_PRESSED: return "pressed";
            case MOUSE_WHEEL: return "wheel";
            // An unknown kind gives a string that no case expects, so the comparison fails and
            // shows it.
            default: return "?";
        }
    }
    std::vector<std::string> events;
    int standard = 0;
};

// Two times run here independently. atMs sets the model's clock, which decides click counts;
// sample.timeNs only has to come out again as t. In the slow double click the samples are a few ns
// apart by timeNs, but the clicks come at 1 and 601 ms, so each counts 1. An empty expected list
// demands that the sample send nothing.
struct DetailStep {
    int64_t atMs;  // the model's clock, for click counts
    MouseSample sample;
    std::vector<std::string> expected;
};

struct DetailCase {
    const char* name;
    bool boxed;  // x and y held in 0..10, z in -1000..1000
    std::vector<DetailStep> steps;
};

// buttons is the whole mask held after the sample, not a change: a release is written as 0, and a
// button that stays down must be repeated in each step.
MouseSample s(int32_t dx, int32_t dy, int32_t wheel, int32_t hwheel, uint32_t buttons, int64_t t) {
    MouseSample out;
    out.dx = dx;
    out.dy = dy;
    out.wheel = wheel;
    out.hwheel = hwheel;
    out.buttons = buttons;
    out.timeNs = t;
    return out;
}

// As text these are b8 and b16; the primary button, bit 0, is b1.
constexpr uint32_t B4 = 1u << 3, B5 = 1u << 4;

// Only a moved or dragged event carries d, so a sample's motion is never counted twice. A drag's b
// holds the buttons down both before and after the sample, while down follows event by event. In
// the two-button drag, 16 is held and 17 arrives: pressed b1 down17, then dragged b16. When the
// mask falls to 1, dragged b1 still says down17, because the release follows it. The vertical
// wheel adds to z, the horizontal one does not. In the box, 0 + 15 is held at 10 but d stays 15,
// and motion against the edge is still told.
const DetailCase kDetailCases[] = {
    {"button 4 click and double click",
     false,
     {{0, s(0, 0, 0, 0, B4, 100), {"pressed b8 down8 at 0,0,0 d0,0 t100"}},
      {10, s(0, 0, 0, 0, 0, 200), {"released b8 down0 at 0,0,0 d0,0 t200", "clicked b8 down0 at 0,0,0 d0,0 clicks 1 t200"}},
      {20, s(0, 0, 0, 0, B4, 300), {"pressed b8 down8 at 0,0,0 d0,0 t300"}},
      {30, s(0, 0, 0, 0, 0, 400), {"released b8 down0 at 0,0,0 d0,0 t400", "clicked b8 down0 at 0,0,0 d0,0 clicks 2 t400"}}}},
    {"button 5 click counts apart from button 4's",
     false,
     {{0, s(0, 0, 0, 0, B5, 1), {"pressed b16 down16 at 0,0,0 d0,0 t1"}},
      {1, s(0, 0, 0, 0, 0, 2), {"released b16 down0 at 0,0,0 d0,0 t2", "clicked b16 down0 at 0,0,0 d0,0 clicks 1 t2"}},
      {2, s(0, 0, 0, 0, B4, 3), {"pressed b8 down8 at 0,0,0 d0,0 t3"}},
      {3, s(0, 0, 0, 0, 0, 4), {"released b8 down0 at 0,0,0 d0,0 t4", "clicked b8 down0 at 0,0,0 d0,0 clicks 1 t4"}},
      {4, s(0, 0, 0, 0, B5, 5), {"pressed b16 down16 at 0,0,0 d0,0 t5"}},
      {5, s(0, 0, 0, 0, 0, 6), {"released b16 down0 at 0,0,0 d0,0 t6", "clicked b16 down0 at 0,0,0 d0,0 clicks 2 t6"}}}},
    {"a double click too slow is two single clicks",
     false,
     {{0, s(0, 0, 0, 0, B5, 1), {"pressed b16 down16 at 0,0,0 d0,0 t1"}},
      {1, s(0, 0, 0, 0, 0, 2), {"released b16 down0 at 0,0,0 d0,0 t2", "clicked b16 down0 at 0,0,0 d0,0 clicks 1 t2"}},
      {600, s(0, 0, 0, 0, B5, 3), {"pressed b16 down16 at 0,0,0 d0,0 t3"}},
      {601, s(0, 0, 0, 0, 0, 4), {"released b16 down0 at 0,0,0 d0,0 t4", "clicked b16 down0 at 0,0,0 d0,0 clicks 1 t4"}}}},
    {"a drag with button 5 and the primary, released apart",
     false,
     {{0, s(0, 0, 0, 0, B5, 1), {"pressed b16 down16 at 0,0,0 d0,0 t1"}},
      {1, s(3, -2, 0, 0, B5 | 1, 2), {"pressed b1 down17 at 3,-2,0 d0,0 t2", "dragged b16 down17 at 3,-2,0 d3,-2 t2"}},
      {2, s(1, 0, 0, 0, 1, 3), {"dragged b1 down17 at 4,-2,0 d1,0 t3", "released b16 down1 at 4,-2,0 d0,0 t3"}},
      {3, s(0, 0, 0, 0, 0, 4), {"released b1 down0 at 4,-2,0 d0,0 t4"}}}},
    {"both wheels, a fraction of a notch and the signs",
     false,
     {{0, s(0, 0, 30, 0, 0, 1), {"wheel b0 down0 at 0,0,30 d0,0 wheel 30,0 t1"}},
      {0, s(0, 0, -120, 0, 0, 2), {"wheel b0 down0 at 0,0,-90 d0,0 wheel -120,0 t2"}},
      {0, s(0, 0, 0, -15, 0, 3), {"wheel b0 down0 at 0,0,-90 d0,0 wheel 0,-15 t3"}},
      {0, s(2, 0, 0, 240, 0, 4), {"moved b0 down0 at 2,0,-90 d2,0 t4", "wheel b0 down0 at 2,0,-90 d0,0 wheel 0,240 t4"}}}},
    {"a wheel turned with a button held is no drag",
     false,
     {{0, s(0, 0, 0, 0, B4, 1), {"pressed b8 down8 at 0,0,0 d0,0 t1"}},
      {0, s(0, 0, 120, 0, B4, 2), {"wheel b0 down8 at 0,0,120 d0,0 wheel 120,0 t2"}}}},
    {"motion beyond a box edge keeps its delta at the held position",
     true,
     {{0, s(15, 4, 0, 0, 0, 1), {"moved b0 down0 at 10,4,0 d15,4 t1"}},
      {0, s(7, 0, 0, 0, 0, 2), {"moved b0 down0 at 10,4,0 d7,0 t2"}},
      {0, s(0, 0, 0, 0, B5, 3), {"pressed b16 down16 at 10,4,0 d0,0 t3"}},
      {0, s(5, -20, 0, 0, B5, 4), {"dragged b16 down16 at 10,0,0 d5,-20 t4"}},
      {0, s(0, 0, 0, 0, 0, 5), {"released b16 down0 at 10,0,0 d0,0 t5"}}}},
    {"a wheel beyond the box's z still tells its turn",
     true,
     {{0, s(0, 0, 5000, 0, 0, 1), {"wheel b0 down0 at 0,0,1000 d0,0 wheel 5000,0 t1"}},
      {0, s(0, 0, 120, 0, 0, 2), {"wheel b0 down0 at 0,0,1000 d0,0 wheel 120,0 t2"}}}},
    {"a drag goes on across a turn of the wheel: the release after it comes after its motion",
     false,
     {{0, s(0, 0, 0, 0, B5, 1), {"pressed b16 down16 at 0,0,0 d0,0 t1"}},
      {0, s(2, 0, 0, 0, B5, 2), {"dragged b16 down16 at 2,0,0 d2,0 t2"}},
      {0, s(0, 0, 120, 0, B5, 3), {"wheel b0 down16 at 2,0,120 d0,0 wheel 120,0 t3"}},
      {0, s(1, 0, 0, 0, 0, 4), {"moved b0 down16 at 3,0,120 d1,0 t4", "released b16 down0 at 3,0,120 d0,0 t4"}}}},
    {"a sample without news says nothing",
     false,
     {{0, s(0, 0, 0, 0, B4, 1), {"pressed b8 down8 at 0,0,0 d0,0 t1"}},
      {0, s(0, 0, 0, 0, B4, 2), {}}}},
};

class EventDetail : public ::testing::TestWithParam<DetailCase> {};

// One model lives through all steps of a case, so held buttons, position and click history carry
// over from one sample to the next.
TEST_P(EventDetail, SendsTheExpectedDetailedEvents) {
    const DetailCase& c = GetParam();
    ManualClock clock;
    MouseModel model{clock};
    // Slot 0 counts in slotCount but is not visible, so 2 leaves one visible mouse, in slot 1.
    model.slotCount = 2;
    resetSlot(model, 1);
    // The setting takes the visible index, one below the slot: 0 here is the mouse that
    // processSample knows as slot 1.
    if (c.boxed) setMotionConstraint(model, 0, ConstraintBox{0, 10, 0, 10, -1000, 1000});
    DetailSink sink;
    for (size_t i = 0; i < c.steps.size(); ++i) {
        clock.now = c.steps[i].atMs;
        // Cleared for each sample, so that an event sent too early or too late fails at its own
        // step.
        sink.events.clear();
        processSample(model, 1, c.steps[i].sample, sink);
        EXPECT_EQ(sink.events, c.steps[i].expected) << c.name << ", sample " << i;
    }
    EXPECT_EQ(sink.standard, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, EventDetail, ::testing::ValuesIn(kDetailCases));

// What a standard sink gets from a detailed sample is what it got from the standard format's:
// the fifth button and the horizontal wheel change nothing, and neither does the time.
TEST(EventDetailStandard, TheFifthButtonTheHorizontalWheelAndTheTimeChangeNoStandardEvent) {
    // The fixed seed repeats the same samples on each run with the same standard library, so a
    // failing sample number can be found again.
    std::mt19937 random(25);
    std::uniform_int_distribution<int> motion(-3, 3);
    std::uniform_int_distribution<int> buttons(0, 31);
    // Each input changes in about one sample of four, which mixes samples without news, with one
    // change and with several at once.
    std::uniform_int_distribution<int> pick(0, 3);
    for (bool boxed : {false, true}) {
        ModelFixture rich;
        ModelFixture plain;
        if (boxed) {
            // Steps of up to 3 in a box only 5 positions wide hit the edges often, and any turn of
            // the wheel, at least 40, reaches the end of z.
            setMotionConstraint(rich.model, 0, ConstraintBox{-2, 2, -2, 2, -1, 1});
            setMotionConstraint(plain.model, 0, ConstraintBox{-2, 2, -2, 2, -1, 1});
        }
        // Kept across samples, so that buttons stay down long enough for drags.
        uint32_t held = 0;
        for (int i = 0; i < 5000; ++i) {
            MouseSample m;
            if (pick(random) == 0) m.dx = motion(random);
            if (pick(random) == 0) m.dy = motion(random);
            if (pick(random) == 0) m.wheel = motion(random) * 40;
            if (pick(random) == 0) m.hwheel = motion(random) * 40;
            if (pick(random) == 0) held = static_cast<uint32_t>(buttons(random));
            m.buttons = held;
            m.timeNs = i;
            // Both clocks must agree or click counts would differ for no other reason. At 100 ms a
            // sample, both quick and slow repeated clicks come up.
            rich.clock.now = plain.clock.now = i * 100;
            rich.sink.events.clear();
            processSample(rich.model, 1, m, rich.sink);
            // The plain model gets the same motion, wheel and first four buttons; the mask 0xF
            // cuts off the fifth, and the horizontal wheel and time are left out.
            const std::vector<MouseEvent> expected =
                plain.feed(sample(m.dx, m.dy, m.wheel, static_cast<int>(held & 0xF)));
            // Stops at the first difference: both models carry state, so later samples would only
            // repeat the failure.
            ASSERT_EQ(rich.sink.events, expected) << "sample " << i << (boxed ? ", boxed" : "");
        }
    }
}

}  // namespace
}  // namespace tarnix::testing
