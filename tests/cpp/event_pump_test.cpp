#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "input_fixture.h"

namespace tarnix::testing {
namespace {

using Calls = std::vector<std::string>;

using EventPump = InputFixture;

// The second mouse, in slot 2, presses its primary button.
TEST_F(EventPump, DeliversTheRoadOfOneEvent) {
    ASSERT_EQ(init(3), 2);
    startPump();
    sim::setButtons(2, 1);
    idle();
    EXPECT_EQ(sink.take(), Calls{event(MOUSE_PRESSED, PRIMARY_BUTTON, 0, 0, 0, 0, 1)});
}

TEST_F(EventPump, EveryWakeReadsEveryVisibleMouseInSlotOrder) {
    ASSERT_EQ(init(3), 2);
    startPump();
    // Hold the pump in the callback of a press of slot 1 while both mice move: the wake that is
    // under way takes in both, slot 1 (its second read) before slot 2.
    Gate gate;
    sink.onEvent = [&] {
        sink.onEvent = nullptr;
        gate.waitOpen();
    };
    sim::setButtons(1, 1);
    gate.awaitEntered();
    sim::move(2, 7, 0, 0);
    sim::move(1, 0, 5, 0);
    gate.open();
    idle();
    EXPECT_EQ(sink.take(), (Calls{event(MOUSE_PRESSED, PRIMARY_BUTTON, 0, 0, 0, 0, 0),
                                  event(MOUSE_DRAGGED, PRIMARY_BUTTON, 0, 5, 0, 0, 0),
                                  event(MOUSE_MOVED, 0, 7, 0, 0, 0, 1)}));
    EXPECT_EQ(sim::calls(1, "GetDeviceState"), sim::calls(2, "GetDeviceState"));
    EXPECT_EQ(sim::calls(0, "GetDeviceState"), 0);
}

// A mouse whose read had news is cleared and read once more; that second reading is a sample
// of its own, so what lands between the read and the clearing is neither lost nor merged.
struct SecondReadCase {
    const char* name;
    std::function<void()> before;       // while the pump sleeps
    std::function<void()> trigger;      // wakes the pump
    std::function<void()> afterRead;    // right after the pump's first read of the wake
    Calls expected;
};

class EventPumpSecondRead : public InputFixture,
                            public ::testing::WithParamInterface<SecondReadCase> {};

TEST_P(EventPumpSecondRead, IsASampleOfItsOwn) {
    const SecondReadCase& c = GetParam();
    ASSERT_EQ(init(2), 1);
    startPump();
    if (c.before) {
        c.before();
        idle();
        sink.take();
    }
    afterNextRead() = c.afterRead;
    c.trigger();
    idle();
    EXPECT_EQ(sink.take(), c.expected) << c.name;
}

const SecondReadCase kSecondReadCases[] = {
    {"a press in the first read, the release in the second: a click", nullptr,
     [] { sim::setButtons(1, 1); }, [] { sim::setButtons(1, 0); },
     {event(MOUSE_PRESSED, PRIMARY_BUTTON, 0, 0, 0, 0, 0), event(MOUSE_RELEASED, PRIMARY_BUTTON, 0, 0, 0, 0, 0),
      event(MOUSE_CLICKED, PRIMARY_BUTTON, 0, 0, 0, 1, 0)}},
    {"motion between the read and the clearing is not lost", nullptr,
     [] { sim::move(1, 2, 0, 0); }, [] { sim::move(1, 5, 0, 0); },
     {event(MOUSE_MOVED, 0, 2, 0, 0, 0, 0), event(MOUSE_MOVED, 0, 7, 0, 0, 0, 0)}},
    {"an empty second read does not end a drag: motion with the release keeps drag order",
     [] { sim::setButtons(1, 1); },
     [] { sim::move(1, 3, 0, 0); },
     // Runs after the first read, so the next reading is the empty second one; its changes come
     // after that, for the next wake.
     [] {
         afterNextRead() = [] {
             sim::move(1, 0, 4, 0);
             sim::setButtons(1, 0);
         };
     },
     {event(MOUSE_DRAGGED, PRIMARY_BUTTON, 3, 0, 0, 0, 0), event(MOUSE_MOVED, 0, 3, 4, 0, 0, 0),
      event(MOUSE_RELEASED, PRIMARY_BUTTON, 3, 4, 0, 0, 0)}},
};

INSTANTIATE_TEST_SUITE_P(Cases, EventPumpSecondRead, ::testing::ValuesIn(kSecondReadCases),
                         [](const ::testing::TestParamInfo<SecondReadCase>& info) {
                             return "case" + std::to_string(info.index);
                         });

// On Windows the wait and every clearing of an event are kernel calls: a wake costs the wait and
// one clearing per mouse that had news, not one per mouse.
TEST_F(EventPump, AWakeSpendsKernelCallsOnlyOnMiceThatChanged) {
    ASSERT_EQ(init(kMaxSlots), kMaxSlots - 1);
    startPump();
    for (int changed : {1, 3, kMaxSlots - 1}) {
        const int waits = sim::calls(-1, "Wait");
        const int resets = sim::calls(-1, "ResetEvent");
        // The wake by the first mouse is held in its callback while the others change, so that
        // one wake finds them all.
        Gate gate;
        sink.onEvent = [&] {
            sink.onEvent = nullptr;
            gate.waitOpen();
        };
        sim::move(1, 1, 0, 0);
        gate.awaitEntered();
        for (int m = 2; m <= changed; ++m) sim::move(m, 1, 0, 0);
        gate.open();
        idle();
        EXPECT_EQ(sink.take().size(), size_t(changed)) << changed << " mice changed";
        EXPECT_EQ(sim::calls(-1, "Wait") - waits, 1) << changed << " mice changed";
        EXPECT_EQ(sim::calls(-1, "ResetEvent") - resets, changed) << changed << " mice changed";
    }
}

TEST_F(EventPump, NeverReadsSlot0) {
    ASSERT_EQ(init(1), 0);
    startPump();
    for (int i = 0; i < 5; ++i) {
        sim::move(0, 1, 1, 0);
        sim::advanceClock(6000);
        idle();
    }
    EXPECT_EQ(sim::calls(0, "GetDeviceState"), 0);
    EXPECT_EQ(sim::calls(-1, "EnumDevices"), 1);  // only init's: no rescan without a visible mouse
    EXPECT_TRUE(sink.take().empty());
}

TEST_F(EventPump, ReacquiresALostMouseAndReadsItInTheSamePoll) {
    ASSERT_EQ(init(2), 1);
    startPump();
    for (HResult lost : {di::kInputLost, di::kNotAcquired}) {
        sim::fail(1, "GetDeviceState", lost, 1);
        const int acquires = sim::calls(1, "Acquire");
        sim::move(1, 1, 0, 0);
        idle();
        EXPECT_EQ(sim::calls(1, "Acquire"), acquires + 1);
        EXPECT_EQ(sink.take().size(), 1u) << "hresult " << lost;
    }
}

TEST_F(EventPump, AMouseThatCannotBeReacquiredWaitsForTheNextWakeSilently) {
    ASSERT_EQ(init(2), 1);
    startPump();
    sim::fail(1, "GetDeviceState", di::kInputLost, 1);
    sim::fail(1, "Acquire", kEFail, 1);
    ::testing::internal::CaptureStdout();
    sim::move(1, 4, 0, 0);
    idle();
    EXPECT_TRUE(sink.take().empty());
    sim::move(1, 1, 0, 0);  // the motion kept by the failed read comes with the next
    idle();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(sink.take(), Calls{event(MOUSE_MOVED, 0, 5, 0, 0, 0, 0)});
}

// A device that reports lost acquisition after every successful Acquire must not hold the pump.
TEST_F(EventPump, GivesUpOnAMouseThatKeepsLosingItsAcquisition) {
    ASSERT_EQ(init(3), 2);
    startPump();
    sim::fail(1, "GetDeviceState", di::kInputLost, -1);
    sim::move(1, 1, 0, 0);
    sim::move(2, 1, 0, 0);
    idle();
    EXPECT_EQ(sink.take(), Calls{event(MOUSE_MOVED, 0, 1, 0, 0, 0, 1)});
    sim::fail(1, "GetDeviceState", 0, 0);
}

TEST_F(EventPump, SaysWhichReadFailedAndGoesOnWithTheNextMouse) {
    const struct {
        HResult hr;
        const char* output;
    } cases[] = {
        {di::kInvalidArg, "Invalid Parameter\n"},
        {di::kNotInitialized, "Not initialized\n"},
        {di::kPending, "Pending\n"},
        {kEFail, ""},
    };
    ASSERT_EQ(init(3), 2);
    startPump();
    for (const auto& c : cases) {
        sim::fail(1, "GetDeviceState", c.hr, 1);
        ::testing::internal::CaptureStdout();
        sim::move(2, 1, 0, 0);
        idle();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.output) << "hresult " << c.hr;
        EXPECT_EQ(sink.take().size(), 1u) << "hresult " << c.hr;
    }
}

TEST_F(EventPump, RescansOnlyMoreThanFiveSecondsAfterTheLastRescan) {
    ASSERT_EQ(init(2), 1);
    startPump();
    const int enums = sim::calls(-1, "EnumDevices");
    sim::advanceClock(5000);  // exactly 5 s since load
    sim::move(1, 1, 0, 0);
    idle();
    EXPECT_EQ(sim::calls(-1, "EnumDevices"), enums);
    sim::advanceClock(1);
    sim::move(1, 1, 0, 0);
    idle();
    EXPECT_EQ(sim::calls(-1, "EnumDevices"), enums + 1);
    sim::move(1, 1, 0, 0);  // the interval starts again at the rescan
    idle();
    EXPECT_EQ(sim::calls(-1, "EnumDevices"), enums + 1);
}

TEST_F(EventPump, ReturnsAtOnceWhenTerminatedAndReleasesEveryDeviceOnce) {
    ASSERT_EQ(init(3), 2);
    startPump();
    idle();
    terminateInput(state);
    joinPump();
    for (int m = 0; m < 3; ++m) {
        EXPECT_EQ(sim::calls(m, "Release"), 1) << "mouse " << m;
        EXPECT_EQ(sim::calls(m, "Unacquire"), 1) << "mouse " << m;
    }
    EXPECT_EQ(sim::liveEvents(), 0);
    terminateInput(state);
    EXPECT_EQ(sim::calls(0, "Release"), 1);
}

// terminate from inside a callback: the rest of the sample is not delivered, the pump leaves and
// is the one that releases.
TEST_F(EventPump, TerminateFromACallbackEndsThePumpWithoutDeadlock) {
    ASSERT_EQ(init(3), 2);
    std::atomic<int> delivered{0};
    sink.onEvent = [&] {
        ++delivered;
        terminateInput(state);
    };
    startPump();
    sim::setButtons(1, 7);  // three presses in one sample
    sim::setButtons(2, 1);
    joinPump();
    EXPECT_EQ(delivered, 1);
    for (int m = 0; m < 3; ++m) EXPECT_EQ(sim::calls(m, "Release"), 1) << "mouse " << m;
}

TEST_F(EventPump, TerminateWhilePollingFromAnotherThread) {
    ASSERT_EQ(init(6), 5);
    std::atomic<bool> terminating{false};
    std::thread terminator;
    sink.onEvent = [&] {
        if (!terminating.exchange(true)) terminator = std::thread([this] { terminateInput(state); });
    };
    startPump();
    for (int round = 0; round < 50 && !state.terminated; ++round) {
        for (int m = 1; m < 6; ++m) sim::move(m, 1, 1, 0);
    }
    joinPump();
    terminator.join();  // whichever of the two lets go last has released
    for (int m = 0; m < 6; ++m) EXPECT_EQ(sim::calls(m, "Release"), 1) << "mouse " << m;
}

TEST_F(EventPump, ASecondPumpDoesNotStart) {
    ASSERT_EQ(init(2), 1);
    startPump();
    idle();
    EXPECT_FALSE(enterPump(state));
    sim::move(1, 1, 0, 0);
    idle();
    EXPECT_EQ(sink.take().size(), 1u);
}

TEST_F(EventPump, DoesNotStartAfterTerminate) {
    ASSERT_EQ(init(2), 1);
    terminateInput(state);
    EXPECT_FALSE(enterPump(state));
    EXPECT_EQ(sim::calls(0, "Release"), 1);
}

// Settings from other threads while the pump delivers: every position the sink sees is either
// the running sum of the motion or follows a location that was set; nothing tears.
TEST_F(EventPump, SettingsFromOtherThreadsRunBesideThePump) {
    ASSERT_EQ(init(4), 3);
    startPump();
    std::atomic<bool> stop{false};
    // gainedFocus on mice that are still acquired: their cooperative level is refused.
    ::testing::internal::CaptureStdout();
    std::vector<std::thread> settings;
    for (int t = 0; t < 3; ++t) {
        settings.emplace_back([&, t] {
            for (int i = 0; !stop; ++i) {
                const int32_t v = (i * 13 + t) % 500;
                setLocation(state.model, t, v, v, v);
                setMotionConstraint(state.model, ConstraintBox{0, 1000, 0, 1000, 0, 1000});
                setClickCountTimeSpan(state.model, 100 + t);
                unsetMotionConstraint(state.model, t);
                gainedFocus(state);
                std::this_thread::yield();
            }
        });
    }
    for (int i = 0; i < 300; ++i) {
        for (int m = 1; m < 4; ++m) sim::move(m, 1, 1, 1);
        if (i % 10 == 0) sim::setButtons(1 + i % 3, i & 1);
    }
    idle();
    stop = true;
    for (auto& t : settings) t.join();
    ::testing::internal::GetCapturedStdout();
    for (const std::string& call : sink.take()) {
        int kind, buttons, x, y, z, clicks, mouse;
        ASSERT_EQ(std::sscanf(call.c_str(), "%d %d %d %d %d %d %d", &kind, &buttons, &x, &y, &z,
                              &clicks, &mouse), 7);
        EXPECT_TRUE(x == y && y == z) << call;
    }
}

}  // namespace
}  // namespace tarnix::testing
