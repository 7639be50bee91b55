#include "rescan.h"

#include <algorithm>

#include "device_setup.h"
#include "mouse_keeping.h"

namespace tarnix {

namespace {

struct CountContext {
    InputState* state;
    Guid attached[kMaxSlots];
};

int countingCallback(const DeviceInstance* instance, void* reference) {
    auto& ctx = *static_cast<CountContext*>(reference);
    int32_t& n = ctx.state->rescanCounter;
    if (n >= 0 && n < kMaxSlots) ctx.attached[n] = instance->guidInstance;
    ++n;
    return kEnumContinue;
}

}  // namespace

void rescanDevices(InputState& s, MouseEventSink& sink) {
    int32_t old = 0;
    int32_t rebuilt = 0;
    int32_t attached = 0;
    const bool keep = s.keepMice.load(std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> lock(s.deviceLock);
        if (s.released) return;
        CountContext count{&s, {}};
        s.rescanCounter = 0;
        s.di.enumDevices(s.directInput, kDevTypeMouse, countingCallback, &count, kEnumAttachedOnly);
        // Mice beyond the table can never be configured: they are no change.
        attached = std::min(s.rescanCounter, static_cast<int32_t>(kMaxSlots));
        old = s.model.slotCount.load(std::memory_order_relaxed);
        if (attached == old && (!keep || sameMice(s, old, count.attached, attached))) return;
        KeptMice kept;
        if (keep) keepMice(s, old, kept);
        rebuildEnumeration(s, keep);
        rebuilt = s.rescanCounter;
        if (keep) restoreMice(s, rebuilt, kept);
        s.model.slotCount.store(rebuilt, std::memory_order_release);
    }
    if (attached > old) {
        for (int32_t i = old; i < rebuilt; ++i) sink.addDevice();
    } else if (attached < old) {
        for (int32_t i = rebuilt; i < old; ++i) sink.removeDevice();
    }
    if (keep) sink.devicesChanged();
}

void gainedFocus(InputState& s) {
    std::lock_guard<std::mutex> lock(s.deviceLock);
    if (s.released) return;
    const WindowHandle window = s.boundWindow.load(std::memory_order_relaxed);
    const int32_t count = s.model.slotCount.load(std::memory_order_relaxed);
    for (int slot = 0; slot < count; ++slot) {
        InputDevice* device = s.devices[slot];
        if (device == nullptr) continue;
        const HResult hr = s.di.setCooperativeLevel(device, window, s.cooperativeLevel.load(std::memory_order_relaxed));
        if (failed(hr)) reportCooperativeLevelFailure(hr);
        s.di.acquire(device);
    }
}

}  // namespace tarnix
