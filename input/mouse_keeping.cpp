#include "mouse_keeping.h"

#include <cstring>

namespace tarnix {

bool sameGuid(const Guid& a, const Guid& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void keepMice(const InputState& s, int32_t slotCount, KeptMice& kept) {
    kept.count = 0;
    for (int slot = 1; slot < slotCount && slot < kMaxSlots; ++slot) {
        kept.guids[kept.count] = s.identities[slot].guidInstance;
        kept.records[kept.count] = takeSlotRecord(s.model.slots[slot]);
        ++kept.count;
    }
}

void restoreMice(InputState& s, int32_t slotCount, const KeptMice& kept) {
    for (int slot = 1; slot < slotCount && slot < kMaxSlots; ++slot) {
        for (int32_t i = 0; i < kept.count; ++i) {
            if (!sameGuid(kept.guids[i], s.identities[slot].guidInstance)) continue;
            putSlotRecord(s.model.slots[slot], kept.records[i]);
            break;
        }
    }
}

bool sameMice(const InputState& s, int32_t slotCount, const Guid* attached, int32_t count) {
    if (count != slotCount) return false;
    // Slot 0 is never rebuilt: the first mouse reported stays in it whichever it is.
    for (int32_t slot = 1; slot < slotCount && slot < kMaxSlots; ++slot) {
        if (!sameGuid(attached[slot], s.identities[slot].guidInstance)) return false;
    }
    return true;
}

}  // namespace tarnix
