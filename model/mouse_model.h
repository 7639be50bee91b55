// The mouse model: one record per mouse, the process-wide click span, and the types through which
// samples come in and events go out. Free of any platform and of Java.
#pragma once

#include <atomic>
#include <cstdint>

namespace tarnix {

constexpr int kMaxSlots = 25;
constexpr int32_t kDefaultClickCountTimeSpan = 500;

// Event kinds, the first argument of generateMouseEvent.
constexpr int32_t MOUSE_MOVED = 1;
constexpr int32_t MOUSE_DRAGGED = 2;
constexpr int32_t MOUSE_CLICKED = 4;
constexpr int32_t MOUSE_RELEASED = 8;
constexpr int32_t MOUSE_PRESSED = 16;

// Button bits, the second argument.
constexpr int32_t PRIMARY_BUTTON = 1;
constexpr int32_t SECONDARY_BUTTON = 2;
constexpr int32_t THIRD_BUTTON = 4;
constexpr int kButtons = 3;

// One reading of a mouse in the standard mouse data format (DIMOUSESTATE): relative motion since
// the previous reading and one byte per button, down when its high bit is set.
struct MouseState {
    int32_t lX;
    int32_t lY;
    int32_t lZ;
    uint8_t rgbButtons[4];
};
static_assert(sizeof(MouseState) == 16, "MouseState must match DIMOUSESTATE");

// The way out of the model. The library realises it as calls of the Java methods of these names.
class MouseEventSink {
public:
    virtual void generateMouseEvent(int32_t kind, int32_t buttons, int32_t x, int32_t y, int32_t z,
                                    int32_t clickCount, int32_t mouse) = 0;
    virtual void addDevice() = 0;
    virtual void removeDevice() = 0;
    // After every rebuild of the slots that keeps mice (InputState::keepMice), once its
    // addDevice or removeDevice calls are made; a sink that does not follow mice ignores it.
    virtual void devicesChanged() {}

protected:
    ~MouseEventSink() = default;
};

// Milliseconds since the library was loaded. 64-bit so that spans stay correct over any gap.
class Clock {
public:
    virtual int64_t nowMs() const = 0;

protected:
    ~Clock() = default;
};

struct ConstraintBox {
    int32_t minX, maxX, minY, maxY, minZ, maxZ;
};

// The per-mouse record. The position and the constraint are shared with the settings threads:
// they are atomic words written only inside the slot's sequence lock (slot_lock.h), so the pump
// never works from a half-written position or box. Every other field belongs to the pump thread.
struct MouseSlot {
    std::atomic<int32_t> x{0};
    std::atomic<int32_t> y{0};
    std::atomic<int32_t> z{0};
    int32_t buttonDown[kButtons] = {};
    int32_t dragging = 0;
    int32_t pressPos[kButtons][3] = {};
    int32_t clickCount[kButtons] = {};
    int64_t lastClickTime[kButtons] = {};  // full clock width: a 2^32 ms gap is no double click
    std::atomic<int32_t> minX{0};
    std::atomic<int32_t> maxX{0};
    std::atomic<int32_t> minY{0};
    std::atomic<int32_t> maxY{0};
    std::atomic<int32_t> minZ{0};
    std::atomic<int32_t> maxZ{0};
    std::atomic<int32_t> constrained{0};
    std::atomic<uint32_t> seq{0};  // odd while a writer is inside
};

// The slot table with its count and the click span.
struct MouseModel {
    explicit MouseModel(const Clock& c) : clock(&c) {}

    MouseSlot slots[kMaxSlots];
    std::atomic<int32_t> slotCount{0};
    std::atomic<int32_t> clickCountTimeSpan{kDefaultClickCountTimeSpan};
    const Clock* clock;
};

}  // namespace tarnix
