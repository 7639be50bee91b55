#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "../../model/mouse_model.h"
#include "sim.h"

// The opaque handle types of the operation tables are the simulation's own objects here.
namespace tarnix {

struct Event {
    EventPurpose purpose;
    std::atomic<bool> set{false};  // cleared without the world's lock by a reset
    bool closed = false;
};

struct InputDevice {
    int mouse;
    bool released = false;
    bool formatSet = false;
    bool acquired = false;
    int32_t dx = 0, dy = 0, dz = 0;
    Event* event = nullptr;
};

struct InputInterface {
    bool released = false;
};

}  // namespace tarnix

namespace tarnix::sim {

namespace {

struct Failure {
    HResult hresult = 0;
    int32_t remaining = 0;  // -1: every call
};

struct Mouse {
    bool plugged = true;
    uint32_t buttons = 0;
    int64_t window = 0;
};

// The operations that are counted and can be made to fail, by the names the control class uses.
enum Op { DirectInput8Create, EnumDevices, CreateDevice, SetDataFormat, SetCooperativeLevel,
          SetEventNotification, Acquire, Unacquire, Release, GetDeviceState, CreateEvent,
          CloseHandle, kOps };
constexpr const char* kOpNames[kOps] = {
    "DirectInput8Create", "EnumDevices", "CreateDevice", "SetDataFormat", "SetCooperativeLevel",
    "SetEventNotification", "Acquire", "Unacquire", "Release", "GetDeviceState", "CreateEvent",
    "CloseHandle"};

int opIndex(const char* name) {
    for (int i = 0; i < kOps; ++i) {
        if (std::strcmp(name, kOpNames[i]) == 0) return i;
    }
    return -1;
}

// Counts and failures of one mouse's devices, or of the whole system (mouse -1).
struct Ledger {
    int32_t calls[kOps] = {};
    Failure failures[kOps] = {};

    // Counts the call and answers the result of an injected failure, if one is due.
    std::optional<HResult> enter(Op op) {
        ++calls[op];
        Failure& f = failures[op];
        if (f.remaining == 0) return std::nullopt;
        if (f.remaining > 0) --f.remaining;
        return f.hresult;
    }
};

struct World {
    std::mutex m;
    std::condition_variable changed;
    std::vector<Mouse> mice;
    std::vector<Ledger> ledgers;  // one per mouse
    Ledger system;
    std::vector<std::unique_ptr<InputDevice>> devices;
    std::vector<std::unique_ptr<Event>> events;
    std::vector<std::unique_ptr<InputInterface>> interfaces;
    int64_t clock = 0;

    bool pumpRunning = false;
    bool pumpWaiting = false;
    std::vector<Event*> waitSet;

    Mouse* mouse(int id) { return id >= 0 && id < int(mice.size()) ? &mice[id] : nullptr; }
    Ledger* ledger(int id) {
        if (id == -1) return &system;
        return id >= 0 && id < int(ledgers.size()) ? &ledgers[id] : nullptr;
    }
    bool anySet(const std::vector<Event*>& set) const {
        return std::any_of(set.begin(), set.end(), [](Event* e) { return e->set.load(); });
    }
    // Without a running pump, idle means that no change is left for one to take in: a pump that
    // is about to start is waited for, and after the release every event is closed.
    bool idle() const {
        if (pumpRunning) return pumpWaiting && !anySet(waitSet);
        return std::none_of(events.begin(), events.end(), [](const std::unique_ptr<Event>& e) {
            return e->purpose == EventPurpose::Notification && !e->closed && e->set;
        });
    }
};

World& world() {
    static World* w = new World;  // outlives every thread that may still call in at exit
    return *w;
}

[[noreturn]] void misuse(const char* what) {
    std::fprintf(stderr, "simulated input: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

void signal(World& w, Event* e) {
    if (e == nullptr) return;
    if (e->closed) misuse("a device sets an event that was closed");
    e->set = true;
    w.changed.notify_all();
}

void touchDevices(World& w, int mouse, int32_t dx, int32_t dy, int32_t dz) {
    for (auto& d : w.devices) {
        if (d->mouse != mouse || d->released || !d->acquired) continue;
        d->dx = static_cast<int32_t>(static_cast<uint32_t>(d->dx) + static_cast<uint32_t>(dx));
        d->dy = static_cast<int32_t>(static_cast<uint32_t>(d->dy) + static_cast<uint32_t>(dy));
        d->dz = static_cast<int32_t>(static_cast<uint32_t>(d->dz) + static_cast<uint32_t>(dz));
        signal(w, d->event);
    }
}

// Every device operation starts here: checks that the object is alive, counts the call and
// answers an injected failure, if one is due.
std::optional<HResult> enterDevice(World& w, InputDevice* d, Op op) {
    if (d == nullptr) misuse("a device operation on no device");
    if (d->released) misuse("a device operation on a released device");
    return w.ledgers[d->mouse].enter(op);
}

// --- DirectInput 8 operations -------------------------------------------------------------------

HResult directInput8Create(ModuleHandle, uint32_t version, InputInterface** out) {
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    if (out == nullptr) return di::kInvalidArg;
    *out = nullptr;
    if (auto hr = w.system.enter(Op::DirectInput8Create)) return *hr;
    if (version != kDirectInputVersion) return di::kInvalidArg;
    w.interfaces.push_back(std::make_unique<InputInterface>());
    *out = w.interfaces.back().get();
    return di::kOk;
}

HResult enumDevices(InputInterface* input, uint32_t devType, EnumDevicesCallback callback,
                    void* reference, uint32_t flags) {
    World& w = world();
    std::vector<int> attached;
    {
        std::lock_guard<std::mutex> lock(w.m);
        if (input == nullptr || input->released) misuse("EnumDevices on a released interface");
        if (auto hr = w.system.enter(Op::EnumDevices)) return *hr;
        if (devType != kDevTypeMouse || flags != kEnumAttachedOnly || callback == nullptr) {
            return di::kInvalidArg;
        }
        for (int id = 0; id < int(w.mice.size()); ++id) {
            if (w.mice[id].plugged) attached.push_back(id);
        }
    }
    // DirectInput calls back on the enumerating thread, and the callback calls in again.
    for (int id : attached) {
        DeviceInstance instance{};
        instance.guidInstance = {static_cast<uint32_t>(id), 0x7a11, 0x5e5e, {'t', 'a', 'r', 'n', 'i', 'x', 0, 1}};
        std::snprintf(instance.instanceName, sizeof instance.instanceName, "Simulated mouse %d", id);
        if (callback(&instance, reference) == kEnumStop) break;
    }
    return di::kOk;
}

HResult createDevice(InputInterface* input, const Guid& instance, InputDevice** out) {
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    if (input == nullptr || input->released) misuse("CreateDevice on a released interface");
    if (out == nullptr) return di::kInvalidArg;
    *out = nullptr;
    const int id = static_cast<int>(instance.data1);
    Mouse* mouse = w.mouse(id);
    if (mouse == nullptr) return di::kDeviceNotReg;
    if (auto hr = w.ledgers[id].enter(Op::CreateDevice)) return *hr;
    if (!mouse->plugged) return di::kDeviceNotReg;
    auto device = std::make_unique<InputDevice>();
    device->mouse = id;
    w.devices.push_back(std::move(device));
    *out = w.devices.back().get();
    return di::kOk;
}

HResult releaseInterface(InputInterface* input) {
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    if (input == nullptr || input->released) misuse("Release of a released interface");
    input->released = true;
    return di::kOk;
}

HResult setDataFormat(InputDevice* d) {
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    if (auto hr = enterDevice(w, d, Op::SetDataFormat)) return *hr;
    if (d->acquired) return di::kAcquired;
    d->formatSet = true;
    return di::kOk;
}

HResult setCooperativeLevel(InputDevice* d, WindowHandle window, uint32_t flags) {
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    if (auto hr = enterDevice(w, d, Op::SetCooperativeLevel)) return *hr;
    if (flags != kExclusiveForeground || window == 0) return di::kInvalidArg;
    w.mice[d->mouse].window = static_cast<int64_t>(window);
    return di::kOk;
}

HResult setEventNotification(InputDevice* d, EventHandle event) {
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    if (auto hr = enterDevice(w, d, Op::SetEventNotification)) return *hr;
    if (d->acquired) return di::kAcquired;
    if (event != nullptr && event->closed) misuse("SetEventNotification with a closed event");
    d->event = event;
    return di::kOk;
}

HResult acquire(InputDevice* d) {
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    if (auto hr = enterDevice(w, d, Op::Acquire)) return *hr;
    if (!w.mice[d->mouse].plugged) return di::kUnplugged;
    if (!d->formatSet) return di::kInvalidArg;
    if (!d->acquired) {
        d->acquired = true;
        d->dx = d->dy = d->dz = 0;
    }
    return di::kOk;
}

HResult unacquire(InputDevice* d) {
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    if (auto hr = enterDevice(w, d, Op::Unacquire)) return *hr;
    const bool was = d->acquired;
    d->acquired = false;
    return was ? di::kOk : 1;  // DI_NOEFFECT
}

HResult release(InputDevice* d) {
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    if (auto hr = enterDevice(w, d, Op::Release)) return *hr;
    d->released = true;
    d->acquired = false;
    d->event = nullptr;
    return di::kOk;
}

HResult getDeviceState(InputDevice* d, uint32_t size, void* state) {
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    if (auto hr = enterDevice(w, d, Op::GetDeviceState)) return *hr;
    if (size != kMouseStateSize || state == nullptr) return di::kInvalidArg;
    if (!d->formatSet) return di::kNotInitialized;
    if (!w.mice[d->mouse].plugged) return di::kInputLost;
    if (!d->acquired) return di::kNotAcquired;
    MouseState s{};
    s.lX = d->dx;
    s.lY = d->dy;
    s.lZ = d->dz;
    const uint32_t buttons = w.mice[d->mouse].buttons;
    for (int k = 0; k < 4; ++k) s.rgbButtons[k] = (buttons >> k) & 1u ? 0x80 : 0;
    std::memcpy(state, &s, sizeof s);
    d->dx = d->dy = d->dz = 0;
    return di::kOk;
}

// --- Platform services ----------------------------------------------------------------------------

EventHandle createEvent(EventPurpose purpose) {
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    if (purpose == EventPurpose::Notification && w.system.enter(Op::CreateEvent)) return nullptr;
    w.events.push_back(std::make_unique<Event>());
    w.events.back()->purpose = purpose;
    return w.events.back().get();
}

void setEvent(EventHandle e) {
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    signal(w, e);
}

void closeEvent(EventHandle e) {
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    if (e == nullptr || e->closed) misuse("an event closed twice");
    if (w.pumpWaiting && std::find(w.waitSet.begin(), w.waitSet.end(), e) != w.waitSet.end()) {
        misuse("an event closed while the pump waits on it");
    }
    if (e->purpose == EventPurpose::Notification) ++w.system.calls[Op::CloseHandle];
    e->closed = true;
    w.changed.notify_all();
}

uint32_t waitForAny(uint32_t count, const EventHandle* handles) {
    World& w = world();
    std::unique_lock<std::mutex> lock(w.m);
    w.waitSet.assign(handles, handles + count);
    for (Event* e : w.waitSet) {
        if (e == nullptr || e->closed) misuse("a wait on a closed event");
    }
    w.pumpWaiting = true;
    w.changed.notify_all();
    for (;;) {
        for (uint32_t i = 0; i < count; ++i) {
            if (w.waitSet[i]->set) {
                w.waitSet[i]->set = false;  // auto-reset
                w.pumpWaiting = false;
                w.changed.notify_all();
                return i;
            }
        }
        w.changed.wait(lock);
    }
}

int64_t clockMs() {
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    return w.clock;
}

void pumpRunning(bool running) {
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    w.pumpRunning = running;
    if (!running) w.waitSet.clear();
    w.changed.notify_all();
}

const DirectInput8 kDirectInput8 = {
    directInput8Create, enumDevices, createDevice, releaseInterface, setDataFormat,
    setCooperativeLevel, setEventNotification, acquire, unacquire, release, getDeviceState,
};

// Only ever clears: a wait needs no word of it, so it can go without the world's lock, as the
// pump resets an event before every read.
void resetEvent(EventHandle e) {
    if (e == nullptr) misuse("a reset of no event");
    e->set.store(false);
}

const PlatformServices kServices = {
    createEvent, setEvent, closeEvent, waitForAny, clockMs, pumpRunning, resetEvent,
};

const Platform kPlatform = {&kDirectInput8, &kServices};

}  // namespace

const Platform& platform() { return kPlatform; }

int plugIn() {
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    w.mice.emplace_back();
    w.ledgers.emplace_back();
    return int(w.mice.size()) - 1;
}

void unplug(int id) {
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    Mouse* mouse = w.mouse(id);
    if (mouse == nullptr) return;
    mouse->plugged = false;
    for (auto& d : w.devices) {
        if (d->mouse == id) d->acquired = false;
    }
}

void move(int id, int32_t dx, int32_t dy, int32_t dz) {
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    Mouse* mouse = w.mouse(id);
    if (mouse == nullptr || !mouse->plugged) return;
    touchDevices(w, id, dx, dy, dz);
}

void setButtons(int id, int32_t mask) {
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    Mouse* mouse = w.mouse(id);
    if (mouse == nullptr || !mouse->plugged) return;
    mouse->buttons = static_cast<uint32_t>(mask) & 0xFu;
    touchDevices(w, id, 0, 0, 0);
}

void fail(int id, const char* operation, HResult hresult, int32_t times) {
    if (operation == nullptr) return;
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    Ledger* ledger = w.ledger(id);
    if (ledger == nullptr) return;
    const int op = opIndex(operation);
    if (op >= 0) ledger->failures[op] = Failure{hresult, times};
}

int32_t calls(int id, const char* operation) {
    if (operation == nullptr) return 0;
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    Ledger* ledger = w.ledger(id);
    if (ledger == nullptr) return 0;
    const int op = opIndex(operation);
    return op < 0 ? 0 : ledger->calls[op];
}

int64_t window(int id) {
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    Mouse* mouse = w.mouse(id);
    return mouse == nullptr ? 0 : mouse->window;
}

void advanceClock(int64_t ms) {
    if (ms <= 0) return;  // the clock never runs backwards
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    w.clock += ms;
}

bool awaitIdle(int64_t timeoutMs) {
    World& w = world();
    std::unique_lock<std::mutex> lock(w.m);
    return w.changed.wait_for(lock, std::chrono::milliseconds(std::max<int64_t>(timeoutMs, 0)),
                              [&w] { return w.idle(); });
}

void reset() {
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    if (w.pumpRunning) misuse("reset while a pump runs");
    w.mice.clear();
    w.ledgers.clear();
    w.system = Ledger{};
    w.devices.clear();
    w.events.clear();
    w.interfaces.clear();
    w.clock = 0;
    w.pumpWaiting = false;
    w.waitSet.clear();
}

int liveDevices() {
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    return int(std::count_if(w.devices.begin(), w.devices.end(),
                             [](const std::unique_ptr<InputDevice>& d) { return !d->released; }));
}

int liveEvents() {
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    return int(std::count_if(w.events.begin(), w.events.end(), [](const std::unique_ptr<Event>& e) {
        return e->purpose == EventPurpose::Notification && !e->closed;
    }));
}

}  // namespace tarnix::sim
