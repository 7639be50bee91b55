#include "source_state.h"

#include <new>

namespace tarnix {

SourceState& sourceState() {
    alignas(SourceState) static unsigned char storage[sizeof(SourceState)];
    static SourceState* const state = new (storage) SourceState(currentPlatform());
    return *state;
}

}  // namespace tarnix
