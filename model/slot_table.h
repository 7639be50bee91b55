// Operations on the slot table: what device setup and the settings entry points do to the records.
// A mouse index is the Java index (slot - 1); any index outside the table is ignored.
#pragma once

#include <cstdint>

#include "mouse_model.h"

namespace tarnix {

void resetSlot(MouseModel& model, int slot);

void setLocation(MouseModel& model, int32_t mouse, int32_t x, int32_t y, int32_t z);

void setMotionConstraint(MouseModel& model, int32_t mouse, const ConstraintBox& box);
void setMotionConstraint(MouseModel& model, const ConstraintBox& box);  // every visible mouse
void unsetMotionConstraint(MouseModel& model, int32_t mouse);
void unsetMotionConstraint(MouseModel& model);  // every visible mouse

// Beyond the contract, for our Java API: the mouse's pointer speed from its next sample on. A
// setup or rebuild that resets the slot makes it Raw again, as it clears the box.
void setPointerSpeed(MouseModel& model, int32_t mouse, const PointerSpeed& speed);
PointerSpeed getPointerSpeed(const MouseModel& model, int32_t mouse);

void setClickCountTimeSpan(MouseModel& model, int64_t span);
int64_t getClickCountTimeSpan(const MouseModel& model);

// The slot of a Java mouse index, or -1 when it names no record of the table (slot 0 included).
int slotOfMouse(int32_t mouse);

}  // namespace tarnix
