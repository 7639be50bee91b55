// The device layer over the hub, as over DirectInput: the same setup, poll, re-acquisition, rescan
// and focus regain turn a hub's reports into the library's events.
#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <thread>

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

    // Wakes as the real pump does: only for a set event, which the wait clears, the mice's in
    // slot order before the library's own wake event; a wake by slot 0 reads nothing.
    void runWakes() {
        for (int round = 0; round < 1000; ++round) {
            const int32_t count = state.model.slotCount;
            uint32_t r = kWaitFailed;
            for (int32_t i = 0; i < count && r == kWaitFailed; ++i) {
                if (state.events[i] != nullptr && counted(state.events[i]).set.exchange(false)) r = i;
            }
            if (r == kWaitFailed && state.wakeEvent != nullptr && counted(state.wakeEvent).set.exchange(false)) {
                r = static_cast<uint32_t>(count);
            }
            if (r == kWaitFailed) return;
            pumpWake(state, sink, r, count);
        }
        ADD_FAILURE() << "the pump never came to rest";
    }

    void unplug(hub::SourceId id) {
        {
            std::lock_guard<std::mutex> lock(shell.m);
            auto& mice = shell.mice;
            mice.erase(std::remove_if(mice.begin(), mice.end(),
                                      [id](const hub::SourceInfo& m) { return m.id == id; }),
                       mice.end());
        }
        hub::Hub::Batch(*shell.hub).removed(id);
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

TEST_F(HubPipeline, SetupWithTheWindowBehindAnotherCountsEveryMouseForTheRegain) {
    attach({10, 20});
    shell.foreground = 0x999;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(init(), 2);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(shell.hub->hold().anyAcquired);
    feed({{10, motion(1, 0)}, {20, motion(0, 1)}});
    EXPECT_EQ(poll(), Events{});
    shell.foreground = kFrame;
    gainedFocus(state);
    feed({{10, motion(1, 0)}, {20, motion(0, 1)}});
    EXPECT_EQ(poll(), (Events{{MOUSE_MOVED, 0, 1, 0, 0, 0, 0}, {MOUSE_MOVED, 0, 0, 1, 0, 0, 1}}));
}

// Mice plugged in or out while the window is behind another: every mouse left is set up (none can
// be acquired then), counted and announced, and the focus regain brings every one back.
struct BackgroundCase {
    const char* name;
    std::vector<hub::SourceId> before;
    hub::SourceId unplugged;  // 0: none
    hub::SourceId pluggedIn;  // 0: none
    std::vector<hub::SourceId> after;  // the sources of Java mice 0, 1, ... after it
    int added;
    int removed;
};

const BackgroundCase kBackgroundCases[] = {
    {"one of three unplugged", {10, 20, 30}, 20, 0, {10, 30}, 0, 1},
    {"one plugged in beside two", {10, 20}, 0, 40, {10, 20, 40}, 1, 0},
    {"the first mouse beside the system mouse", {}, 0, 10, {10}, 1, 0},
};

class HubBackground : public HubPipeline, public ::testing::WithParamInterface<BackgroundCase> {};

TEST_P(HubBackground, HotPlugBehindAnotherWindowLosesNoMouse) {
    {
        const BackgroundCase& c = GetParam();
        SCOPED_TRACE(c.name);
        for (hub::SourceId id : c.before) attach({id});
        ASSERT_EQ(init(), static_cast<int32_t>(c.before.size()));
        shell.foreground = 0x999;
        { hub::Hub::Batch(*shell.hub).foregroundLost(); }
        runWakes();
        std::vector<int> setsBefore;
        for (int slot = 1; slot < state.model.slotCount; ++slot) setsBefore.push_back(counted(state.events[slot]).sets);
        ::testing::internal::CaptureStdout();
        if (c.unplugged != 0) unplug(c.unplugged);
        if (c.pluggedIn != 0) attach({c.pluggedIn});
        for (int slot = 1; slot < static_cast<int>(setsBefore.size()) + 1; ++slot) {
            EXPECT_EQ(counted(state.events[slot]).sets, setsBefore[slot - 1])
                << "a device that is not acquired is signalled by nothing, slot " << slot;
        }
        shell.hub->devicesChanged();  // the shell's notice
        runWakes();
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("Could not acquire mouse"), std::string::npos) << out;
        EXPECT_EQ(sink.added, c.added);
        EXPECT_EQ(sink.removed, c.removed);
        EXPECT_EQ(state.model.slotCount, static_cast<int32_t>(c.after.size()) + 1);
        shell.foreground = kFrame;
        gainedFocus(state);
        sink.events.clear();
        for (hub::SourceId id : c.after) feed({{id, motion(1, 0)}});
        runWakes();
        Events expected;
        for (int32_t m = 0; m < static_cast<int32_t>(c.after.size()); ++m) {
            expected.push_back({MOUSE_MOVED, 0, 1, 0, 0, 0, m});
        }
        EXPECT_EQ(sink.events, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HubBackground, ::testing::ValuesIn(kBackgroundCases),
                         [](const ::testing::TestParamInfo<BackgroundCase>& info) {
                             return "case" + std::to_string(info.index);
                         });

// A notice makes the next wake rescan, due or not, also when no mouse moves; without one the
// interval rules as before.
TEST_F(HubPipeline, ANoticeOfChangedDevicesRescansAtOnceWithoutMotion) {
    attach({10, 20});
    ASSERT_EQ(init(), 2);
    attach({30});
    runWakes();
    EXPECT_EQ(sink.added, 0) << "no notice, no motion: nothing yet";
    ::testing::internal::CaptureStdout();
    shell.hub->devicesChanged();
    runWakes();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "hwnd is 256\nhwnd is 256\nhwnd is 256\n");
    EXPECT_EQ(sink.added, 1);
    EXPECT_EQ(state.model.slotCount, 4);
    EXPECT_FALSE(state.devicesChanged.load());
    shell.hub->devicesChanged();  // a notice that changes nothing costs one count
    runWakes();
    EXPECT_EQ(sink.added, 1);
    EXPECT_EQ(sink.removed, 0);
}

// A listener that takes its time over every event, on the pump's thread, and counts what came.
class SlowListener final : public MouseEventSink {
public:
    explicit SlowListener(std::chrono::microseconds perEvent) : perEvent_(perEvent) {}

    void generateMouseEvent(int32_t kind, int32_t buttons, int32_t, int32_t, int32_t, int32_t,
                            int32_t mouse) override {
        if (perEvent_.count() > 0) std::this_thread::sleep_for(perEvent_);
        std::lock_guard<std::mutex> lock(m_);
        if (kind == MOUSE_PRESSED || kind == MOUSE_RELEASED) {
            const bool press = kind == MOUSE_PRESSED;
            // A press after a press, or a release after a release, of one button: a change lost.
            if (press == down_[mouse & 1]) ++outOfOrder_;
            down_[mouse & 1] = press;
            (press ? presses_ : releases_)[mouse & 1]++;
            (void)buttons;
        }
        changed_.notify_all();
    }
    void addDevice() override {}
    void removeDevice() override {}

    // Waits until the mice have had this many releases, or a long while at most: a pump that
    // loses one never gets there, and the counts then say what came.
    void awaitReleases(int mouse0, int mouse1) {
        std::unique_lock<std::mutex> lock(m_);
        changed_.wait_for(lock, std::chrono::seconds(60), [&] {
            return releases_[0] >= mouse0 && releases_[1] >= mouse1;
        });
    }
    std::array<int, 2> presses() {
        std::lock_guard<std::mutex> lock(m_);
        return presses_;
    }
    std::array<int, 2> releases() {
        std::lock_guard<std::mutex> lock(m_);
        return releases_;
    }
    int outOfOrder() {
        std::lock_guard<std::mutex> lock(m_);
        return outOfOrder_;
    }

private:
    const std::chrono::microseconds perEvent_;
    std::mutex m_;
    std::condition_variable changed_;
    std::array<int, 2> presses_{};
    std::array<int, 2> releases_{};
    std::array<bool, 2> down_{};
    int outOfOrder_ = 0;
};

// The library's own pump on a thread of its own, over events that wake it only when set, fed
// by a reader thread as the shell's: what a Java program with a slow listener gets.
class HubPump : public HubFixture {
protected:
    void SetUp() override {
        current = &shell;
        services = &waitingServices();
        shell.foreground = kFrame;
        countingClock = 0;
        ops = hub::operations(create);
        ASSERT_TRUE(loadInput(state, nullptr));
        attach({10, 20});
        state.boundWindow = kFrame;
        firstEnumeration(state);
        ASSERT_EQ(state.model.slotCount, 3);
    }
    void TearDown() override {
        terminateInput(state);
        if (pump.joinable()) pump.join();
        services = &countingServices();
    }

    // Starts the pump with a listener that takes perEvent over each event.
    SlowListener& startPump(std::chrono::microseconds perEvent) {
        listener = std::make_unique<SlowListener>(perEvent);
        pump = std::thread([this] {
            if (!enterPump(state)) return;
            runEventPump(state, *listener);
            leavePump(state);
        });
        return *listener;
    }

    DirectInput8 ops{};
    Platform platform{&ops, &waitingServices()};
    InputState state{platform};
    std::unique_ptr<SlowListener> listener;
    std::thread pump;
};

// Clicks at a steady rate, each a batch for the press and one for the release, to a listener
// three times slower than they come: the backlog grows, and every click still arrives.
TEST_F(HubPump, ASlowListenerGetsEveryClickOfAHumanRate) {
    SlowListener& listener = startPump(std::chrono::milliseconds(6));
    constexpr int kClicks = 40;
    for (int i = 0; i < kClicks; ++i) {
        { hub::Hub::Batch(*shell.hub).report(10, press(1)); }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        {
            hub::Hub::Batch b(*shell.hub);
            b.report(10, release(1));
            b.report(20, motion(1, 0));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    listener.awaitReleases(kClicks, 0);
    EXPECT_EQ(listener.presses(), (std::array<int, 2>{kClicks, 0}));
    EXPECT_EQ(listener.releases(), (std::array<int, 2>{kClicks, 0}));
    EXPECT_EQ(listener.outOfOrder(), 0);
}

// A thousand clicks of each of two mice in one batch of the input system.
TEST_F(HubPump, AThousandClicksInOneBatchAllArrive) {
    SlowListener& listener = startPump(std::chrono::microseconds(20));
    constexpr int kClicks = 1000;
    {
        hub::Hub::Batch b(*shell.hub);
        for (int i = 0; i < kClicks; ++i) {
            b.report(10, press(1));
            b.report(20, press(2));
            b.report(10, release(1));
            b.report(20, motion(1, 1));
            b.report(20, release(2));
        }
    }
    listener.awaitReleases(kClicks, kClicks);
    EXPECT_EQ(listener.presses(), (std::array<int, 2>{kClicks, kClicks}));
    EXPECT_EQ(listener.releases(), (std::array<int, 2>{kClicks, kClicks}));
    EXPECT_EQ(listener.outOfOrder(), 0);
}

// More clicks than a device keeps: the reader waits for the pump and nothing is lost.
TEST_F(HubPump, PastTheBoundTheReaderWaitsForThePumpAndNothingIsLost) {
    SlowListener& listener = startPump(std::chrono::microseconds(0));
    const int clicks = static_cast<int>(hub::kMaxQueuedSamples);  // twice the bound in samples
    std::thread reader([&] {
        for (int i = 0; i < clicks; i += 100) {
            hub::Hub::Batch b(*shell.hub);
            for (int k = i; k < i + 100 && k < clicks; ++k) {
                b.report(10, press(1));
                b.report(10, release(1));
            }
        }
    });
    reader.join();
    listener.awaitReleases(clicks, 0);
    EXPECT_EQ(listener.presses(), (std::array<int, 2>{clicks, 0}));
    EXPECT_EQ(listener.outOfOrder(), 0);
}

}  // namespace
}  // namespace tarnix::testing
