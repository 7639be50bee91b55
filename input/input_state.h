// What the device layer keeps: the mouse model, the device and event tables, the DirectInput
// interface, the bound window, and the lifetime of it all.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "../model/mouse_model.h"
#include "platform.h"

namespace tarnix {

constexpr int64_t rescanIntervalMs = 5000;

class PlatformClock final : public Clock {
public:
    explicit PlatformClock(const PlatformServices& os) : os_(os) {}
    int64_t nowMs() const override { return os_.clockMs(); }

private:
    const PlatformServices& os_;
};

struct InputState {
    explicit InputState(const Platform& platform)
        : di(*platform.di), os(*platform.os), clock(os), model(clock) {}
    InputState(const InputState&) = delete;
    InputState& operator=(const InputState&) = delete;

    const DirectInput8& di;
    const PlatformServices& os;
    PlatformClock clock;
    MouseModel model;

    // Guards the device and event tables, and the interface, between the threads that change or
    // walk them: setup, the rebuild of a rescan, focus regain and the release. The pump reads
    // them without it: every writer but the release runs on the pump's own thread or before the
    // pump starts, and the release waits until the pump has left.
    std::mutex deviceLock;
    InputDevice* devices[kMaxSlots] = {};
    EventHandle events[kMaxSlots] = {};
    InputInterface* directInput = nullptr;
    ModuleHandle module = nullptr;
    bool released = false;

    std::atomic<WindowHandle> boundWindow{0};
    // How every mouse is bound to the window: exclusive foreground, as the contract binds them,
    // unless a host of our own asks before init to share them with the rest of the desktop, in
    // the foreground only or also in the background.
    std::atomic<uint32_t> cooperativeLevel{kExclusiveForeground};
    std::atomic<int32_t> terminated{0};

    // Lifetime: the library holds the state from load until terminate or unload, and a running
    // pump holds it too; whoever lets go last releases everything.
    std::atomic<int32_t> holders{0};
    std::atomic<bool> pumpActive{false};
    EventHandle wakeEvent = nullptr;

    // Set by the input system's notice of a device that arrived or left, which also sets the
    // wake event: the pump's next wake runs the rescan, due or not.
    std::atomic<bool> devicesChanged{false};

    // What the enumeration told of the mouse in each configured slot; under deviceLock.
    DeviceInstance identities[kMaxSlots] = {};
    // Asked for by a host that follows mice by their identity (the library's own Java API):
    // a rebuild then keeps every mouse still attached as it was, and runs also when other mice
    // are attached in the same number.
    std::atomic<bool> keepMice{false};

    // The set of mice past the table last said to be left out (a hash of their names), 0 for
    // none; under deviceLock.
    uint64_t leftOutSaid = 0;

    int64_t lastRescan = 0;     // pump thread, after load
    int32_t rescanCounter = 0;  // pump thread
};

}  // namespace tarnix
