#include <gtest/gtest.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/posix_events.h"

namespace tarnix::testing {
namespace {

const PlatformServices& os = posixServices;

class PosixEvents : public ::testing::Test {
protected:
    void SetUp() override {
        for (EventHandle& e : events) {
            e = os.createEvent(EventPurpose::Notification);
            ASSERT_NE(e, nullptr);
        }
    }
    void TearDown() override {
        for (EventHandle e : events) os.closeEvent(e);
    }
    uint32_t wait() { return os.waitForAny(3, events); }

    EventHandle events[3] = {};
};

// Which events are set before a wait, and the indices that successive waits answer: the lowest
// set index wins and only that event is reset.
struct SetCase {
    const char* name;
    std::vector<int> set;
    std::vector<int> reset;
    std::vector<uint32_t> answers;
};

TEST_F(PosixEvents, AWaitTakesTheLowestSetEventAndResetsOnlyThat) {
    const SetCase cases[] = {
        {"one", {1}, {}, {1}},
        {"all, lowest first", {2, 0, 1}, {}, {0, 1, 2}},
        {"set twice is set once", {2, 2, 0}, {}, {0, 2}},
        {"a reset one is not taken", {0, 2}, {0}, {2}},
    };
    for (const SetCase& c : cases) {
        for (int i : c.set) os.setEvent(events[i]);
        for (int i : c.reset) os.resetEvent(events[i]);
        for (uint32_t want : c.answers) EXPECT_EQ(wait(), want) << c.name;
        // Nothing is left set: the wake event answers next.
        os.setEvent(events[2]);
        EXPECT_EQ(wait(), 2u) << c.name;
    }
}

TEST_F(PosixEvents, AnEmptyEntryIsNeverTaken) {
    EventHandle withGap[2] = {nullptr, events[1]};
    os.setEvent(events[1]);
    EXPECT_EQ(os.waitForAny(2, withGap), 1u);
}

TEST_F(PosixEvents, AWaitSleepsUntilAnotherThreadSetsAnEvent) {
    std::atomic<uint32_t> answer{kWaitFailed};
    std::thread waiter([&] { answer = wait(); });
    os.setEvent(events[1]);
    waiter.join();
    EXPECT_EQ(answer.load(), 1u);
}

// Sets and resets from other threads while a pump waits: the last set of each thread is seen.
TEST_F(PosixEvents, SettersOnManyThreadsWakeOneWaiter) {
    constexpr int kSets = 2000;
    std::atomic<int> running{2};
    std::vector<std::thread> setters;
    for (int t = 0; t < 2; ++t) {
        setters.emplace_back([&, t] {
            for (int i = 0; i < kSets; ++i) {
                os.setEvent(events[t]);
                if (i % 7 == 0) os.resetEvent(events[t]);
            }
            os.setEvent(events[t]);
            if (running.fetch_sub(1) == 1) os.setEvent(events[2]);
        });
    }
    int wakes[3] = {};
    for (;;) {
        const uint32_t r = wait();
        ASSERT_LT(r, 3u);
        ++wakes[r];
        if (r == 2) break;
    }
    for (std::thread& t : setters) t.join();
    // Each setter's last set comes before the end is signalled, and a lower index is taken
    // first: neither is lost.
    for (int t = 0; t < 2; ++t) EXPECT_GE(wakes[t], 1) << "setter " << t;
}

// waitForSet: every set event at once, each reset, the lowest answered; a reset one, an empty
// entry and one set twice are as for waitForAny.
struct TakeCase {
    const char* name;
    std::vector<int> set;
    std::vector<int> reset;
    uint32_t answer;
    uint64_t taken;
};

TEST_F(PosixEvents, AWaitForTheSetTakesEverySetEventAtOnce) {
    const TakeCase cases[] = {
        {"one", {1}, {}, 1, 0b010},
        {"all", {2, 0, 1}, {}, 0, 0b111},
        {"set twice is set once", {2, 2}, {}, 2, 0b100},
        {"a reset one is not taken", {0, 2}, {0}, 2, 0b100},
    };
    for (const TakeCase& c : cases) {
        for (int i : c.set) os.setEvent(events[i]);
        for (int i : c.reset) os.resetEvent(events[i]);
        uint64_t taken = 0;
        EXPECT_EQ(os.waitForSet(3, events, &taken), c.answer) << c.name;
        EXPECT_EQ(taken, c.taken) << c.name;
        // Every one taken was reset: only the next one set answers.
        os.setEvent(events[1]);
        EXPECT_EQ(os.waitForSet(3, events, &taken), 1u) << c.name;
        EXPECT_EQ(taken, 0b010u) << c.name;
    }
    EventHandle withGap[2] = {nullptr, events[1]};
    os.setEvent(events[1]);
    uint64_t taken = 0;
    EXPECT_EQ(os.waitForSet(2, withGap, &taken), 1u);
    EXPECT_EQ(taken, 0b10u);
}

TEST_F(PosixEvents, AWaitForTheSetSleepsUntilAnotherThreadSetsAnEvent) {
    std::atomic<uint64_t> taken{0};
    std::thread waiter([&] {
        uint64_t t = 0;
        os.waitForSet(3, events, &t);
        taken = t;
    });
    os.setEvent(events[2]);
    waiter.join();
    EXPECT_EQ(taken.load(), 0b100u);
}

TEST_F(PosixEvents, AWaitForTheSetRefusesMoreEventsThanItsBits) {
    std::vector<EventHandle> many(65, events[0]);
    os.setEvent(events[0]);
    uint64_t taken = 0;
    EXPECT_EQ(os.waitForSet(65, many.data(), &taken), kWaitFailed);
    EXPECT_EQ(os.waitForSet(3, events, nullptr), kWaitFailed);
    // Nothing was taken by the refusals.
    EXPECT_EQ(os.waitForSet(3, events, &taken), 0u);
}

// A source whose file is an eventfd that the test writes, and whose drain sets an event, as the
// X Input 2 shell's drain hands a batch to the hub.
class TestSource final : public PumpSource {
public:
    TestSource() : fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~TestSource() { close(fd); }
    int files(int* fds, int max) override {
        if (max < 1) return 0;
        fds[0] = fd;
        return 1;
    }
    void drain(unsigned ready) override {
        readyFiles = ready;
        uint64_t n = 0;
        [[maybe_unused]] ssize_t r = read(fd, &n, sizeof n);
        drainedOn = std::this_thread::get_id();
        drains.fetch_add(1);
        if (sets != nullptr) os.setEvent(sets);
    }
    void covered(bool byPump) override { coveredNow = byPump; }
    void waiting(bool inWait) override { waitingNow = inWait; }
    void input() {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t r = write(fd, &one, sizeof one);
    }

    int fd;
    EventHandle sets = nullptr;
    std::atomic<int> drains{0};
    std::atomic<bool> coveredNow{false};
    std::atomic<bool> waitingNow{false};
    std::atomic<unsigned> readyFiles{0};
    std::thread::id drainedOn;
};

// Sets the event once a pump's wait has begun, as it tells its sources: the set wakes a wait
// that sleeps, not one that is still to come.
std::thread setOnceWaiting(const TestSource& source, EventHandle event) {
    return std::thread([&source, event] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!source.waitingNow.load() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        os.setEvent(event);
    });
}

TEST_F(PosixEvents, APumpDrainsItsSourcesInItsOwnWait) {
    TestSource source;
    source.sets = events[1];
    addPumpSource(source);
    EXPECT_FALSE(source.coveredNow.load());
    os.pumpRunning(true);
    EXPECT_TRUE(source.coveredNow.load());

    std::atomic<uint64_t> taken{0};
    std::atomic<uint32_t> answer{kWaitFailed};
    std::thread::id waiterId;
    std::thread waiter([&] {
        uint64_t t = 0;
        answer = os.waitForSet(3, events, &t);
        taken = t;
    });
    waiterId = waiter.get_id();
    source.input();
    waiter.join();
    // The drain ran on the waiting thread and the event it set was answered in the same wait.
    EXPECT_EQ(answer.load(), 1u);
    EXPECT_EQ(taken.load(), 0b010u);
    EXPECT_EQ(source.drains.load(), 1);
    EXPECT_EQ(source.drainedOn, waiterId);

    // A set from another thread still wakes a wait that sleeps in poll.
    std::thread setter = setOnceWaiting(source, events[2]);
    uint64_t t = 0;
    EXPECT_EQ(os.waitForSet(3, events, &t), 2u);
    setter.join();

    os.pumpRunning(false);
    EXPECT_FALSE(source.coveredNow.load());
    // With no pump running the source is not drained: the wait sleeps on the condition.
    source.input();
    os.setEvent(events[0]);
    EXPECT_EQ(os.waitForSet(3, events, &t), 0u);
    EXPECT_EQ(source.drains.load(), 1);
    removePumpSource(source);
}

// A source is told which of its files poll found readable, so that it reads no file for nothing;
// and that the pump waits while it waits, and no longer once the wait has answered.
class TwoFileSource final : public PumpSource {
public:
    int files(int* fds, int max) override {
        if (max < 2) return 0;
        fds[0] = quiet;
        fds[1] = busy;
        return 2;
    }
    void drain(unsigned ready) override {
        readyFiles = ready;
        waitingAtDrain = waitingNow.load();
        uint64_t n = 0;
        if ((ready & 2u) != 0) [[maybe_unused]] ssize_t r = read(busy, &n, sizeof n);
        if (sets != nullptr) os.setEvent(sets);
    }
    void covered(bool) override {}
    void waiting(bool inWait) override { waitingNow = inWait; }
    ~TwoFileSource() {
        close(quiet);
        close(busy);
    }

    int quiet = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    int busy = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    EventHandle sets = nullptr;
    std::atomic<unsigned> readyFiles{0};
    std::atomic<bool> waitingNow{false};
    std::atomic<bool> waitingAtDrain{false};
};

TEST_F(PosixEvents, ASourceIsToldWhichFilesAreReadyAndWhileThePumpWaits) {
    TwoFileSource source;
    source.sets = events[1];
    addPumpSource(source);
    os.pumpRunning(true);
    std::thread waiter([&] {
        uint64_t t = 0;
        os.waitForSet(3, events, &t);
    });
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(source.busy, &one, sizeof one);
    waiter.join();
    EXPECT_EQ(source.readyFiles.load(), 0b10u);
    EXPECT_TRUE(source.waitingAtDrain.load());
    EXPECT_FALSE(source.waitingNow.load()) << "the wait has answered";
    os.pumpRunning(false);
    removePumpSource(source);
}

TEST_F(PosixEvents, ARemovedSourceIsDrainedNoMore) {
    TestSource source;
    source.sets = events[1];
    addPumpSource(source);
    // Another source, still there, tells when the wait has begun.
    TestSource staying;
    addPumpSource(staying);
    os.pumpRunning(true);
    removePumpSource(source);
    source.input();
    std::thread setter = setOnceWaiting(staying, events[2]);
    uint64_t t = 0;
    EXPECT_EQ(os.waitForSet(3, events, &t), 2u);
    setter.join();
    EXPECT_EQ(source.drains.load(), 0);
    os.pumpRunning(false);
    removePumpSource(staying);
}

// The pump is a daemon thread: the JVM exits while it waits, and the exit must not wait for it.
TEST(PosixEventsDeathTest, TheProcessExitsWhileAWaitSleeps) {
    EXPECT_EXIT(
        {
            // A hang is told from an exit by the alarm's signal.
            alarm(30);
            EventHandle e = os.createEvent(EventPurpose::Notification);
            std::atomic<bool> waiting{false};
            std::thread([&] {
                waiting = true;
                os.waitForAny(1, &e);
            }).detach();
            while (!waiting) std::this_thread::yield();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(PosixClock, CountsMillisecondsSinceLoadWithoutGoingBack) {
    int64_t last = os.clockMs();
    EXPECT_GE(last, 0);
    for (int i = 0; i < 1000; ++i) {
        const int64_t now = os.clockMs();
        EXPECT_GE(now, last);
        last = now;
    }
}

}  // namespace
}  // namespace tarnix::testing
