#include "source_state.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace tarnix {

namespace {

std::atomic<SourceState*> made{nullptr};

}  // namespace

SourceState& makeSourceState(const Platform& platform) {
    alignas(SourceState) static unsigned char storage[sizeof(SourceState)];
    if (made.load(std::memory_order_acquire) != nullptr) std::abort();  // a second load
    auto* state = new (storage) SourceState(platform);
    made.store(state, std::memory_order_release);
    return *state;
}

SourceState* sourceState() { return made.load(std::memory_order_acquire); }

}  // namespace tarnix
