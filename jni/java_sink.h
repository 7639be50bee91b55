// The MouseEventSink realised as calls of the Java object's methods, on the pump thread.
#pragma once

#include <jni.h>

#include "../model/mouse_model.h"
#include "source_state.h"

namespace tarnix {

// The detailed callback of our Java API: kind, button, buttons down, x, y, z, dx, dy, wheel,
// hwheel, click count, mouse, time in nanoseconds (MouseEventDetail's fields in their order).
constexpr const char* kDetailCallback = "generateMouseEventDetail";
constexpr const char* kDetailSignature = "(IIIIIIIIIIIIJ)V";

class JavaSink final : public MouseEventSink {
public:
    explicit JavaSink(SourceState& state) : state_(state) {}

    void generateMouseEvent(int32_t kind, int32_t buttons, int32_t x, int32_t y, int32_t z,
                            int32_t clickCount, int32_t mouse) override;
    void addDevice() override;
    void removeDevice() override;
    void devicesChanged() override;
    bool detailed() const override { return state_.mouseEventDetailId != nullptr; }
    void mouseEventDetail(const MouseEventDetail& e) override;

private:
    void afterCall();

    SourceState& state_;
    bool describedException_ = false;
};

}  // namespace tarnix
