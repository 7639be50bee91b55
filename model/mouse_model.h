// The mouse model: one record per mouse, the process-wide click span, and the types through which
// samples come in and events go out. Free of any platform and of Java.
#pragma once

#include <atomic>
#include <cstdint>

#include "pointer_speed.h"

namespace tarnix {

constexpr int kMaxSlots = 25;
constexpr int32_t kDefaultClickCountTimeSpan = 500;

// Event kinds, the first argument of generateMouseEvent.
constexpr int32_t MOUSE_MOVED = 1;
constexpr int32_t MOUSE_DRAGGED = 2;
constexpr int32_t MOUSE_CLICKED = 4;
constexpr int32_t MOUSE_RELEASED = 8;
constexpr int32_t MOUSE_PRESSED = 16;
// Detailed events only: the wheels turned (MouseEventDetail's wheel and hwheel).
constexpr int32_t MOUSE_WHEEL = 32;

// Button bits, the second argument.
constexpr int32_t PRIMARY_BUTTON = 1;
constexpr int32_t SECONDARY_BUTTON = 2;
constexpr int32_t THIRD_BUTTON = 4;
constexpr int kButtons = 3;
// Detailed events only: button k is bit 1 << k, the first three as above.
constexpr int32_t FOURTH_BUTTON = 8;
constexpr int32_t FIFTH_BUTTON = 16;
constexpr int kDetailButtons = 5;

// One reading of a mouse in the standard mouse data format (DIMOUSESTATE): relative motion since
// the previous reading and one byte per button, down when its high bit is set.
struct MouseState {
    int32_t lX;
    int32_t lY;
    int32_t lZ;
    uint8_t rgbButtons[4];
};
static_assert(sizeof(MouseState) == 16, "MouseState must match DIMOUSESTATE");

// One reading of a mouse with all it says: the standard format's content and what it has no
// place for (a fifth button, the horizontal wheel, the time).
struct MouseSample {
    int32_t dx = 0;
    int32_t dy = 0;
    // 120ths of a notch, fractions of a notch as they come: the vertical wheel positive away from
    // the user (the standard format's lZ), the horizontal one positive to the right.
    int32_t wheel = 0;
    int32_t hwheel = 0;
    uint32_t buttons = 0;  // bit k: button k down, 0 primary .. 4 fifth
    // When the input system reported it, in nanoseconds of the monotonic clock; 0 if unknown.
    int64_t timeNs = 0;
};

// A standard-format reading as a sample: its four buttons and its wheel.
inline MouseSample sampleOf(const MouseState& s, int64_t timeNs) {
    MouseSample out;
    out.dx = s.lX;
    out.dy = s.lY;
    out.wheel = s.lZ;
    for (int k = 0; k < 4; ++k) out.buttons |= (s.rgbButtons[k] & 0x80) ? (1u << k) : 0u;
    out.timeNs = timeNs;
    return out;
}

// One event with all that a sample said. button: the button bit of a press, release or click,
// the held buttons of a drag, else 0; buttonsDown: every button down after the event; dx, dy: the
// sample's own motion, unclamped, on moves and drags; wheel, hwheel: the sample's wheel motion on
// MOUSE_WHEEL.
struct MouseEventDetail {
    int32_t kind;
    int32_t button;
    int32_t buttonsDown;
    int32_t x, y, z;
    int32_t dx, dy;
    int32_t wheel, hwheel;
    int32_t clickCount;
    int32_t mouse;
    int64_t timeNs;
};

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

    // A sink that answers true takes every mouse event as mouseEventDetail, with five buttons,
    // the wheels and the moves that a box holds in place; generateMouseEvent is then not called.
    // Asked once per sample.
    virtual bool detailed() const { return false; }
    virtual void mouseEventDetail(const MouseEventDetail&) {}

    // Before the pump sleeps: a sink that holds a wake's events hands them on here.
    virtual void endOfWake() {}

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
    // The first kButtons are the standard events'; the rest only detailed events look at.
    int32_t buttonDown[kDetailButtons] = {};
    int32_t dragging = 0;
    int32_t pressPos[kDetailButtons][3] = {};
    int32_t clickCount[kDetailButtons] = {};
    int64_t lastClickTime[kDetailButtons] = {};  // full clock width: a 2^32 ms gap is no double click
    std::atomic<int32_t> minX{0};
    std::atomic<int32_t> maxX{0};
    std::atomic<int32_t> minY{0};
    std::atomic<int32_t> maxY{0};
    std::atomic<int32_t> minZ{0};
    std::atomic<int32_t> maxZ{0};
    std::atomic<int32_t> constrained{0};
    std::atomic<uint32_t> seq{0};  // odd while a writer is inside
    // The mouse's own pointer speed, applied to its motion before the box; Raw unless our Java
    // API sets another. Under a sequence counter of its own (pointer_speed.h).
    PointerSpeedSlot speed;
};

// The slot table with its count and the click span.
struct MouseModel {
    explicit MouseModel(const Clock& c) : clock(&c) {}

    MouseSlot slots[kMaxSlots];
    std::atomic<int32_t> slotCount{0};
    std::atomic<int32_t> clickCountTimeSpan{kDefaultClickCountTimeSpan};
    // Bit s: slot s got a box or a location since the pump last looked, which its next poll must
    // apply to that mouse whether or not the mouse has anything new to tell.
    std::atomic<uint32_t> settingsChanged{0};
    const Clock* clock;
};

}  // namespace tarnix
