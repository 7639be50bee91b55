// A mouse's whole record, taken out of its slot and put into another: a mouse that a rebuild of
// the slots finds again goes on with its position, box, held buttons and click series.
#pragma once

#include "mouse_model.h"
#include "slot_lock.h"

namespace tarnix {

struct SlotRecord {
    SlotView shared;
    int32_t buttonDown[kDetailButtons];
    int32_t dragging;
    int32_t pressPos[kDetailButtons][3];
    int32_t clickCount[kDetailButtons];
    int64_t lastClickTime[kDetailButtons];
    PointerSpeed speed;
    PointerMotion motion;
};

// Both on the pump thread, which owns the fields beside the shared ones.
SlotRecord takeSlotRecord(const MouseSlot& slot);
void putSlotRecord(MouseSlot& slot, const SlotRecord& record);

}  // namespace tarnix
