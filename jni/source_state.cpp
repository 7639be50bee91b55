#include "source_state.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "../input/lifetime.h"
#include "java_sink.h"

namespace tarnix {

namespace {

alignas(SourceState) unsigned char storage[sizeof(SourceState)];
std::atomic<SourceState*> made{nullptr};

// The chosen input system. Written by the load, before made is published.
Platform loadedPlatform{};

}  // namespace

SourceState& makeSourceState(const Platform& platform) {
    if (made.load(std::memory_order_acquire) != nullptr) std::abort();  // a second load
    loadedPlatform = platform;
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
