#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "input/diagnostics.h"
#include "input_fixture.h"

namespace tarnix::testing {
namespace {

using Calls = std::vector<std::string>;

class Rescan : public InputFixture {
protected:
    // A poll that is due: motion of the given visible mouse after more than five seconds.
    void duePoll(int simMouse) {
        sim::advanceClock(rescanIntervalMs + 1);
        sim::move(simMouse, 1, 0, 0);
        idle();
    }
    std::string hwndLine() const { return "hwnd is " + std::to_string(int(kWindow)) + "\n"; }
};

TEST_F(Rescan, AMousePluggedInIsAnnouncedOnceAndEveryPositionStartsAgain) {
    ASSERT_EQ(init(2), 1);
    startPump();
    sim::move(1, 10, 10, 0);
    idle();
    sink.take();
    sim::plugIn();
    ::testing::internal::CaptureStdout();
    duePoll(1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), hwndLine() + hwndLine());
    EXPECT_EQ(sink.take(), (Calls{event(MOUSE_MOVED, 0, 11, 10, 0, 0, 0), "addDevice"}));
    EXPECT_EQ(slotCount(), 3);
    sim::move(1, 1, 0, 0);
    idle();
    EXPECT_EQ(sink.take(), Calls{event(MOUSE_MOVED, 0, 1, 0, 0, 0, 0)});
    // The replaced devices and events are gone; slot 0 kept its own.
    EXPECT_EQ(sim::calls(0, "Release"), 0);
    EXPECT_EQ(sim::calls(1, "Release"), 1);
    EXPECT_EQ(sim::liveDevices(), 3);
    EXPECT_EQ(sim::liveEvents(), 3);
}

TEST_F(Rescan, TwoMiceUnpluggedAtOnceAreTwoRemovals) {
    ASSERT_EQ(init(4), 3);
    startPump();
    sim::unplug(2);
    sim::unplug(3);
    ::testing::internal::CaptureStdout();
    duePoll(1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), hwndLine());
    EXPECT_EQ(sink.take(), (Calls{event(MOUSE_MOVED, 0, 1, 0, 0, 0, 0), "removeDevice", "removeDevice"}));
    EXPECT_EQ(slotCount(), 2);
    EXPECT_EQ(sim::calls(-1, "EnumDevices"), 3);  // init, count, one rebuild
}

TEST_F(Rescan, AllMiceUnpluggedRemoveEverySlotAndNoRescanFollows) {
    ASSERT_EQ(init(3), 2);
    startPump();
    sim::advanceClock(rescanIntervalMs + 1);
    for (int m = 0; m < 3; ++m) sim::unplug(m);
    // The failed read of an unplugged mouse still ends a poll, which runs the rescan.
    state.os.setEvent(state.events[1]);
    idle();
    EXPECT_EQ(sink.take(), (Calls{"removeDevice", "removeDevice", "removeDevice"}));
    EXPECT_EQ(slotCount(), 0);
    const int enums = sim::calls(-1, "EnumDevices");
    sim::advanceClock(10 * rescanIntervalMs);
    sim::plugIn();
    sim::move(3, 1, 1, 0);
    idle();
    EXPECT_EQ(sim::calls(-1, "EnumDevices"), enums);
    EXPECT_EQ(sim::calls(3, "CreateDevice"), 0);
}

TEST_F(Rescan, AMouseThatAlwaysFailsSetupIsRebuiltEachTimeWithoutCallbackOrLeak) {
    ASSERT_EQ(init(2), 1);
    startPump();
    const int bad = sim::plugIn();
    sim::fail(bad, "SetDataFormat", kEFail, -1);
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 20; ++i) duePoll(1);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(slotCount(), 2);
    EXPECT_EQ(sim::calls(bad, "CreateDevice"), 20);
    EXPECT_EQ(sim::calls(bad, "Release"), 20);
    EXPECT_EQ(sim::calls(1, "CreateDevice"), 21);
    EXPECT_EQ(sim::calls(1, "Release"), 20);
    EXPECT_EQ(sim::liveDevices(), 2);
    EXPECT_EQ(sim::liveEvents(), 2);
    for (const std::string& call : sink.take()) {
        EXPECT_NE(call, "addDevice");
        EXPECT_NE(call, "removeDevice");
    }
    EXPECT_NE(out.find("Failed to set data format\n"), std::string::npos);
}

TEST_F(Rescan, AnUnchangedCountChangesNothing) {
    ASSERT_EQ(init(3), 2);
    startPump();
    sim::unplug(2);
    sim::plugIn();  // one swapped for another
    duePoll(1);
    EXPECT_EQ(sink.take(), Calls{event(MOUSE_MOVED, 0, 1, 0, 0, 0, 0)});
    EXPECT_EQ(sim::calls(1, "CreateDevice"), 1);
}

// A rescan that runs while the window is behind another (here at the wake of the focus loss, when
// it is due) sets up every mouse, none acquired, and announces the change; the focus regain brings
// every remaining mouse back.
struct BackgroundCase {
    const char* name;
    bool unplug;  // else plug one in
    int32_t slotCount;
    Calls announced;
    std::vector<int> movers;  // sim mice of Java mice 0, 1, ... afterwards
};

const BackgroundCase kBackgroundCases[] = {
    {"one of three Java mice unplugged", true, 3, {"removeDevice"}, {1, 3}},
    {"a fourth plugged in", false, 5, {"addDevice"}, {1, 2, 3, 4}},
};

class RescanBehind : public Rescan, public ::testing::WithParamInterface<BackgroundCase> {};

TEST_P(RescanBehind, HotPlugBehindAnotherWindowLosesNoMouse) {
    const BackgroundCase& c = GetParam();
    ASSERT_EQ(init(4), 3);
    startPump();
    if (c.unplug) {
        sim::unplug(2);
    } else {
        sim::plugIn();
    }
    sim::advanceClock(rescanIntervalMs + 1);
    ::testing::internal::CaptureStdout();
    sim::setForeground(false);
    idle();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("Could not acquire mouse"), std::string::npos) << c.name;
    EXPECT_EQ(sink.take(), c.announced) << c.name;
    EXPECT_EQ(slotCount(), c.slotCount) << c.name;
    sim::setForeground(true);
    gainedFocus(state);
    Calls expected;
    for (size_t m = 0; m < c.movers.size(); ++m) {
        sim::move(c.movers[m], 0, 2, 0);
        idle();
        expected.push_back(event(MOUSE_MOVED, 0, 0, 2, 0, 0, static_cast<int32_t>(m)));
    }
    EXPECT_EQ(sink.take(), expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, RescanBehind, ::testing::ValuesIn(kBackgroundCases),
                         [](const ::testing::TestParamInfo<BackgroundCase>& info) {
                             return "case" + std::to_string(info.index);
                         });

// A host that follows mice by identity: whoever stays attached through a rebuild keeps position,
// box and held buttons, wherever the new enumeration puts it, and a swap of one mouse for another
// is a change too.
TEST_F(Rescan, KeptMiceGoOnWhereTheyWereThroughARebuild) {
    state.keepMice = true;
    ASSERT_EQ(init(4), 3);  // simulated mice 1, 2, 3 are Java mice 0, 1, 2
    startPump();
    sim::move(1, 5, 0, 0);
    sim::move(3, 0, 7, 0);
    idle();
    setMotionConstraint(state.model, 2, ConstraintBox{-10, 10, -10, 10, 0, 0});
    sim::setButtons(3, 1);
    idle();
    sink.take();
    sim::unplug(2);
    ::testing::internal::CaptureStdout();
    duePoll(1);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(sink.take(), (Calls{event(MOUSE_MOVED, 0, 6, 0, 0, 0, 0), "removeDevice", "devicesChanged"}));
    sim::move(3, 0, 20, 0);
    idle();
    sim::setButtons(3, 0);
    idle();
    EXPECT_EQ(sink.take(), (Calls{event(MOUSE_DRAGGED, PRIMARY_BUTTON, 0, 10, 0, 0, 1),
                                  event(MOUSE_RELEASED, PRIMARY_BUTTON, 0, 10, 0, 0, 1)}))
        << "Java mouse 1 now: still held, still in its box, no second press";

    const int swapped = sim::plugIn();
    sim::unplug(3);
    ::testing::internal::CaptureStdout();
    duePoll(1);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(sink.take(), (Calls{event(MOUSE_MOVED, 0, 7, 0, 0, 0, 0), "devicesChanged"}))
        << "the same count, another mouse";
    sim::move(swapped, 1, 1, 0);
    idle();
    EXPECT_EQ(sink.take(), Calls{event(MOUSE_MOVED, 0, 1, 1, 0, 0, 1)}) << "the new mouse starts at 0";
    duePoll(1);
    EXPECT_EQ(sink.take(), Calls{event(MOUSE_MOVED, 0, 8, 0, 0, 0, 0)}) << "nothing changed: no rebuild";
}

// With more mice attached than the tables hold, the count that can be configured is what counts:
// the slots are not rebuilt at every rescan.
TEST_F(Rescan, MiceBeyondTheTablesAreNoChange) {
    ASSERT_EQ(init(30), kMaxSlots - 1);
    startPump();
    duePoll(1);
    EXPECT_EQ(sim::calls(1, "CreateDevice"), 1);
    EXPECT_EQ(slotCount(), kMaxSlots);
}

// The mice that the table has no room for are never read: a host that hears the library's
// lines (the Java API's logger) is told once which they are, and again when they change; a host
// written to the contract hears nothing of it.
TEST_F(Rescan, TheMiceLeftOutPastTheTableAreSaidOnce) {
    struct Lines final : DiagnosticHook {
        std::vector<std::string> lines;
        void deliver(DiagnosticKind, const char* line) override { lines.push_back(line); }
    } hook;
    setDiagnosticHook(&hook);
    state.keepMice = true;
    ASSERT_EQ(init(30), kMaxSlots - 1);
    startPump();
    idle();
    drainDiagnostics();
    EXPECT_EQ(hook.lines, (std::vector<std::string>{
                              "5 mice are not read, past the 24 the table holds: Simulated mouse 25, Simulated mouse "
                              "26, Simulated mouse 27, Simulated mouse 28, Simulated mouse 29\n"}));
    hook.lines.clear();
    duePoll(1);
    drainDiagnostics();
    EXPECT_EQ(hook.lines, std::vector<std::string>{}) << "the same mice: said already";
    sim::unplug(3);
    duePoll(1);
    drainDiagnostics();
    hook.lines.erase(std::remove_if(hook.lines.begin(), hook.lines.end(),
                                    [](const std::string& l) { return l.rfind("hwnd is ", 0) == 0; }),
                     hook.lines.end());
    EXPECT_EQ(hook.lines, (std::vector<std::string>{
                              "4 mice are not read, past the 24 the table holds: Simulated mouse 26, Simulated mouse "
                              "27, Simulated mouse 28, Simulated mouse 29\n"}));
    setDiagnosticHook(nullptr);
}

// As a real window's focus goes: away, which unacquires every mouse, and back.
TEST_F(Rescan, GainedFocusBindsAndAcquiresEverySlotFromSlot0) {
    ASSERT_EQ(init(3), 2);
    for (int m = 0; m < 3; ++m) {
        EXPECT_EQ(sim::calls(m, "SetCooperativeLevel"), 1);
        EXPECT_EQ(sim::calls(m, "Acquire"), 1);
    }
    sim::setForeground(false);
    sim::setForeground(true);
    sim::fail(1, "SetCooperativeLevel", di::kNotInitialized, 1);
    ::testing::internal::CaptureStdout();
    gainedFocus(state);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Not initialized error when setting cooperative level\n");
    MouseState s{};
    for (int m = 0; m < 3; ++m) {
        EXPECT_EQ(sim::calls(m, "SetCooperativeLevel"), 2) << "mouse " << m;
        EXPECT_EQ(sim::calls(m, "Acquire"), 2) << "mouse " << m;
        EXPECT_EQ(sim::window(m), int64_t{kWindow});
        EXPECT_EQ(state.di.getDeviceState(state.devices[m], kMouseStateSize, &s), di::kOk) << "mouse " << m;
    }
}

// Without the focus going away first the mice are still acquired, and DirectInput refuses a new
// cooperative level for an acquired device; the Acquire that follows changes nothing.
TEST_F(Rescan, GainedFocusWhileStillAcquiredReportsEveryMouse) {
    ASSERT_EQ(init(3), 2);
    ::testing::internal::CaptureStdout();
    gainedFocus(state);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Error when setting cooperative level\n"
              "Error when setting cooperative level\n"
              "Error when setting cooperative level\n");
    for (int m = 0; m < 3; ++m) EXPECT_EQ(sim::calls(m, "Acquire"), 2) << "mouse " << m;
}

TEST_F(Rescan, GainedFocusBeforeInitAndAfterTerminateDoesNothing) {
    sim::plugIn();
    gainedFocus(state);
    EXPECT_EQ(sim::calls(0, "SetCooperativeLevel"), 0);
    state.boundWindow = kWindow;
    firstEnumeration(state);
    terminateInput(state);
    gainedFocus(state);
    EXPECT_EQ(sim::calls(0, "SetCooperativeLevel"), 1);
}

// Mice come and go while others move and other threads call gainedFocus and settings: no crash,
// no device used after its release (the simulation aborts on that), every callback on the pump
// thread, nothing leaked at the end.
TEST_F(Rescan, SurvivesHotPlugBesideFocusAndSettings) {
    ASSERT_EQ(init(4), 3);
    std::atomic<int> offThread{0};
    std::thread::id pumpThread;
    std::atomic<bool> known{false};
    sink.onEvent = [&] {
        if (!known.exchange(true)) pumpThread = std::this_thread::get_id();
        if (std::this_thread::get_id() != pumpThread) ++offThread;
    };
    startPump();
    std::atomic<bool> stop{false};
    std::thread focus([&] {
        while (!stop) {
            sim::setForeground(false);
            sim::setForeground(true);
            gainedFocus(state);
            setMotionConstraint(state.model, ConstraintBox{-50, 50, -50, 50, 0, 0});
            unsetMotionConstraint(state.model);
            std::this_thread::yield();
        }
    });
    std::vector<int> plugged{0, 1, 2, 3};
    ::testing::internal::CaptureStdout();
    for (int round = 0; round < 40; ++round) {
        if (round % 3 == 0) {
            plugged.push_back(sim::plugIn());
        } else if (plugged.size() > 2) {
            sim::unplug(plugged[1 + round % (plugged.size() - 1)]);
            plugged.erase(plugged.begin() + 1 + round % (plugged.size() - 1));
        }
        sim::advanceClock(rescanIntervalMs + 1);
        for (int m : plugged) {
            sim::move(m, 1, -1, 0);
            sim::setButtons(m, round & 1);
        }
        idle();
    }
    stop = true;
    focus.join();
    ::testing::internal::GetCapturedStdout();
    terminateInput(state);
    joinPump();
    EXPECT_EQ(offThread, 0);
    EXPECT_EQ(sim::liveDevices(), 0);
    EXPECT_EQ(sim::liveEvents(), 0);
}

}  // namespace
}  // namespace tarnix::testing
