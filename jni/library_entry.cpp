#include "library_entry.h"

#include "../input/lifetime.h"
#include "source_state.h"

namespace tarnix {

bool onLibraryLoad(ModuleHandle module) {
    return loadInput(sourceState().input, module);
}

void onLibraryUnload(bool processTerminating) {
    if (processTerminating) return;
    terminateInput(sourceState().input);
}

}  // namespace tarnix
