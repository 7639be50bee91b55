#include "device_setup.h"

#include <cstdio>
#include <string>
#include <utility>

#include "../model/slot_table.h"
#include "diagnostics.h"
#include "mouse_keeping.h"

namespace tarnix {

namespace {

enum class Setup { Counted, Skipped, Stopped };

// The device objects and events of the mice in slots 1 and up before a rebuild that keeps mice:
// a mouse that is still attached goes on with its own, which went on collecting what it did
// meanwhile. A new object would start from nothing, and whatever the old one held unread, or
// what came in while the mouse had no object at all, would be lost: a click among it.
struct KeptDevices {
    int32_t count = 0;
    Guid guids[kMaxSlots];
    InputDevice* devices[kMaxSlots];
    EventHandle events[kMaxSlots];
};

// The mice that an enumeration found once the table was full: never read, and said once.
struct LeftOut {
    int32_t count = 0;
    std::string names;
    uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a of the names, to tell one set from another

    void add(const DeviceInstance& instance) {
        const std::string name = instance.instanceName;
        names += (count++ == 0 ? "" : ", ") + name;
        for (unsigned char c : name + '\n') hash = (hash ^ c) * 0x100000001b3ull;
    }
};

struct EnumContext {
    InputState* state;
    InputInterface* input;
    bool rebuild;
    KeptDevices* kept = nullptr;
    LeftOut leftOut = {};
};

// Once for each set of mice left out: a rescan that finds the same ones says nothing again.
void sayLeftOut(InputState& s, const LeftOut& leftOut) {
    const uint64_t said = leftOut.count == 0 ? 0 : leftOut.hash;
    if (said == s.leftOutSaid) return;
    s.leftOutSaid = said;
    if (leftOut.count == 0) return;
    char line[kDiagnosticLineSize];
    const int n = std::snprintf(line, sizeof line, "%d mice are not read, past the %d the table holds: %s\n",
                                int(leftOut.count), kMaxSlots - 1, leftOut.names.c_str());
    if (n >= static_cast<int>(sizeof line)) line[sizeof line - 2] = '\n';
    emitHookedDiagnostic(line);
}

void retire(InputState& s, InputDevice* device, EventHandle event) {
    if (device != nullptr) {
        s.di.unacquire(device);
        s.di.release(device);
    }
    if (event != nullptr) s.os.closeEvent(event);
}

// A window handle as the int that "%d" takes: only its low 32 bits are significant.
int windowAsInt(WindowHandle window) {
    return static_cast<int>(static_cast<uint32_t>(window));
}

// The eight steps of one mouse's setup into its slot.
Setup configureDevice(EnumContext& ctx, const DeviceInstance& instance, int slot) {
    InputState& s = *ctx.state;
    const DirectInput8& di = s.di;
    if (failed(di.createDevice(ctx.input, instance.guidInstance, &s.devices[slot])) ||
        s.devices[slot] == nullptr) {
        s.devices[slot] = nullptr;
        diag("Failed to create\n");
        return Setup::Skipped;
    }
    InputDevice* device = s.devices[slot];
    if (failed(di.setDataFormat(device))) {
        diag("Failed to set data format\n");
        return Setup::Skipped;
    }
    const WindowHandle window = s.boundWindow.load(std::memory_order_relaxed);
    if (ctx.rebuild) diag("hwnd is %d\n", windowAsInt(window));
    const HResult coop = di.setCooperativeLevel(device, window, s.cooperativeLevel.load(std::memory_order_relaxed));
    if (failed(coop)) {
        reportCooperativeLevelFailure(coop);
        return Setup::Skipped;
    }
    s.events[slot] = s.os.createEvent(EventPurpose::Notification);
    if (s.events[slot] == nullptr) {
        diag("Error while creating event\n");
        return Setup::Stopped;
    }
    if (failed(di.setEventNotification(device, s.events[slot]))) {
        diag("Could not associate device with event\n");
        return Setup::Stopped;
    }
    // A window behind another cannot have its mice now, and gets them at its focus regain: such a
    // mouse is counted, or a hot-plug while the window is behind would lose every mouse after it.
    const HResult acquired = di.acquire(device);
    if (failed(acquired) && acquired != di::kOtherAppHasPrio) {
        diag("Could not acquire mouse\n");
        return Setup::Stopped;
    }
    resetSlot(s.model, slot);
    s.identities[slot] = instance;
    return Setup::Counted;
}

// A mouse that fails takes back what it made: nothing half set up stays behind in the slot.
Setup setupDevice(EnumContext& ctx, const DeviceInstance& instance, int slot) {
    if (slot < 0 || slot >= kMaxSlots) return Setup::Stopped;
    retireSlot(*ctx.state, slot);
    const Setup result = configureDevice(ctx, instance, slot);
    if (result != Setup::Counted) retireSlot(*ctx.state, slot);
    return result;
}

int firstEnumerationCallback(const DeviceInstance* instance, void* reference) {
    auto& ctx = *static_cast<EnumContext*>(reference);
    MouseModel& model = ctx.state->model;
    const int slot = model.slotCount.load(std::memory_order_relaxed);
    if (slot >= kMaxSlots) {
        ctx.leftOut.add(*instance);
        return kEnumContinue;
    }
    switch (setupDevice(ctx, *instance, slot)) {
        case Setup::Counted:
            // Published after the slot's table entries, for a pump that reads the count first.
            model.slotCount.store(slot + 1, std::memory_order_release);
            return kEnumContinue;
        case Setup::Skipped:
            return kEnumContinue;
        case Setup::Stopped:
            break;
    }
    return kEnumStop;
}

// A kept mouse into its new slot with its own device object and event, acquired again where it
// had lost its acquisition; false when there is none for it or the object is of a device that
// went meanwhile (and has been plugged in again), which then gets a new one.
bool reuseKept(EnumContext& ctx, const DeviceInstance& instance, int slot) {
    KeptDevices* kept = ctx.kept;
    InputState& s = *ctx.state;
    if (kept == nullptr || slot < 1 || slot >= kMaxSlots) return false;
    for (int32_t i = 0; i < kept->count; ++i) {
        if (kept->devices[i] == nullptr || !sameGuid(kept->guids[i], instance.guidInstance)) continue;
        InputDevice* device = std::exchange(kept->devices[i], nullptr);
        EventHandle event = std::exchange(kept->events[i], nullptr);
        // Acquired already, it changes nothing; a window behind gets it at its focus regain.
        const HResult acquired = s.di.acquire(device);
        if (failed(acquired) && acquired != di::kOtherAppHasPrio) {
            retire(s, device, event);
            return false;
        }
        retireSlot(s, slot);
        s.devices[slot] = device;
        s.events[slot] = event;
        s.identities[slot] = instance;
        return true;
    }
    return false;
}

int rebuildCallback(const DeviceInstance* instance, void* reference) {
    auto& ctx = *static_cast<EnumContext*>(reference);
    InputState& s = *ctx.state;
    if (s.rescanCounter == 0) {  // the first mouse keeps slot 0
        s.rescanCounter = 1;
        return kEnumContinue;
    }
    if (s.rescanCounter >= kMaxSlots) {
        ctx.leftOut.add(*instance);
        return kEnumContinue;
    }
    if (reuseKept(ctx, *instance, s.rescanCounter)) {
        ++s.rescanCounter;
        return kEnumContinue;
    }
    switch (setupDevice(ctx, *instance, s.rescanCounter)) {
        case Setup::Counted:
            ++s.rescanCounter;
            return kEnumContinue;
        case Setup::Skipped:
            return kEnumContinue;
        case Setup::Stopped:
            break;
    }
    return kEnumStop;
}

}  // namespace

void reportCooperativeLevelFailure(HResult hr) {
    if (hr == di::kInvalidArg) {
        diag("Invalid parameter when setting cooperative level\n");
    } else if (hr == di::kNotInitialized) {
        diag("Not initialized error when setting cooperative level\n");
    } else {
        diag("Error when setting cooperative level\n");
    }
}

void retireSlot(InputState& s, int slot) {
    retire(s, std::exchange(s.devices[slot], nullptr), std::exchange(s.events[slot], nullptr));
}

void firstEnumeration(InputState& s) {
    std::lock_guard<std::mutex> lock(s.deviceLock);
    if (s.released || s.directInput == nullptr) return;
    EnumContext ctx{&s, s.directInput, false};
    s.di.enumDevices(s.directInput, kDevTypeMouse, firstEnumerationCallback, &ctx,
                     kEnumAttachedOnly);
    sayLeftOut(s, ctx.leftOut);
}

void rebuildEnumeration(InputState& s, bool keepDevices) {
    KeptDevices kept;
    if (keepDevices) {
        const int32_t count = s.model.slotCount.load(std::memory_order_relaxed);
        for (int slot = 1; slot < count && slot < kMaxSlots; ++slot) {
            if (s.devices[slot] == nullptr) continue;
            kept.guids[kept.count] = s.identities[slot].guidInstance;
            kept.devices[kept.count] = std::exchange(s.devices[slot], nullptr);
            kept.events[kept.count] = std::exchange(s.events[slot], nullptr);
            ++kept.count;
        }
    }
    for (int slot = 1; slot < kMaxSlots; ++slot) retireSlot(s, slot);
    s.rescanCounter = 0;
    EnumContext ctx{&s, s.directInput, true, keepDevices ? &kept : nullptr};
    s.di.enumDevices(s.directInput, kDevTypeMouse, rebuildCallback, &ctx, kEnumAttachedOnly);
    sayLeftOut(s, ctx.leftOut);
    // The mice that went, or that the table no longer has room for.
    for (int32_t i = 0; i < kept.count; ++i) retire(s, kept.devices[i], kept.events[i]);
}

}  // namespace tarnix
