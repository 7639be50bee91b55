// The poll: pollAllMice over simulated mice, the simulation's own costs beside it so that the
// library's part shows, and the whole pump (wait, read, synthesis) on a thread of its own.
// Every row also counts the heap allocations made while it ran.
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "alloc_counter.h"
#include "bench_main.h"
#include "input/device_setup.h"
#include "input/event_pump.h"
#include "input/lifetime.h"
#include "platform/sim/sim.h"

namespace {

using namespace tarnix;

class CountingSink final : public MouseEventSink {
public:
    void generateMouseEvent(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {
        events.store(events.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
    void addDevice() override {}
    void removeDevice() override {}
    std::atomic<int64_t> events{0};
};

// A library state over a fresh simulated world with `visible` mice that Java can address (one
// more is attached: the first mouse takes slot 0, which is never read), bound and set up as init
// leaves it.
struct PollRig {
    explicit PollRig(int visible) {
        sim::reset();
        for (int i = 0; i <= visible; ++i) sim::plugIn();
        state = std::make_unique<InputState>(sim::platform());
        loadInput(*state, nullptr);
        state->boundWindow.store(1);
        firstEnumeration(*state);
    }
    ~PollRig() { terminateInput(*state); }

    // GetDeviceState calls on the visible mice so far.
    int64_t reads() const {
        int64_t n = 0;
        for (int m = 1; m < state->model.slotCount.load(); ++m) n += sim::calls(m, "GetDeviceState");
        return n;
    }

    std::unique_ptr<InputState> state;
    CountingSink sink;
};

template <typename Round>
void measure(benchmark::State& st, int samplesPerRound, const std::atomic<int64_t>& events,
             Round round) {
    bench::measureRounds(st, samplesPerRound, 20000, [&events] { return events.load(); }, round);
}

constexpr int kMice[] = {1, 8, 24};

void miceArgs(benchmark::internal::Benchmark* b) {
    for (int n : kMice) b->Arg(n);
}

std::string mice(int n) { return std::to_string(n) + (n == 1 ? " mouse" : " mice"); }

void BM_SimMove(benchmark::State& st) {
    const int n = int(st.range(0));
    PollRig rig(n);
    measure(st, n, rig.sink.events, [&] {
        for (int m = 1; m <= n; ++m) sim::move(m, 1, 0, 0);
    });
    st.SetLabel("sim move() alone, " + mice(n));
}
BENCHMARK(BM_SimMove)->Apply(miceArgs);

// A read of a mouse through the simulation's table, without the library around it.
void BM_SimRead(benchmark::State& st) {
    const int n = int(st.range(0));
    PollRig rig(n);
    const DirectInput8& di = *sim::platform().di;
    MouseState s{};
    measure(st, n, rig.sink.events, [&] {
        for (int slot = 1; slot <= n; ++slot) {
            di.getDeviceState(rig.state->devices[slot], kMouseStateSize, &s);
            benchmark::DoNotOptimize(s);
        }
    });
    st.SetLabel("sim GetDeviceState alone, " + mice(n));
}
BENCHMARK(BM_SimRead)->Apply(miceArgs);

// Every mouse moves once between two polls, as mice reporting in step do.
void BM_MoveAndPoll(benchmark::State& st) {
    const int n = int(st.range(0));
    PollRig rig(n);
    measure(st, n, rig.sink.events, [&] {
        for (int m = 1; m <= n; ++m) sim::move(m, 1, 0, 0);
        pollAllMice(*rig.state, rig.sink);
    });
    st.SetLabel("move each + pollAllMice, " + mice(n));
}
BENCHMARK(BM_MoveAndPoll)->Apply(miceArgs);

// Only one of the mice moves between polls, as happens when mice report out of step: each wake
// still reads every mouse, so the cost of one delivered sample grows with the number of mice.
void BM_PollOneMoved(benchmark::State& st) {
    const int n = int(st.range(0));
    PollRig rig(n);
    int m = 0;
    measure(st, 1, rig.sink.events, [&] {
        sim::move(1 + m, 1, 0, 0);
        m = (m + 1) % n;
        pollAllMice(*rig.state, rig.sink);
    });
    st.SetLabel("move one + pollAllMice, " + mice(n));
}
BENCHMARK(BM_PollOneMoved)->Apply(miceArgs);

// The whole pump on a thread of its own: every mouse moves, and the round ends when all their
// events have come out of the sink. Includes the wake of a sleeping pump in every round.
void BM_PumpRoundTrip(benchmark::State& st) {
    const int n = int(st.range(0));
    PollRig rig(n);
    InputState& s = *rig.state;
    enterPump(s);
    std::thread pump([&] {
        runEventPump(s, rig.sink);
        leavePump(s);
    });
    int64_t expected = 0;
    const int64_t reads0 = rig.reads();
    const int64_t events0 = rig.sink.events.load();
    const int64_t waits0 = sim::calls(-1, "Wait");
    const int64_t resets0 = sim::calls(-1, "ResetEvent");
    measure(st, n, rig.sink.events, [&] {
        for (int m = 1; m <= n; ++m) sim::move(m, 1, 0, 0);
        expected += n;
        while (rig.sink.events.load(std::memory_order_acquire) < expected) {
        }
    });
    terminateInput(s);
    pump.join();
    st.counters["reads/sample"] =
        double(rig.reads() - reads0) / double(rig.sink.events.load() - events0);
    // The wait and the clearings of events: kernel calls on Windows.
    const double waits = double(sim::calls(-1, "Wait") - waits0);
    st.counters["kernel calls/wake"] = (waits + double(sim::calls(-1, "ResetEvent") - resets0)) / waits;
    st.SetLabel("pump round trip (wake, poll), " + mice(n));
}
BENCHMARK(BM_PumpRoundTrip)->Apply(miceArgs)->UseRealTime();

}  // namespace

TARNIX_BENCHMARK_MAIN("2 poll")
