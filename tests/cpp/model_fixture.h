// A model fixture: a slot table over a clock the test sets, and a sink that records every call.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "model/event_synthesis.h"
#include "model/mouse_model.h"
#include "model/slot_table.h"

namespace tarnix::testing {

// Time stands still until a test writes now, so results that depend on time do not vary with how
// fast the test runs.
class ManualClock final : public Clock {
public:
    int64_t nowMs() const override { return now; }
    int64_t now = 0;
};

struct MouseEvent {
    int32_t kind, buttons, x, y, z, clickCount, mouse;
    bool operator==(const MouseEvent& o) const {
        return kind == o.kind && buttons == o.buttons && x == o.x && y == o.y && z == o.z &&
               clickCount == o.clickCount && mouse == o.mouse;
    }
};

inline std::ostream& operator<<(std::ostream& os, const MouseEvent& e) {
    return os << "{kind " << e.kind << ", buttons " << e.buttons << ", at " << e.x << "," << e.y
              << "," << e.z << ", clicks " << e.clickCount << ", mouse " << e.mouse << "}";
}

class RecordingSink final : public MouseEventSink {
public:
    void generateMouseEvent(int32_t kind, int32_t buttons, int32_t x, int32_t y, int32_t z,
                            int32_t clickCount, int32_t mouse) override {
        events.push_back({kind, buttons, x, y, z, clickCount, mouse});
    }
    void addDevice() override { ++added; }
    void removeDevice() override { ++removed; }

    std::vector<MouseEvent> events;
    int added = 0;
    int removed = 0;
};

// Bit k of buttonMask presses button k by putting 0x80 in its byte: a mask of 5 (binary 101) gives
// 0x80, 0, 0x80, 0. Bits above the lowest four are ignored.
inline MouseState sample(int32_t dx, int32_t dy, int32_t dz, int buttonMask) {
    MouseState s{dx, dy, dz, {}};
    for (int k = 0; k < 4; ++k) s.rgbButtons[k] = (buttonMask >> k) & 1 ? 0x80 : 0;
    return s;
}

// Slot 1 of a table with two configured slots, reset as device setup leaves it.
struct ModelFixture {
    ModelFixture() {
        model.slotCount = 2;
        resetSlot(model, 0);
        resetSlot(model, 1);
    }
    // Returns only the events this sample caused, since the sink's list is emptied first. The
    // model is not reset between calls, so samples build on each other, and the added and removed
    // counts keep running.
    std::vector<MouseEvent> feed(const MouseState& s, int slot = 1) {
        sink.events.clear();
        processSample(model, slot, s, sink);
        return sink.events;
    }

    // Must stay declared before model: members are initialised in declaration order, and model is
    // built from clock.
    ManualClock clock;
    MouseModel model{clock};
    RecordingSink sink;
};

}  // namespace tarnix::testing
