// Mice that stay attached through a rebuild of the slots: found again by their instance GUID, they
// keep their records, wherever the new enumeration puts them.
#pragma once

#include "../model/slot_record.h"
#include "input_state.h"

namespace tarnix {

struct KeptMice {
    int32_t count = 0;
    Guid guids[kMaxSlots];
    SlotRecord records[kMaxSlots];
};

// Slots 1 .. slotCount - 1 before a rebuild; the caller holds deviceLock. Pump thread.
void keepMice(const InputState& state, int32_t slotCount, KeptMice& kept);
// Slots 1 .. slotCount - 1 after it: each mouse kept before goes on from its record.
void restoreMice(InputState& state, int32_t slotCount, const KeptMice& kept);
// Whether the mice reported (attached[0] the one of slot 0) are those of the slots, in order.
bool sameMice(const InputState& state, int32_t slotCount, const Guid* attached, int32_t count);

bool sameGuid(const Guid& a, const Guid& b);

}  // namespace tarnix
