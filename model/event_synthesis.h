// Event synthesis: one raw sample of one mouse in, the mouse events it means out.
#pragma once

#include "mouse_model.h"

namespace tarnix {

// Processes one sample for slot (1 .. kMaxSlots - 1) and sends its events to the sink before it
// returns. Runs on the pump thread only.
void processSample(MouseModel& model, int slot, const MouseSample& sample, MouseEventSink& sink);
// The same for a reading in the standard format, which tells no time.
void processSample(MouseModel& model, int slot, const MouseState& sample, MouseEventSink& sink);

}  // namespace tarnix
