// Mice plugged in or out, and focus regain.
#pragma once

#include "input_state.h"

namespace tarnix {

// Counts the attached mice; when their number differs from the slots, rebuilds slots 1 and up and
// tells the sink how many were added or removed. Pump thread.
void rescanDevices(InputState& state, MouseEventSink& sink);

// Binds every configured mouse to the window again and re-acquires it. Any thread.
void gainedFocus(InputState& state);

}  // namespace tarnix
