#include "lifetime.h"

#include "device_setup.h"
#include "diagnostics.h"

namespace tarnix {

namespace {

// On the input system's thread, until the interface is released, which comes before the wake
// event is closed.
void devicesChangedNotice(void* context) {
    auto& s = *static_cast<InputState*>(context);
    s.devicesChanged.store(true, std::memory_order_release);
    if (s.wakeEvent != nullptr) s.os.setEvent(s.wakeEvent);
}

void dropHold(InputState& s) {
    if (s.holders.fetch_sub(1, std::memory_order_acq_rel) == 1) releaseAll(s);
}

}  // namespace

bool loadInput(InputState& s, ModuleHandle module) {
    s.module = module;
    s.lastRescan = s.clock.nowMs();
    InputInterface* input = nullptr;
    if (failed(s.di.directInput8Create(module, kDirectInputVersion, &input)) || input == nullptr) {
        diag("Failed to create direct input\n");
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(s.deviceLock);
        s.directInput = input;
    }
    s.wakeEvent = s.os.createEvent(EventPurpose::Wake);
    if (s.wakeEvent != nullptr) setDiagnosticWake(s.os.setEvent, s.wakeEvent);
    if (s.di.setDeviceChangeNotification != nullptr) {
        s.di.setDeviceChangeNotification(input, devicesChangedNotice, &s);
    }
    s.holders.store(1, std::memory_order_release);
    return true;
}

void terminateInput(InputState& s) {
    if (s.holders.load(std::memory_order_acquire) == 0) return;  // never loaded
    if (s.terminated.exchange(1, std::memory_order_acq_rel) != 0) return;
    if (s.wakeEvent != nullptr) s.os.setEvent(s.wakeEvent);
    dropHold(s);
}

void releaseAll(InputState& s) {
    std::lock_guard<std::mutex> lock(s.deviceLock);
    if (s.released) return;
    s.released = true;
    for (int slot = 0; slot < kMaxSlots; ++slot) retireSlot(s, slot);
    if (s.directInput != nullptr) {
        s.di.releaseInterface(s.directInput);
        s.directInput = nullptr;
    }
    if (s.wakeEvent != nullptr) {
        clearDiagnosticWake(s.wakeEvent);
        s.os.closeEvent(s.wakeEvent);
        s.wakeEvent = nullptr;
    }
}

bool enterPump(InputState& s) {
    int32_t h = s.holders.load(std::memory_order_acquire);
    do {
        if (h == 0) return false;
    } while (!s.holders.compare_exchange_weak(h, h + 1, std::memory_order_acq_rel));
    if (s.terminated.load(std::memory_order_acquire) != 0 ||
        s.pumpActive.exchange(true, std::memory_order_acq_rel)) {
        dropHold(s);
        return false;
    }
    s.os.pumpRunning(true);
    return true;
}

void leavePump(InputState& s) {
    s.os.pumpRunning(false);
    s.pumpActive.store(false, std::memory_order_release);
    dropHold(s);
}

}  // namespace tarnix
