#include "source_state.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "../input/diagnostics.h"
#include "../input/lifetime.h"
#include "java_sink.h"

namespace tarnix {

namespace {

alignas(SourceState) unsigned char storage[sizeof(SourceState)];
std::atomic<SourceState*> made{nullptr};

// The chosen input system with a wait that first hands on what the pump holds: the events of its
// wake to a host that takes them in batches, and the held diagnostics to a hooked-in host. The
// pump does both there, on its own thread, with no lock held, each time it goes to sleep.
// Written by the load, before made is published.
const PlatformServices* chosenServices = nullptr;
PlatformServices drainingServices{};
Platform loadedPlatform{};

uint32_t drainThenWait(uint32_t count, const EventHandle* events) {
    flushBeforeWait();
    drainDiagnostics();
    return chosenServices->waitForAny(count, events);
}

uint32_t flushThenWaitForSet(uint32_t count, const EventHandle* events, uint64_t* taken) {
    flushBeforeWait();
    return chosenServices->waitForSet(count, events, taken);
}

}  // namespace

SourceState& makeSourceState(const Platform& platform) {
    if (made.load(std::memory_order_acquire) != nullptr) std::abort();  // a second load
    chosenServices = platform.os;
    drainingServices = *platform.os;
    drainingServices.waitForAny = drainThenWait;
    if (platform.os->waitForSet != nullptr) drainingServices.waitForSet = flushThenWaitForSet;
    loadedPlatform = Platform{platform.di, &drainingServices};
    auto* state = new (storage) SourceState(loadedPlatform);
    made.store(state, std::memory_order_release);
    return *state;
}

SourceState* sourceState() { return made.load(std::memory_order_acquire); }

Renewal renewSourceState() {
    SourceState* old = made.load(std::memory_order_acquire);
    if (old == nullptr) return Renewal::NotLoaded;
    InputState& in = old->input;
    if (in.terminated.load(std::memory_order_acquire) == 0) return Renewal::StillRunning;
    {
        // Whoever released last did so under this lock; taking it here orders all of that, and
        // every touch of the pump before its hold went, before the state is made anew.
        std::lock_guard<std::mutex> lock(in.deviceLock);
        if (!in.released || in.holders.load(std::memory_order_acquire) != 0 ||
            in.pumpActive.load(std::memory_order_acquire)) {
            return Renewal::StillHeld;
        }
    }
    const ModuleHandle module = in.module;
    old->~SourceState();
    auto* state = new (storage) SourceState(loadedPlatform);
    if (!loadInput(state->input, module)) {
        // Over before it began: nothing to release, and the next renewal may try again.
        state->input.released = true;
        state->input.terminated.store(1, std::memory_order_release);
        made.store(state, std::memory_order_release);
        return Renewal::Failed;
    }
    made.store(state, std::memory_order_release);
    return Renewal::Renewed;
}

}  // namespace tarnix
