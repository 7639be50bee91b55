#include "event_synthesis.h"

#include "slot_lock.h"

namespace tarnix {

namespace {

constexpr int32_t kButtonBit[kDetailButtons] = {PRIMARY_BUTTON, SECONDARY_BUTTON, THIRD_BUTTON,
                                                FOURTH_BUTTON, FIFTH_BUTTON};

// 32-bit sum that wraps around instead of overflowing.
int32_t wrappingAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// The minimum is tested first: with a minimum above the maximum every value that is not below
// the minimum becomes the maximum.
int32_t clampAxis(int32_t v, int32_t lo, int32_t hi) {
    if (v < lo) return lo;
    if (v > hi) return hi;
    return v;
}

struct Position {
    int32_t x, y, z;
    bool operator==(const Position& o) const { return x == o.x && y == o.y && z == o.z; }
};

int downBit(const MouseSample& s, int k) { return (s.buttons >> k) & 1u ? 1 : 0; }

// A standard sink sees three buttons and the position alone; a detailed one sees five, and the
// sample's own motion, which a box may have held in place.
struct SampleStep {
    MouseModel& model;
    MouseSlot& slot;
    MouseEventSink& sink;
    int32_t mouse;
    const MouseSample& sample;
    bool detailed;
    int buttons;  // kButtons or kDetailButtons
    Position stored;
    Position next;
    int32_t down[kDetailButtons] = {};
    int32_t downMask = 0;  // detailed: the buttons down as of the event in delivery
    bool sent = false;

    void send(int32_t kind, int32_t button, int32_t clickCount) {
        sent = true;
        if (!detailed) {
            sink.generateMouseEvent(kind, button, next.x, next.y, next.z, clickCount, mouse);
            return;
        }
        const bool motion = kind == MOUSE_MOVED || kind == MOUSE_DRAGGED;
        const bool wheel = kind == MOUSE_WHEEL;
        sink.mouseEventDetail(MouseEventDetail{kind, button, downMask, next.x, next.y, next.z,
                                               motion ? sample.dx : 0, motion ? sample.dy : 0,
                                               wheel ? sample.wheel : 0, wheel ? sample.hwheel : 0,
                                               clickCount, mouse, sample.timeNs});
    }

    void emitButtons() {
        // One reading of the clock stamps every click of the sample; it is taken at the first
        // click, as most samples have none.
        int64_t now = 0;
        bool haveNow = false;
        for (int k = 0; k < buttons; ++k) {
            if (down[k] && !slot.buttonDown[k]) {
                downMask |= kButtonBit[k];
                send(MOUSE_PRESSED, kButtonBit[k], 0);
                slot.pressPos[k][0] = next.x;
                slot.pressPos[k][1] = next.y;
                slot.pressPos[k][2] = next.z;
            }
        }
        for (int k = 0; k < buttons; ++k) {
            if (!slot.buttonDown[k] || down[k]) continue;
            downMask &= ~kButtonBit[k];
            send(MOUSE_RELEASED, kButtonBit[k], 0);
            const Position pressed{slot.pressPos[k][0], slot.pressPos[k][1], slot.pressPos[k][2]};
            if (!(next == pressed)) continue;
            if (!haveNow) {
                now = model.clock->nowMs();
                haveNow = true;
            }
            const int64_t span = model.clickCountTimeSpan.load(std::memory_order_relaxed);
            if (slot.clickCount[k] > 0 && now - slot.lastClickTime[k] < span) {
                slot.clickCount[k] = static_cast<int32_t>(static_cast<uint32_t>(slot.clickCount[k]) + 1u);
            } else {
                slot.clickCount[k] = 1;
            }
            slot.lastClickTime[k] = now;
            send(MOUSE_CLICKED, kButtonBit[k], slot.clickCount[k]);
        }
    }

    bool moves() const {
        if (!detailed) return !(next == stored);
        // The wheel's own change of z is its wheel event; any other change of the position is a
        // box that moved the mouse.
        if (sample.dx != 0 || sample.dy != 0) return true;
        if (next.x != stored.x || next.y != stored.y) return true;
        return next.z != stored.z && sample.wheel == 0;
    }

    bool buttonsChanged() const {
        for (int k = 0; k < buttons; ++k) {
            if (down[k] != slot.buttonDown[k]) return true;
        }
        return false;
    }

    void emitMotion() {
        if (!moves()) {
            // A turn of a wheel alone is no motion of a detailed sink's mouse: a drag goes on
            // across it, as the standard events' drag goes on across the wheel's motion of z.
            if (!(detailed && (sample.wheel != 0 || sample.hwheel != 0) && !buttonsChanged())) slot.dragging = 0;
            return;
        }
        slot.dragging = 0;
        int32_t held = 0;
        for (int k = 0; k < buttons; ++k) {
            if (slot.buttonDown[k] && down[k]) held += kButtonBit[k];
        }
        if (held != 0) {
            send(MOUSE_DRAGGED, held, 0);
            slot.dragging = 1;
        } else {
            send(MOUSE_MOVED, 0, 0);
        }
    }

    void emitWheel() {
        if (detailed && (sample.wheel != 0 || sample.hwheel != 0)) send(MOUSE_WHEEL, 0, 0);
    }
};

}  // namespace

void processSample(MouseModel& model, int slotIndex, const MouseSample& sample,
                   MouseEventSink& sink) {
    if (slotIndex < 1 || slotIndex >= kMaxSlots) return;
    MouseSlot& slot = model.slots[slotIndex];
    const bool detailed = sink.detailed();
    const int buttons = detailed ? kDetailButtons : kButtons;

    // Most reads of a poll find a mouse that did not move: with no motion, the same buttons and no
    // box that could move it, such a sample sends nothing and changes nothing but the drag flag.
    if (sample.dx == 0 && sample.dy == 0 && sample.wheel == 0 && (!detailed || sample.hwheel == 0) &&
        slot.constrained.load(std::memory_order_relaxed) == 0) {
        bool same = true;
        for (int k = 0; k < buttons; ++k) same = same && downBit(sample, k) == slot.buttonDown[k];
        if (same) {
            slot.dragging = 0;
            return;
        }
    }
    const SlotView view = readSlotView(slot);

    SampleStep step{model, slot, sink, slotIndex - 1, sample, detailed, buttons,
                    {view.x, view.y, view.z}, {}};
    const PointerDelta moved = applyPointerSpeed(slot.speed, sample.dx, sample.dy, sample.timeNs);
    step.next = {wrappingAdd(view.x, moved.dx), wrappingAdd(view.y, moved.dy),
                 wrappingAdd(view.z, sample.wheel)};
    for (int k = 0; k < buttons; ++k) {
        step.down[k] = downBit(sample, k);
        if (slot.buttonDown[k]) step.downMask |= kButtonBit[k];
    }
    if (view.constrained) {
        step.next.x = clampAxis(step.next.x, view.box.minX, view.box.maxX);
        step.next.y = clampAxis(step.next.y, view.box.minY, view.box.maxY);
        step.next.z = clampAxis(step.next.z, view.box.minZ, view.box.maxZ);
    }

    if (slot.dragging) {
        step.emitMotion();
        step.emitButtons();
    } else {
        step.emitButtons();
        step.emitMotion();
    }
    step.emitWheel();

    // A sample that sent nothing leaves the position as it was read; not storing it then is the
    // same as a setting that lands just after the store, and spares the write lock for every mouse
    // that did not move in a poll.
    if (step.sent || !(step.next == step.stored)) {
        SlotWriteLock lock(slot);
        storePosition(slot, step.next.x, step.next.y, step.next.z);
    }
    for (int k = 0; k < buttons; ++k) slot.buttonDown[k] = step.down[k];
}

void processSample(MouseModel& model, int slot, const MouseState& sample, MouseEventSink& sink) {
    processSample(model, slot, sampleOf(sample, 0), sink);
}

}  // namespace tarnix
