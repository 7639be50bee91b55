// The MouseEventSink realised as calls of the Java object's methods, on the pump thread.
#pragma once

#include <jni.h>

#include "../model/mouse_model.h"
#include "source_state.h"

namespace tarnix {

class JavaSink final : public MouseEventSink {
public:
    explicit JavaSink(SourceState& state) : state_(state) {}

    void generateMouseEvent(int32_t kind, int32_t buttons, int32_t x, int32_t y, int32_t z,
                            int32_t clickCount, int32_t mouse) override;
    void addDevice() override;
    void removeDevice() override;
    void devicesChanged() override;

private:
    void afterCall();

    SourceState& state_;
    bool describedException_ = false;
};

}  // namespace tarnix
