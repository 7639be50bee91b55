#include "rescan.h"

#include <algorithm>

#include "device_setup.h"

namespace tarnix {

namespace {

int countingCallback(const DeviceInstance*, void* reference) {
    ++static_cast<InputState*>(reference)->rescanCounter;
    return kEnumContinue;
}

}  // namespace

void rescanDevices(InputState& s, MouseEventSink& sink) {
    int32_t old = 0;
    int32_t rebuilt = 0;
    int32_t attached = 0;
    {
        std::lock_guard<std::mutex> lock(s.deviceLock);
        if (s.released) return;
        s.rescanCounter = 0;
        s.di.enumDevices(s.directInput, kDevTypeMouse, countingCallback, &s, kEnumAttachedOnly);
        // Mice beyond the table can never be configured: they are no change.
        attached = std::min(s.rescanCounter, static_cast<int32_t>(kMaxSlots));
        old = s.model.slotCount.load(std::memory_order_relaxed);
        if (attached == old) return;
        rebuildEnumeration(s);
        rebuilt = s.rescanCounter;
        s.model.slotCount.store(rebuilt, std::memory_order_release);
    }
    if (attached > old) {
        for (int32_t i = old; i < rebuilt; ++i) sink.addDevice();
    } else {
        for (int32_t i = rebuilt; i < old; ++i) sink.removeDevice();
    }
}

void gainedFocus(InputState& s) {
    std::lock_guard<std::mutex> lock(s.deviceLock);
    if (s.released) return;
    const WindowHandle window = s.boundWindow.load(std::memory_order_relaxed);
    const int32_t count = s.model.slotCount.load(std::memory_order_relaxed);
    for (int slot = 0; slot < count; ++slot) {
        InputDevice* device = s.devices[slot];
        if (device == nullptr) continue;
        const HResult hr = s.di.setCooperativeLevel(device, window, kExclusiveForeground);
        if (failed(hr)) reportCooperativeLevelFailure(hr);
        s.di.acquire(device);
    }
}

}  // namespace tarnix
