// Load, terminate and the once-only release, and the hold that a running pump keeps on the state.
#pragma once

#include "input_state.h"

namespace tarnix {

// Creates the DirectInput interface and the pump's wake event. False, after printing why, when
// DirectInput cannot be created: the load must fail.
bool loadInput(InputState& state, ModuleHandle module);

// terminate and unload: the first call ends the library's own hold and wakes the pump; the state
// is released at once, or by the pump as it leaves. Later calls do nothing.
void terminateInput(InputState& state);

// Releases the devices, their events, the DirectInput interface and the wake event, once.
void releaseAll(InputState& state);

// A pump takes a hold for as long as it runs. False when the library is terminated or another
// pump runs already.
bool enterPump(InputState& state);
void leavePump(InputState& state);

}  // namespace tarnix
