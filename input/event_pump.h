// The event pump: sleeps until a mouse has new state, reads every mouse once, and hands each
// reading to the event synthesis.
#pragma once

#include "input_state.h"

namespace tarnix {

// The wait-and-poll loop of getEvents. Returns once the library is terminated (or the wait itself
// fails). The caller has entered the pump (lifetime.h).
void runEventPump(InputState& state, MouseEventSink& sink);

// Reads slots 1 .. slotCount - 1 once each, then runs the rescan when it is due.
void pollAllMice(InputState& state, MouseEventSink& sink);

}  // namespace tarnix
