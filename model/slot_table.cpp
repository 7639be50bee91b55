#include "slot_table.h"

#include "slot_lock.h"

namespace tarnix {

namespace {

constexpr auto relaxed = std::memory_order_relaxed;

void writeConstraint(MouseSlot& slot, const ConstraintBox& box) {
    SlotWriteLock lock(slot);
    slot.minX.store(box.minX, relaxed);
    slot.maxX.store(box.maxX, relaxed);
    slot.minY.store(box.minY, relaxed);
    slot.maxY.store(box.maxY, relaxed);
    slot.minZ.store(box.minZ, relaxed);
    slot.maxZ.store(box.maxZ, relaxed);
    slot.constrained.store(1, relaxed);
}

void clearConstraint(MouseSlot& slot) {
    SlotWriteLock lock(slot);
    slot.constrained.store(0, relaxed);
}

// After the write: the pump that takes the bit reads what was written.
void settingChanged(MouseModel& model, int slot) {
    model.settingsChanged.fetch_or(uint32_t{1} << slot, std::memory_order_release);
}

}  // namespace

int slotOfMouse(int32_t mouse) {
    const int64_t slot = int64_t{mouse} + 1;
    return (slot >= 1 && slot < kMaxSlots) ? static_cast<int>(slot) : -1;
}

void resetSlot(MouseModel& model, int slot) {
    if (slot < 0 || slot >= kMaxSlots) return;
    MouseSlot& s = model.slots[slot];
    {
        SlotWriteLock lock(s);
        storePosition(s, 0, 0, 0);
        s.constrained.store(0, relaxed);
    }
    for (int k = 0; k < kDetailButtons; ++k) {
        s.buttonDown[k] = 0;
        s.clickCount[k] = 0;
    }
    s.dragging = 0;
    writePointerSpeed(s.speed, PointerSpeed{});
}

void setLocation(MouseModel& model, int32_t mouse, int32_t x, int32_t y, int32_t z) {
    const int slot = slotOfMouse(mouse);
    if (slot < 0) return;
    MouseSlot& s = model.slots[slot];
    {
        SlotWriteLock lock(s);
        storePosition(s, x, y, z);
    }
    settingChanged(model, slot);
}

void setMotionConstraint(MouseModel& model, int32_t mouse, const ConstraintBox& box) {
    const int slot = slotOfMouse(mouse);
    if (slot < 0) return;
    writeConstraint(model.slots[slot], box);
    settingChanged(model, slot);
}

void setMotionConstraint(MouseModel& model, const ConstraintBox& box) {
    const int32_t count = model.slotCount.load(relaxed);
    for (int slot = 1; slot < count && slot < kMaxSlots; ++slot) {
        writeConstraint(model.slots[slot], box);
        settingChanged(model, slot);
    }
}

void unsetMotionConstraint(MouseModel& model, int32_t mouse) {
    const int slot = slotOfMouse(mouse);
    if (slot >= 0) clearConstraint(model.slots[slot]);
}

void unsetMotionConstraint(MouseModel& model) {
    const int32_t count = model.slotCount.load(relaxed);
    for (int slot = 1; slot < count && slot < kMaxSlots; ++slot) {
        clearConstraint(model.slots[slot]);
    }
}

void setPointerSpeed(MouseModel& model, int32_t mouse, const PointerSpeed& speed) {
    const int slot = slotOfMouse(mouse);
    if (slot >= 0) writePointerSpeed(model.slots[slot].speed, speed);
}

PointerSpeed getPointerSpeed(const MouseModel& model, int32_t mouse) {
    const int slot = slotOfMouse(mouse);
    return slot >= 0 ? readPointerSpeed(model.slots[slot].speed) : PointerSpeed{};
}

void setClickCountTimeSpan(MouseModel& model, int64_t span) {
    model.clickCountTimeSpan.store(static_cast<int32_t>(static_cast<uint32_t>(span)), relaxed);
}

int64_t getClickCountTimeSpan(const MouseModel& model) {
    return model.clickCountTimeSpan.load(relaxed);
}

}  // namespace tarnix
