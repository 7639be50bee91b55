// processSample alone: ns per sample for the kinds of samples a mouse sends, and the heap
// allocations they make.
#include <string>

#include "alloc_counter.h"
#include "bench_main.h"
#include "model/event_synthesis.h"
#include "model/slot_table.h"

namespace {

using namespace tarnix;

// Time stands still unless a benchmark writes now, so no measurement includes a read of the system
// clock.
class FixedClock final : public Clock {
public:
    int64_t nowMs() const override { return now; }
    int64_t now = 0;
};

// Does as little as a sink can, so that the time is processSample's own. The count becomes
// events/sample.
class CountingSink final : public MouseEventSink {
public:
    void generateMouseEvent(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {
        ++events;
    }
    void addDevice() override {}
    void removeDevice() override {}
    int64_t events = 0;
};

// Bit 0x80 of a button's byte means that it is down; all the other fields stay zero.
MouseState state(int32_t dx, int32_t dy, bool primary) {
    MouseState s{dx, dy, 0, {}};
    s.rgbButtons[0] = primary ? 0x80 : 0;
    return s;
}

// Built anew by each benchmark function, so that no slot state carries over from another. The
// model's initialiser takes the clock, so clock must stay declared before model.
struct Bench {
    Bench() {
        model.slotCount = kMaxSlots;
        for (int slot = 0; slot < kMaxSlots; ++slot) resetSlot(model, slot);
    }
    FixedClock clock;
    MouseModel model{clock};
    CountingSink sink;
};

// The 100000 counted rounds come after the timed ones and go on from the state these left. A
// single allocation in all of them shows as 0.00001 allocs/sample for one-sample rounds, while one
// in every sample shows as 1. The lambda holds b by reference, because the count is read only
// after the timed loop.
template <typename Round>
void measure(benchmark::State& st, Bench& b, int samplesPerRound, const char* label, Round round) {
    bench::measureRounds(st, samplesPerRound, 100000, [&b] { return b.sink.events; }, round);
    st.SetLabel(label);
}

void BM_MotionSample(benchmark::State& st) {
    Bench b;
    const MouseState s = state(1, -1, false);
    measure(st, b, 1, "processSample, motion", [&] { processSample(b.model, 1, s, b.sink); });
}
BENCHMARK(BM_MotionSample);

// One press sample and one release sample at the same place: pressed, released, clicked.
void BM_PressReleaseClick(benchmark::State& st) {
    Bench b;
    const MouseState down = state(0, 0, true);
    const MouseState up = state(0, 0, false);
    // A round is two samples, so its time and allocations are divided by 2.
    measure(st, b, 2, "processSample, press then release (click)", [&] {
        processSample(b.model, 1, down, b.sink);
        processSample(b.model, 1, up, b.sink);
        // Puts successive clicks 1000 ms apart; otherwise all of them would fall at the same
        // instant.
        b.clock.now += 1000;
    });
}
BENCHMARK(BM_PressReleaseClick);

void BM_DragSample(benchmark::State& st) {
    Bench b;
    // The button goes down before the timing starts, so each measured sample finds it already held
    // and carries motion alone.
    processSample(b.model, 1, state(0, 0, true), b.sink);
    const MouseState s = state(2, 1, true);
    measure(st, b, 1, "processSample, drag", [&] { processSample(b.model, 1, s, b.sink); });
}
BENCHMARK(BM_DragSample);

// A sample that changes nothing, as every mouse that did not move gives in a poll.
void BM_UnchangedSample(benchmark::State& st) {
    Bench b;
    const MouseState s = state(0, 0, false);
    measure(st, b, 1, "processSample, no change", [&] { processSample(b.model, 1, s, b.sink); });
}
BENCHMARK(BM_UnchangedSample);

// Every visible slot in turn, as one poll of 24 moving mice does.
void BM_AllVisibleSlots(benchmark::State& st) {
    Bench b;
    const MouseState s = state(1, 1, false);
    // The samples per round must equal the number of loop passes, or every per-sample figure is
    // off. The loop starts at 1, which leaves slot 0 out, hence kMaxSlots - 1.
    measure(st, b, kMaxSlots - 1, "processSample, 24 slots in turn", [&] {
        for (int slot = 1; slot < kMaxSlots; ++slot) processSample(b.model, slot, s, b.sink);
    });
}
BENCHMARK(BM_AllVisibleSlots);

void BM_ConstrainedMotion(benchmark::State& st) {
    Bench b;
    setMotionConstraint(b.model, ConstraintBox{0, 1000, 0, 1000, 0, 0});
    const MouseState right = state(3, 0, false);
    const MouseState left = state(-3, 0, false);
    int i = 0;
    measure(st, b, 1, "processSample, constrained motion", [&] {
        // Turns round every 256 samples so that the motion does not drift. From 0, the sum of dx
        // reaches 765 after 255 samples, falls to -3 after 256 to the left, then climbs to 765
        // again: a swing of 768, less than the 1000 given to the box.
        processSample(b.model, 1, ++i % 512 < 256 ? right : left, b.sink);
    });
}
BENCHMARK(BM_ConstrainedMotion);

// Each pointer-speed profile on a steady stream of small motions with report times at 1000 Hz,
// the box as the demo sets it: what a mouse's own speed costs per sample over the raw counts.
PointerSpeed profileOf(int which) {
    PointerSpeed p;
    p.profile = static_cast<PointerProfile>(which);
    p.factor = 1.5;
    p.speed = 0.3;
    p.dpi = 1600;
    return p;
}

void BM_PointerSpeedProfile(benchmark::State& st) {
    Bench b;
    const int which = static_cast<int>(st.range(0));
    setPointerSpeed(b.model, 0, profileOf(which));
    setMotionConstraint(b.model, ConstraintBox{-100000, 100000, -100000, 100000, 0, 0});
    static const char* const kNames[] = {"processSample, raw", "processSample, flat",
                                         "processSample, adaptive", "processSample, Windows curve"};
    MouseSample s;
    int64_t t = 1'000'000'000;
    int i = 0;
    measure(st, b, 1, kNames[which], [&] {
        ++i;
        s.dx = (i % 512 < 256 ? 1 : -1) * (1 + (i & 3));
        s.dy = (i & 1) ? 1 : -1;
        t += 1'000'000;
        s.timeNs = t;
        processSample(b.model, 1, s, b.sink);
    });
}
BENCHMARK(BM_PointerSpeedProfile)->DenseRange(0, kPointerProfiles - 1);

// The detailed events of the same samples, in the same run: what five buttons, the wheels, the
// motion and the time of each event cost beside the standard events above.
class DetailCountingSink final : public MouseEventSink {
public:
    // Left empty so that events/sample tells of detailed events alone.
    void generateMouseEvent(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {}
    void addDevice() override {}
    void removeDevice() override {}
    bool detailed() const override { return true; }
    void mouseEventDetail(const MouseEventDetail& e) override {
        ++events;
        // Uses a field of the event, so that the sink reads its contents and does not merely note
        // the call.
        sum += e.dx;
    }
    int64_t events = 0;
    int64_t sum = 0;
};

// The same set-up as Bench with the other sink, which keeps the two groups of rows comparable.
// Here too, clock must come before model.
struct DetailBench {
    DetailBench() {
        model.slotCount = kMaxSlots;
        for (int slot = 0; slot < kMaxSlots; ++slot) resetSlot(model, slot);
    }
    FixedClock clock;
    MouseModel model{clock};
    DetailCountingSink sink;
};

// buttons is a mask with one bit per button. The time is the same in every sample, so no clock is
// read to make one.
MouseSample detailSample(int32_t dx, int32_t dy, int32_t wheel, uint32_t buttons) {
    MouseSample s;
    s.dx = dx;
    s.dy = dy;
    s.wheel = wheel;
    s.buttons = buttons;
    s.timeNs = 1;
    return s;
}

template <typename Round>
void measureDetail(benchmark::State& st, DetailBench& b, int samplesPerRound, const char* label, Round round) {
    bench::measureRounds(st, samplesPerRound, 100000, [&b] { return b.sink.events; }, round);
    st.SetLabel(label);
}

void BM_DetailMotionSample(benchmark::State& st) {
    DetailBench b;
    const MouseSample s = detailSample(1, -1, 0, 0);
    measureDetail(st, b, 1, "processSample detailed, motion", [&] { processSample(b.model, 1, s, b.sink); });
}
BENCHMARK(BM_DetailMotionSample);

void BM_DetailPressReleaseClick(benchmark::State& st) {
    DetailBench b;
    // Bit 4, counted from 0, is the fifth button; the release is the empty mask.
    const MouseSample down = detailSample(0, 0, 0, 1u << 4);
    const MouseSample up = detailSample(0, 0, 0, 0);
    measureDetail(st, b, 2, "processSample detailed, fifth button press then release (click)", [&] {
        processSample(b.model, 1, down, b.sink);
        processSample(b.model, 1, up, b.sink);
        b.clock.now += 1000;
    });
}
BENCHMARK(BM_DetailPressReleaseClick);

void BM_DetailMotionAndWheel(benchmark::State& st) {
    DetailBench b;
    // Both changes travel in one sample, so the round still counts as 1 whatever number of events
    // it gives.
    const MouseSample s = detailSample(1, 0, 30, 0);
    measureDetail(st, b, 1, "processSample detailed, motion and a wheel fraction", [&] {
        processSample(b.model, 1, s, b.sink);
    });
}
BENCHMARK(BM_DetailMotionAndWheel);

void BM_DetailUnchangedSample(benchmark::State& st) {
    DetailBench b;
    const MouseSample s = detailSample(0, 0, 0, 0);
    measureDetail(st, b, 1, "processSample detailed, no change", [&] { processSample(b.model, 1, s, b.sink); });
}
BENCHMARK(BM_DetailUnchangedSample);

// A move that the box holds in place: the standard events have none, the detailed ones do.
void BM_DetailHeldAtTheEdge(benchmark::State& st) {
    DetailBench b;
    // A box of zeros leaves no room to move, so the same step of 3 is held back each time and need
    // not alternate as in BM_ConstrainedMotion.
    setMotionConstraint(b.model, ConstraintBox{0, 0, 0, 0, 0, 0});
    const MouseSample s = detailSample(3, 0, 0, 0);
    measureDetail(st, b, 1, "processSample detailed, motion held at the box's edge", [&] {
        processSample(b.model, 1, s, b.sink);
    });
}
BENCHMARK(BM_DetailHeldAtTheEdge);

}  // namespace

// Defines main, so it has to stand outside the namespaces. The string is the first column of each
// row that --table prints.
TARNIX_BENCHMARK_MAIN("1 model")
