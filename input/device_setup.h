// Device setup: every mouse that DirectInput reports becomes a configured slot.
#pragma once

#include "input_state.h"

namespace tarnix {

// The first enumeration, run by init: slots from the current slotCount up.
void firstEnumeration(InputState& state);

// The rebuild of a rescan: skips the first reported mouse, sets up the others into slot 1, 2, ...
// and leaves the new count in rescanCounter. The caller holds deviceLock. keepDevices: a mouse
// of slots 1 and up that is still attached keeps its device object and event, which go with it
// into its new slot.
void rebuildEnumeration(InputState& state, bool keepDevices);

// Releases a slot's device object and closes its event, whatever left them there.
void retireSlot(InputState& state, int slot);

// The cooperative-level messages shared by setup and focus regain.
void reportCooperativeLevelFailure(HResult hr);

}  // namespace tarnix
