// The event pump: sleeps until a mouse has new state, reads every mouse once, and hands each
// reading to the event synthesis.
#pragma once

#include "input_state.h"

namespace tarnix {

// The wait-and-poll loop of getEvents. Returns once the library is terminated (or the wait itself
// fails). The caller has entered the pump (lifetime.h).
void runEventPump(InputState& state, MouseEventSink& sink);

// Reads slots 1 .. slotCount - 1 once each, then runs the rescan when it is due or the input
// system said that devices changed.
void pollAllMice(InputState& state, MouseEventSink& sink);

// What one wake of the wait does: r is the wait's result over the event table's first count
// handles (and the wake event after them), taken the events it found set where the platform's
// wait tells them all (waitForSet). A wake by a mouse in slot 1 or up polls the mice that the
// input system says have news (the wait's set events, or the hub's getNews), or, where it says
// nothing, every mouse; a mouse given a box or a location since the last poll is read with them,
// at rest or not. Any wake after a notice of changed devices runs the rescan.
void pumpWake(InputState& state, MouseEventSink& sink, uint32_t r, int32_t count,
              uint64_t taken = 0);

}  // namespace tarnix
