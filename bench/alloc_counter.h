// Counts the heap allocations of the whole process, so that a benchmark can show that a path
// allocates nothing per sample. Linked into a benchmark program, it replaces malloc and the global
// operator new; nothing else in the program has to change.
#pragma once

#include <cstdint>

namespace tarnix::bench {

// Allocations (malloc, calloc, realloc, aligned forms, operator new of every form) since start.
uint64_t heapAllocations();
// The same, made by the calling thread alone.
uint64_t threadHeapAllocations();

}  // namespace tarnix::bench

#include <benchmark/benchmark.h>

namespace tarnix::bench {

// Runs `round` in the timed loop, then countedRounds times more with the heap allocations of the
// whole process counted: the harness's own bookkeeping stays out of the count, other threads (a
// pump) stay in it. events() tells how many events the sink has seen so far.
template <typename Events, typename Round>
void measureRounds(benchmark::State& st, int samplesPerRound, int countedRounds, Events events,
                   Round round) {
    for (auto _ : st) round();
    const int64_t timedEvents = events();
    const uint64_t a0 = heapAllocations();
    for (int i = 0; i < countedRounds; ++i) round();
    const uint64_t allocations = heapAllocations() - a0;

    const double samples = double(st.iterations()) * samplesPerRound;
    st.counters["samples"] = benchmark::Counter(samples, benchmark::Counter::kAvgIterations);
    st.counters["events/sample"] = double(timedEvents) / samples;
    st.counters["allocs/sample"] = double(allocations) / (double(countedRounds) * samplesPerRound);
}

}  // namespace tarnix::bench
