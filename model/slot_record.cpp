#include "slot_record.h"

namespace tarnix {

SlotRecord takeSlotRecord(const MouseSlot& slot) {
    SlotRecord r{};
    r.shared = readSlotView(slot);
    for (int k = 0; k < kDetailButtons; ++k) {
        r.buttonDown[k] = slot.buttonDown[k];
        r.clickCount[k] = slot.clickCount[k];
        r.lastClickTime[k] = slot.lastClickTime[k];
        for (int a = 0; a < 3; ++a) r.pressPos[k][a] = slot.pressPos[k][a];
    }
    r.dragging = slot.dragging;
    r.speed = readPointerSpeed(slot.speed);
    r.motion = slot.speed.motion;
    return r;
}

void putSlotRecord(MouseSlot& slot, const SlotRecord& r) {
    constexpr auto relaxed = std::memory_order_relaxed;
    {
        SlotWriteLock lock(slot);
        storePosition(slot, r.shared.x, r.shared.y, r.shared.z);
        slot.minX.store(r.shared.box.minX, relaxed);
        slot.maxX.store(r.shared.box.maxX, relaxed);
        slot.minY.store(r.shared.box.minY, relaxed);
        slot.maxY.store(r.shared.box.maxY, relaxed);
        slot.minZ.store(r.shared.box.minZ, relaxed);
        slot.maxZ.store(r.shared.box.maxZ, relaxed);
        slot.constrained.store(r.shared.constrained, relaxed);
    }
    for (int k = 0; k < kDetailButtons; ++k) {
        slot.buttonDown[k] = r.buttonDown[k];
        slot.clickCount[k] = r.clickCount[k];
        slot.lastClickTime[k] = r.lastClickTime[k];
        for (int a = 0; a < 3; ++a) slot.pressPos[k][a] = r.pressPos[k][a];
    }
    slot.dragging = r.dragging;
    // The pump takes the setting up as of its next sample and would start the motion afresh; the
    // record's motion is the mouse's, so it is taken up here.
    writePointerSpeed(slot.speed, r.speed);
    slot.speed.current = readPointerSpeed(slot.speed, slot.speed.seenSeq);
    slot.speed.motion = r.motion;
}

}  // namespace tarnix
