// A sequence lock over the shared fields of one MouseSlot (position and constraint box).
// Writers exclude each other through the odd sequence value; the reader (the pump) never blocks a
// writer and retries when a write overlapped its read.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "mouse_model.h"

namespace tarnix {

class SlotWriteLock {
public:
    explicit SlotWriteLock(MouseSlot& slot) : slot_(slot) {
        uint32_t s = slot_.seq.load(std::memory_order_relaxed);
        for (int spins = 0;; ++spins) {
            if ((s & 1u) == 0 &&
                slot_.seq.compare_exchange_weak(s, s + 1, std::memory_order_acquire,
                                                std::memory_order_relaxed)) {
                break;
            }
            if (spins > 64) std::this_thread::yield();
            s = slot_.seq.load(std::memory_order_relaxed);
        }
        std::atomic_thread_fence(std::memory_order_release);
        start_ = s + 1;
    }
    ~SlotWriteLock() { slot_.seq.store(start_ + 1, std::memory_order_release); }
    SlotWriteLock(const SlotWriteLock&) = delete;
    SlotWriteLock& operator=(const SlotWriteLock&) = delete;

private:
    MouseSlot& slot_;
    uint32_t start_;
};

struct SlotView {
    int32_t x, y, z;
    int32_t constrained;
    ConstraintBox box;
};

inline SlotView readSlotView(const MouseSlot& slot) {
    constexpr auto r = std::memory_order_relaxed;
    for (;;) {
        const uint32_t before = slot.seq.load(std::memory_order_acquire);
        if (before & 1u) {
            std::this_thread::yield();
            continue;
        }
        SlotView v;
        v.x = slot.x.load(r);
        v.y = slot.y.load(r);
        v.z = slot.z.load(r);
        v.constrained = slot.constrained.load(r);
        v.box = {slot.minX.load(r), slot.maxX.load(r), slot.minY.load(r),
                 slot.maxY.load(r), slot.minZ.load(r), slot.maxZ.load(r)};
        std::atomic_thread_fence(std::memory_order_acquire);
        if (slot.seq.load(r) == before) return v;
    }
}

inline void storePosition(MouseSlot& slot, int32_t x, int32_t y, int32_t z) {
    slot.x.store(x, std::memory_order_relaxed);
    slot.y.store(y, std::memory_order_relaxed);
    slot.z.store(z, std::memory_order_relaxed);
}

}  // namespace tarnix
