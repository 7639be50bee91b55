// The device layer over the hub, as over DirectInput: the same setup, poll, re-acquisition, rescan
// and focus regain turn a hub's reports into the library's events.
#include "hub_fixture.h"
#include "input/device_setup.h"
#include "input/event_pump.h"
#include "input/lifetime.h"
#include "input/rescan.h"
#include "model_fixture.h"

namespace tarnix::testing {
namespace {

class HubPipeline : public HubFixture {
protected:
    void SetUp() override {
        current = &shell;
        shell.foreground = kFrame;
        countingClock = 0;
        ops = hub::operations(create);
        ASSERT_TRUE(loadInput(state, nullptr));
    }
    void TearDown() override { terminateInput(state); }

    int32_t init() {
        state.boundWindow = kFrame;
        firstEnumeration(state);
        return state.model.slotCount - 1;
    }

    void feed(std::initializer_list<Fed> reports) {
        hub::Hub::Batch b(*shell.hub);
        for (const Fed& f : reports) b.report(f.source, f.report);
    }

    // Polls as woken pumps would, until a poll brings nothing: what a run of wakes delivers.
    std::vector<MouseEvent> poll() {
        sink.events.clear();
        for (size_t seen = ~size_t{0}; seen != sink.events.size();) {
            seen = sink.events.size();
            pollAllMice(state, sink);
        }
        return sink.events;
    }

    DirectInput8 ops{};
    Platform platform{&ops, &countingServices()};
    InputState state{platform};
    RecordingSink sink;
};

using Events = std::vector<MouseEvent>;

TEST_F(HubPipeline, EveryMouseIsJavaMouseOfItsOwnAndAFastClickStaysAClick) {
    attach({10, 20, 30});
    ASSERT_EQ(init(), 3);
    feed({{20, motion(4, 0)}, {20, press(1)}, {20, release(1)}, {10, motion(0, -2)}});
    const Events first = poll();
    ASSERT_EQ(first.size(), 5u);
    EXPECT_EQ(first[0], (MouseEvent{MOUSE_MOVED, 0, 0, -2, 0, 0, 0}));
    const Events ofMouse1(first.begin() + 1, first.end());
    EXPECT_EQ(ofMouse1, (Events{{MOUSE_MOVED, 0, 4, 0, 0, 0, 1},
                                {MOUSE_PRESSED, PRIMARY_BUTTON, 4, 0, 0, 0, 1},
                                {MOUSE_RELEASED, PRIMARY_BUTTON, 4, 0, 0, 0, 1},
                                {MOUSE_CLICKED, PRIMARY_BUTTON, 4, 0, 0, 1, 1}}));
    feed({{30, press(2)}, {30, motion(5, 5)}, {30, release(2)}});
    EXPECT_EQ(poll(), (Events{{MOUSE_PRESSED, SECONDARY_BUTTON, 0, 0, 0, 0, 2},
                              {MOUSE_DRAGGED, SECONDARY_BUTTON, 5, 5, 0, 0, 2},
                              {MOUSE_RELEASED, SECONDARY_BUTTON, 5, 5, 0, 0, 2}}));
}

TEST_F(HubPipeline, AMouseUnpluggedIsCountedOutByTheNextDueRescan) {
    attach({10, 20, 30});
    ASSERT_EQ(init(), 3);
    {
        std::lock_guard<std::mutex> lock(shell.m);
        shell.mice.erase(shell.mice.begin() + 1);
    }
    {
        hub::Hub::Batch b(*shell.hub);
        b.removed(20);
        b.report(10, motion(1, 0));
    }
    countingClock = rescanIntervalMs + 1;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(poll(), (Events{{MOUSE_MOVED, 0, 1, 0, 0, 0, 0}}));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "hwnd is 256\nhwnd is 256\n");
    EXPECT_EQ(sink.removed, 1);
    EXPECT_EQ(state.model.slotCount, 3);
    feed({{30, motion(2, 2)}});
    EXPECT_EQ(poll(), (Events{{MOUSE_MOVED, 0, 2, 2, 0, 0, 1}})) << "mouse 30 is Java mouse 1 now";
}

TEST_F(HubPipeline, FocusLostStopsTheEventsAndGainedFocusBringsThemBack) {
    attach({10});
    ASSERT_EQ(init(), 1);
    shell.foreground = 0x999;
    { hub::Hub::Batch(*shell.hub).foregroundLost(); }
    feed({{10, motion(3, 0)}});
    EXPECT_EQ(poll(), Events{});
    EXPECT_FALSE(shell.hub->hold().anyAcquired);
    shell.foreground = kFrame;
    ::testing::internal::CaptureStdout();
    gainedFocus(state);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(shell.hub->hold().anyAcquired);
    feed({{10, motion(3, 0)}});
    EXPECT_EQ(poll(), (Events{{MOUSE_MOVED, 0, 3, 0, 0, 0, 0}}));
}

TEST_F(HubPipeline, SetupRefusesAChildWindowAsDirectInputDoes) {
    attach({10, 20});
    shell.childWindows.insert(kChild);
    state.boundWindow = kChild;
    ::testing::internal::CaptureStdout();
    firstEnumeration(state);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Error when setting cooperative level\nError when setting cooperative level\n"
              "Error when setting cooperative level\n");
    EXPECT_EQ(state.model.slotCount, 0);
}

TEST_F(HubPipeline, SetupWithTheWindowBehindAnotherStopsAtTheFirstMouse) {
    attach({10, 20});
    shell.foreground = 0x999;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(init(), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Could not acquire mouse\n");
}

}  // namespace
}  // namespace tarnix::testing
