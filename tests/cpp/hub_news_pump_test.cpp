// The pump over the hub, both as X Input 2 runs it (the Linux events, whose wait takes every mouse
// whose event is set) and as Raw Input does (a wait that answers one event, as Windows' does, and
// the hub asked which mice have news): a wake reads the mice with news and no other, the system
// mouse wakes nobody, and a press and a release that came in one batch are still two samples.
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "hub_fixture.h"
#include "input/device_setup.h"
#include "input/diagnostics.h"
#include "input/event_pump.h"
#include "input/lifetime.h"
#include "model/slot_table.h"
#include "model_fixture.h"
#include "platform/posix/posix_events.h"

namespace tarnix::testing {
namespace {

FakeShell::Shared* shared = nullptr;
DirectInput8 hubOps{};
std::mutex countsLock;
std::map<InputDevice*, int> readsOf;
int wakes = 0;
int waits = 0;  // entered; one more than wakes while the pump sleeps

HResult createOverPosix(ModuleHandle, uint32_t version, InputInterface** out) {
    return hub::createInterface(std::make_unique<FakeShell>(*shared), posixServices, version, out);
}

HResult countedRead(InputDevice* d, uint32_t size, void* state) {
    {
        std::lock_guard<std::mutex> lock(countsLock);
        ++readsOf[d];
    }
    return hubOps.getDeviceState(d, size, state);
}

HResult countedSample(InputDevice* d, MouseSample* sample) {
    {
        std::lock_guard<std::mutex> lock(countsLock);
        ++readsOf[d];
    }
    return hubOps.getDeviceSample(d, sample);
}

uint32_t countedWaitAny(uint32_t count, const EventHandle* events) {
    {
        std::lock_guard<std::mutex> lock(countsLock);
        ++waits;
    }
    const uint32_t r = posixServices.waitForAny(count, events);
    std::lock_guard<std::mutex> lock(countsLock);
    ++wakes;
    return r;
}

uint32_t countedWait(uint32_t count, const EventHandle* events, uint64_t* taken) {
    {
        std::lock_guard<std::mutex> lock(countsLock);
        ++waits;
    }
    const uint32_t r = posixServices.waitForSet(count, events, taken);
    std::lock_guard<std::mutex> lock(countsLock);
    ++wakes;
    return r;
}

// What the pump thread sends, for the test thread to wait on.
class WaitingSink final : public MouseEventSink {
public:
    void generateMouseEvent(int32_t kind, int32_t buttons, int32_t x, int32_t y, int32_t z, int32_t clickCount,
                            int32_t mouse) override {
        std::lock_guard<std::mutex> lock(m_);
        calls_.push_back({kind, buttons, x, y, z, clickCount, mouse});
        cv_.notify_all();
    }
    void addDevice() override {}
    void removeDevice() override {}

    std::vector<MouseEvent> take(size_t n) {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait_for(lock, std::chrono::seconds(30), [&] { return calls_.size() >= n; });
        std::vector<MouseEvent> out(calls_.begin(), calls_.begin() + std::min(n, calls_.size()));
        calls_.erase(calls_.begin(), calls_.begin() + out.size());
        return out;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<MouseEvent> calls_;
};

using Events = std::vector<MouseEvent>;

// The parameter: whether the platform's wait tells every event that is set.
class HubNewsPump : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        shared = &shell;
        shell.foreground = kFrame;
        for (hub::SourceId id : {10, 20, 30}) shell.mice.push_back(mouseInfo(id));
        {
            std::lock_guard<std::mutex> lock(countsLock);
            readsOf.clear();
            wakes = 0;
            waits = 0;
        }
        hubOps = hub::operations(createOverPosix);
        ops = hubOps;
        ops.getDeviceState = countedRead;
        ops.getDeviceSample = countedSample;  // the pump's read where the hub has it
        os = posixServices;
        if (GetParam()) {
            os.waitForSet = countedWait;
        } else {
            os.waitForSet = nullptr;
            os.waitForAny = countedWaitAny;
        }
        ASSERT_TRUE(loadInput(state, nullptr));
        state.boundWindow = kFrame;
        firstEnumeration(state);
        ASSERT_EQ(state.model.slotCount.load(), 4);
        pump = std::thread([this] {
            if (!enterPump(state)) return;
            runEventPump(state, sink);
            leavePump(state);
        });
    }
    void TearDown() override {
        terminateInput(state);
        if (pump.joinable()) pump.join();
    }

    void feed(std::initializer_list<Fed> reports) {
        hub::Hub::Batch b(*shell.hub);
        for (const Fed& f : reports) b.report(f.source, f.report);
    }
    int reads(int slot) {
        std::lock_guard<std::mutex> lock(countsLock);
        return readsOf[state.devices[slot]];
    }
    // The wakes so far, once the pump is done with the last of them and waits again.
    int wakesWhenAsleep() {
        for (int i = 0; i < 30000; ++i) {
            {
                std::lock_guard<std::mutex> lock(countsLock);
                if (waits == wakes + 1) return wakes;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ADD_FAILURE() << "the pump never waits again";
        return -1;
    }

    FakeShell::Shared shell;
    DirectInput8 ops{};
    PlatformServices os{};
    Platform platform{&ops, &os};
    InputState state{platform};
    WaitingSink sink;
    std::thread pump;
};

TEST_P(HubNewsPump, AWakeReadsTheMiceWithNewsAndNoOther) {
    feed({{20, motion(3, 0)}});
    EXPECT_EQ(sink.take(1), (Events{{MOUSE_MOVED, 0, 3, 0, 0, 0, 1}}));
    feed({{30, motion(0, 2)}, {20, motion(1, 0)}});
    const Events both = sink.take(2);
    EXPECT_EQ(both.size(), 2u);
    for (const MouseEvent& e : both) {
        EXPECT_TRUE(e == (MouseEvent{MOUSE_MOVED, 0, 4, 0, 0, 0, 1}) || e == (MouseEvent{MOUSE_MOVED, 0, 0, 2, 0, 0, 2}))
            << e;
    }
    // Mouse 10 had nothing to say and was never asked; the system mouse is never read.
    EXPECT_EQ(reads(1), 0);
    EXPECT_GE(reads(2), 2);
    EXPECT_GE(reads(3), 1);
    EXPECT_EQ(reads(0), 0);
}

TEST_P(HubNewsPump, APressAndAReleaseInOneBatchAreBothRead) {
    feed({{30, motion(5, 0)}, {30, press(1)}, {30, release(1)}, {30, motion(1, 0)}});
    EXPECT_EQ(sink.take(5), (Events{{MOUSE_MOVED, 0, 5, 0, 0, 0, 2},
                                    {MOUSE_PRESSED, PRIMARY_BUTTON, 5, 0, 0, 0, 2},
                                    {MOUSE_RELEASED, PRIMARY_BUTTON, 5, 0, 0, 0, 2},
                                    {MOUSE_CLICKED, PRIMARY_BUTTON, 5, 0, 0, 1, 2},
                                    {MOUSE_MOVED, 0, 6, 0, 0, 0, 2}}));
    EXPECT_EQ(reads(1), 0);
}

// Clicks queue a sample each; a wake reads them all, not one a wake, so that a pump that is woken
// less often than the clicks come falls no further behind.
TEST_P(HubNewsPump, TheSamplesABatchQueuedAreReadInOneWake) {
    feed({{20, motion(1, 0)}});
    ASSERT_EQ(sink.take(1).size(), 1u);
    const int before = wakesWhenAsleep();
    {
        hub::Hub::Batch b(*shell.hub);
        for (int i = 0; i < 12; ++i) {
            b.report(20, press(1));
            b.report(20, release(1));
        }
    }
    const Events clicks = sink.take(36);
    ASSERT_EQ(clicks.size(), 36u);
    EXPECT_EQ(clicks.back(), (MouseEvent{MOUSE_CLICKED, PRIMARY_BUTTON, 1, 0, 0, 12, 1}));
    EXPECT_EQ(wakesWhenAsleep(), before + 1);
}

// A report of a source that no slot reads changes only the system mouse, whose event the pump
// does not wait for: the mouse that comes after it costs the one wake that reads it.
TEST_P(HubNewsPump, TheSystemMouseWakesNobody) {
    feed({{20, motion(1, 0)}});
    ASSERT_EQ(sink.take(1).size(), 1u);
    const int before = wakesWhenAsleep();
    feed({{99, motion(7, 7)}});
    feed({{20, motion(1, 0)}});
    EXPECT_EQ(sink.take(1), (Events{{MOUSE_MOVED, 0, 2, 0, 0, 0, 1}}));
    EXPECT_EQ(wakesWhenAsleep(), before + 1);
}

// A setting reaches a mouse that rests at the next wake, whichever mouse brings it: the mouse at
// rest is read with the one that moved, and its reading puts it in its box.
TEST_P(HubNewsPump, ABoxOrALocationReachesAMouseAtRestAtTheNextWake) {
    struct Case {
        const char* name;
        void (*set)(MouseModel&);
        Events resting;  // what mouse 0, at rest at (50, 40), sends at the next wake
    } cases[] = {
        {"a box for all mice", [](MouseModel& m) { setMotionConstraint(m, ConstraintBox{0, 10, 0, 20, 0, 0}); },
         {{MOUSE_MOVED, 0, 10, 20, 0, 0, 0}}},
        {"a box for the mouse", [](MouseModel& m) { setMotionConstraint(m, 0, ConstraintBox{60, 70, -5, 5, 0, 0}); },
         {{MOUSE_MOVED, 0, 60, 5, 0, 0, 0}}},
        {"a location outside the mouse's box",
         [](MouseModel& m) {
             setMotionConstraint(m, 0, ConstraintBox{0, 100, 0, 100, 0, 0});
             setLocation(m, 0, 500, -3, 0);
         },
         {{MOUSE_MOVED, 0, 100, 0, 0, 0, 0}}},
        // As where every mouse is read: a position without a box sends nothing of its own.
        {"a location without a box", [](MouseModel& m) { setLocation(m, 0, 7, 8, 0); }, {}},
    };
    int32_t other = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsetMotionConstraint(state.model);
        setLocation(state.model, 0, 0, 0, 0);
        feed({{10, motion(50, 40)}});
        ASSERT_EQ(sink.take(1), (Events{{MOUSE_MOVED, 0, 50, 40, 0, 0, 0}}));
        wakesWhenAsleep();
        c.set(state.model);
        // Mouse 1 moves: its wake is the next one.
        feed({{20, motion(1, 0)}});
        ++other;
        Events wanted = c.resting;
        wanted.push_back({MOUSE_MOVED, 0, other, 0, 0, 0, 1});
        EXPECT_EQ(sink.take(wanted.size()), wanted);
        wakesWhenAsleep();
        unsetMotionConstraint(state.model);
        feed({{20, motion(0, 0)}, {30, motion(1, 1)}});
        const Events after = sink.take(1);
        EXPECT_EQ(after.size(), 1u);
        if (!after.empty()) EXPECT_EQ(after[0].mouse, 2) << "the setting reached mouse 0 once";
    }
}

// The lines that other threads leave for a hooked-in host are handed on while the pump runs, on
// its thread, whichever kind of wait it sleeps in.
class LineHook final : public DiagnosticHook {
public:
    void deliver(DiagnosticKind kind, const char* line) override {
        std::lock_guard<std::mutex> lock(m_);
        lines_.push_back((kind == DiagnosticKind::Failure ? "WARNING " : "DEBUG ") + std::string(line));
        onThread_.push_back(std::this_thread::get_id());
        cv_.notify_all();
    }
    bool await(const std::string& line, std::thread::id& thread) {
        std::unique_lock<std::mutex> lock(m_);
        const bool got = cv_.wait_for(lock, std::chrono::seconds(30), [&] {
            return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
        });
        if (got) thread = onThread_[std::find(lines_.begin(), lines_.end(), line) - lines_.begin()];
        return got;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::string> lines_;
    std::vector<std::thread::id> onThread_;
};

TEST_P(HubNewsPump, AWarningOfAnotherThreadReachesTheHookWhileThePumpWaits) {
    feed({{20, motion(1, 0)}});
    ASSERT_EQ(sink.take(1).size(), 1u);
    wakesWhenAsleep();
    LineHook hook;
    setDiagnosticHook(&hook);
    // Far more than the queue holds, each said while the pump sleeps.
    for (int i = 0; i < 100; ++i) {
        std::thread([i] { diag("The reader says %d\n", i); }).join();
        std::thread::id thread;
        const std::string line = "WARNING The reader says " + std::to_string(i) + "\n";
        if (!hook.await(line, thread)) {
            ADD_FAILURE() << "not handed on: " << line;
            break;
        }
        EXPECT_EQ(thread, pump.get_id());
    }
    setDiagnosticHook(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Waits, HubNewsPump, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "TheWaitTellsEverySetEvent" : "TheHubTellsTheNews";
});

}  // namespace
}  // namespace tarnix::testing
