#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "../../model/mouse_model.h"
#include "sim.h"

// How the world is shared. The control calls that drive mice (move, setButtons) and the reads of
// the pump meet only in the device they both touch: motion sits behind a lock of that device,
// and a read that finds no motion waiting takes no lock and writes nothing but its count. The
// world's lock guards only what comes and goes (mice, devices, events, interfaces). The pump's
// wait sleeps on a lock and condition of its own, and a setter goes near them only when the pump
// said that it sleeps.

namespace tarnix::sim {
namespace {

// The operations that are counted and can be made to fail, by the names the control class uses.
// SetEvent, ResetEvent and Wait are kernel calls on Windows; WaitSleep and LockWait are the
// simulation's own: waits that had to sleep, and locks of the simulation found taken.
enum Op { DirectInput8Create, EnumDevices, CreateDevice, SetDataFormat, SetCooperativeLevel,
          SetEventNotification, Acquire, Unacquire, Release, GetDeviceState, CreateEvent,
          CloseHandle, SetEvent, ResetEvent, Wait, WaitSleep, LockWait, kOps };
constexpr const char* kOpNames[kOps] = {
    "DirectInput8Create", "EnumDevices", "CreateDevice", "SetDataFormat", "SetCooperativeLevel",
    "SetEventNotification", "Acquire", "Unacquire", "Release", "GetDeviceState", "CreateEvent",
    "CloseHandle", "SetEvent", "ResetEvent", "Wait", "WaitSleep", "LockWait"};

[[noreturn]] void misuse(const char* what) {
    std::fprintf(stderr, "simulated input: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

int opIndex(const char* name) {
    for (int i = 0; i < kOps; ++i) {
        if (std::strcmp(name, kOpNames[i]) == 0) return i;
    }
    return -1;
}

struct Failure {
    std::atomic<HResult> hresult{0};
    std::atomic<int32_t> remaining{0};  // -1: every call
};

// One count to a cache line: the driver's SetEvent and the pump's ResetEvent and reads must not
// share one.
struct alignas(64) Count {
    std::atomic<int32_t> n{0};
};

// Counts and failures of one mouse's devices, or of the whole system (mouse -1).
struct Ledger {
    Count calls[kOps];
    alignas(64) Failure failures[kOps];

    void count(Op op) { calls[op].n.fetch_add(1, std::memory_order_relaxed); }

    // Counts the call and answers the result of an injected failure, if one is due.
    std::optional<HResult> enter(Op op) {
        count(op);
        Failure& f = failures[op];
        int32_t r = f.remaining.load(std::memory_order_acquire);
        while (r != 0) {
            if (r < 0 || f.remaining.compare_exchange_weak(r, r - 1, std::memory_order_acq_rel)) {
                return f.hresult.load(std::memory_order_relaxed);
            }
        }
        return std::nullopt;
    }

    void inject(Op op, HResult hresult, int32_t times) {
        Failure& f = failures[op];
        f.remaining.store(0, std::memory_order_relaxed);
        f.hresult.store(hresult, std::memory_order_relaxed);
        f.remaining.store(times, std::memory_order_release);
    }
};

Ledger& systemLedger();

// A lock of the simulation, held for a few instructions at a time: a spin lock that gives up
// the core when it has to wait long, and counts how often it was found taken.
class CountedLock {
public:
    void lock() {
        if (!taken_.exchange(true, std::memory_order_acquire)) return;
        systemLedger().count(Op::LockWait);
        for (int spins = 0;; ++spins) {
            if (!taken_.load(std::memory_order_relaxed) && !taken_.exchange(true, std::memory_order_acquire)) {
                return;
            }
            if (spins >= 64) std::this_thread::yield();
        }
    }
    void unlock() { taken_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> taken_{false};
};

struct Mouse;

}  // namespace
}  // namespace tarnix::sim

// The opaque handle types of the operation tables are the simulation's own objects here.
namespace tarnix {

struct Event {
    EventPurpose purpose = EventPurpose::Notification;
    std::atomic<bool> set{false};
    std::atomic<bool> closed{false};
};

struct InputDevice {
    sim::Mouse* mouse = nullptr;
    std::atomic<bool> released{false};
    std::atomic<bool> formatSet{false};
    std::atomic<bool> cooperative{false};  // has a cooperative level, so the foreground rules hold
    std::atomic<bool> background{false};   // bound for the background: the foreground rules do not
    std::atomic<Event*> event{nullptr};
    // The driver's side: written by the mouse's moves, taken by reads.
    alignas(64) sim::CountedLock lock;
    std::atomic<bool> acquired{false};  // changed under lock
    std::atomic<bool> pending{false};   // motion waits; set under lock
    int32_t dx = 0, dy = 0, dz = 0;     // under lock
    int32_t dh = 0;                     // the horizontal wheel; under lock
};

struct InputInterface {
    std::atomic<bool> released{false};
};

}  // namespace tarnix

namespace tarnix::sim {
namespace {

struct Mouse {
    explicit Mouse(int id) : id(id) {}
    const int id;
    std::atomic<bool> plugged{true};
    std::atomic<uint32_t> buttons{0};
    // When the mouse last reported, on the monotonic clock; stamps what a read takes.
    std::atomic<int64_t> reportNs{0};
    std::atomic<int64_t> window{0};
    Ledger ledger;
    // Taken by every move: on a line of its own, apart from what the pump's reads look at.
    alignas(64) CountedLock devicesLock;
    std::vector<InputDevice*> devices;  // not released; under devicesLock
};

// Mice by id, found without a lock: a control call that moves a mouse never waits for the world.
class MouseTable {
public:
    static constexpr int kChunk = 1024;
    static constexpr int kChunks = 64;

    Mouse* find(int id) const {
        if (id < 0 || id >= count_.load(std::memory_order_acquire)) return nullptr;
        return chunks_[id / kChunk].load(std::memory_order_acquire)[id % kChunk].load(
            std::memory_order_acquire);
    }
    int count() const { return count_.load(std::memory_order_acquire); }

    // Under the world's lock.
    int add() {
        const int id = count_.load(std::memory_order_relaxed);
        if (id == kChunk * kChunks) misuse("more mice plugged in than the simulation holds");
        if (id % kChunk == 0) {
            owned_chunks_.push_back(std::make_unique<std::atomic<Mouse*>[]>(kChunk));
            chunks_[id / kChunk].store(owned_chunks_.back().get(), std::memory_order_release);
        }
        owned_.push_back(std::make_unique<Mouse>(id));
        chunks_[id / kChunk].load(std::memory_order_relaxed)[id % kChunk].store(
            owned_.back().get(), std::memory_order_release);
        count_.store(id + 1, std::memory_order_release);
        return id;
    }

    // Under the world's lock, with no other thread inside.
    void clear() {
        count_.store(0, std::memory_order_release);
        for (auto& c : chunks_) c.store(nullptr, std::memory_order_relaxed);
        owned_.clear();
        owned_chunks_.clear();
    }

private:
    std::atomic<int> count_{0};
    std::atomic<std::atomic<Mouse*>*> chunks_[kChunks] = {};
    std::vector<std::unique_ptr<std::atomic<Mouse*>[]>> owned_chunks_;
    std::vector<std::unique_ptr<Mouse>> owned_;
};

// The pump's wait and what awaitIdle learns of it.
struct Waiter {
    std::mutex m;
    std::condition_variable wake;  // the pump sleeps on it
    std::condition_variable idle;  // awaitIdle sleeps on it
    std::atomic<int32_t> sleepers{0};
    // Under m:
    bool pumpRunning = false;
    bool blocked = false;  // the pump sleeps in its wait
    int idleWatchers = 0;
    std::vector<Event*> waitSet;

    bool anySet() const {
        return std::any_of(waitSet.begin(), waitSet.end(), [](Event* e) { return e->set.load(); });
    }
};

struct World {
    std::mutex m;  // guards what comes and goes, below
    MouseTable mice;
    std::vector<std::unique_ptr<InputDevice>> devices;
    std::vector<std::unique_ptr<Event>> events;
    std::vector<std::unique_ptr<InputInterface>> interfaces;

    Ledger system;
    Waiter waiter;
    std::atomic<int64_t> clock{0};
    std::atomic<bool> foreground{true};
    std::atomic<bool (*)(WindowHandle)> isChildWindow{nullptr};

    // Without a running pump, idle means that no change is left for one to take in: a pump that
    // is about to start is waited for, and after the release every event is closed. Under m and
    // waiter.m.
    bool idle() const {
        if (waiter.pumpRunning) return waiter.blocked && !waiter.anySet();
        return std::none_of(events.begin(), events.end(), [](const std::unique_ptr<Event>& e) {
            return e->purpose == EventPurpose::Notification && !e->closed.load() && e->set.load();
        });
    }
};

World& world() {
    static World* w = new World;  // outlives every thread that may still call in at exit
    return *w;
}

Ledger& systemLedger() { return world().system; }

void notifyIdleWatchers(Waiter& waiter) {
    if (waiter.idleWatchers > 0) waiter.idle.notify_all();
}

// Sets an event that is not set, and wakes the pump only if it sleeps. The order of the event's
// store and the load of the sleepers pairs with the wait's: one of them sees the other.
void signal(Event* e) {
    if (e == nullptr) return;
    if (e->closed.load(std::memory_order_relaxed)) misuse("a device sets an event that was closed");
    if (e->set.load(std::memory_order_seq_cst)) return;
    if (e->set.exchange(true, std::memory_order_seq_cst)) return;
    World& w = world();
    w.system.count(Op::SetEvent);
    if (w.waiter.sleepers.load(std::memory_order_seq_cst) == 0) return;
    std::lock_guard<std::mutex> lock(w.waiter.m);
    w.waiter.wake.notify_all();
}

int64_t monotonicNs();

// Adds motion to every acquired device object of the mouse and sets their events. A move's three
// axes are added under the device's lock, so no read takes half of one.
void touchDevices(Mouse& mouse, int32_t dx, int32_t dy, int32_t dz, int32_t dh = 0) {
    mouse.reportNs.store(monotonicNs(), std::memory_order_release);
    std::lock_guard<CountedLock> devices(mouse.devicesLock);
    for (InputDevice* d : mouse.devices) {
        {
            std::lock_guard<CountedLock> lock(d->lock);
            if (!d->acquired.load(std::memory_order_relaxed)) continue;
            d->dx = static_cast<int32_t>(static_cast<uint32_t>(d->dx) + static_cast<uint32_t>(dx));
            d->dy = static_cast<int32_t>(static_cast<uint32_t>(d->dy) + static_cast<uint32_t>(dy));
            d->dz = static_cast<int32_t>(static_cast<uint32_t>(d->dz) + static_cast<uint32_t>(dz));
            d->dh = static_cast<int32_t>(static_cast<uint32_t>(d->dh) + static_cast<uint32_t>(dh));
            if ((dx | dy | dz | dh) != 0 && !d->pending.load(std::memory_order_relaxed)) {
                d->pending.store(true, std::memory_order_seq_cst);
            }
        }
        signal(d->event.load(std::memory_order_acquire));
    }
}

// Unacquires a device object; answers whether it was acquired.
bool unacquireDevice(InputDevice* d) {
    std::lock_guard<CountedLock> lock(d->lock);
    return d->acquired.exchange(false, std::memory_order_relaxed);
}

// Every device operation starts here: checks that the object is alive, counts the call and
// answers an injected failure, if one is due.
std::optional<HResult> enterDevice(InputDevice* d, Op op) {
    if (d == nullptr) misuse("a device operation on no device");
    if (d->released.load(std::memory_order_relaxed)) misuse("a device operation on a released device");
    return d->mouse->ledger.enter(op);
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
        for (int id = 0; id < w.mice.count(); ++id) {
            if (w.mice.find(id)->plugged) attached.push_back(id);
        }
    }
    // DirectInput calls back on the enumerating thread, and the callback calls in again.
    for (int id : attached) {
        DeviceInstance instance{};
        instance.guidInstance = {static_cast<uint32_t>(id), 0x7a11, 0x5e5e, {'t', 'a', 'r', 'n', 'i', 'x', 0, 1}};
        std::snprintf(instance.instanceName, sizeof instance.instanceName, "Simulated mouse %d", id);
        std::snprintf(instance.productName, sizeof instance.productName, "%s", "Simulated mouse");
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
    Mouse* mouse = w.mice.find(static_cast<int>(instance.data1));
    if (mouse == nullptr) return di::kDeviceNotReg;
    if (auto hr = mouse->ledger.enter(Op::CreateDevice)) return *hr;
    if (!mouse->plugged) return di::kDeviceNotReg;
    auto device = std::make_unique<InputDevice>();
    device->mouse = mouse;
    {
        std::lock_guard<CountedLock> devices(mouse->devicesLock);
        mouse->devices.push_back(device.get());
    }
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
    if (auto hr = enterDevice(d, Op::SetDataFormat)) return *hr;
    if (d->acquired) return di::kAcquired;
    d->formatSet = true;
    return di::kOk;
}

HResult setCooperativeLevel(InputDevice* d, WindowHandle window, uint32_t flags) {
    if (auto hr = enterDevice(d, Op::SetCooperativeLevel)) return *hr;
    if (d->acquired) return di::kAcquired;
    if ((flags != kExclusiveForeground && flags != kNonExclusiveForeground && flags != kNonExclusiveBackground) ||
        window == 0) {
        return di::kInvalidArg;
    }
    auto isChild = world().isChildWindow.load(std::memory_order_acquire);
    if (isChild != nullptr && isChild(window)) return di::kHandle;
    d->mouse->window = static_cast<int64_t>(window);
    d->cooperative = true;
    d->background = flags == kNonExclusiveBackground;
    return di::kOk;
}

HResult setEventNotification(InputDevice* d, EventHandle event) {
    if (auto hr = enterDevice(d, Op::SetEventNotification)) return *hr;
    if (d->acquired) return di::kAcquired;
    if (event != nullptr && event->closed) misuse("SetEventNotification with a closed event");
    d->event.store(event, std::memory_order_release);
    return di::kOk;
}

HResult acquire(InputDevice* d) {
    if (auto hr = enterDevice(d, Op::Acquire)) return *hr;
    if (!d->mouse->plugged) return di::kUnplugged;
    if (!d->formatSet) return di::kInvalidArg;
    if (d->cooperative && !d->background && !world().foreground) return di::kOtherAppHasPrio;
    std::lock_guard<CountedLock> lock(d->lock);
    if (!d->acquired.load(std::memory_order_relaxed)) {
        d->dx = d->dy = d->dz = d->dh = 0;
        d->pending.store(false, std::memory_order_relaxed);
        d->acquired.store(true, std::memory_order_relaxed);
    }
    return di::kOk;
}

HResult unacquire(InputDevice* d) {
    if (auto hr = enterDevice(d, Op::Unacquire)) return *hr;
    return unacquireDevice(d) ? di::kOk : 1;  // DI_NOEFFECT
}

HResult release(InputDevice* d) {
    if (auto hr = enterDevice(d, Op::Release)) return *hr;
    {
        // Off the mouse's list first, so that no move reaches it any more.
        std::lock_guard<CountedLock> devices(d->mouse->devicesLock);
        auto& list = d->mouse->devices;
        list.erase(std::remove(list.begin(), list.end(), d), list.end());
    }
    unacquireDevice(d);
    d->event.store(nullptr, std::memory_order_relaxed);
    d->released = true;
    return di::kOk;
}

// Both reads are one operation, counted and failed as GetDeviceState: the library takes the
// detailed one where it can.
HResult readDevice(InputDevice* d, MouseSample* out) {
    if (auto hr = enterDevice(d, Op::GetDeviceState)) return *hr;
    if (out == nullptr) return di::kInvalidArg;
    if (!d->formatSet.load(std::memory_order_relaxed)) return di::kNotInitialized;
    if (!d->mouse->plugged.load(std::memory_order_relaxed)) return di::kInputLost;
    MouseSample s;
    if (d->pending.load(std::memory_order_seq_cst)) {
        std::lock_guard<CountedLock> lock(d->lock);
        if (!d->acquired.load(std::memory_order_relaxed)) return di::kNotAcquired;
        s.dx = d->dx;
        s.dy = d->dy;
        s.wheel = d->dz;
        s.hwheel = d->dh;
        d->dx = d->dy = d->dz = d->dh = 0;
        d->pending.store(false, std::memory_order_relaxed);
    } else if (!d->acquired.load(std::memory_order_acquire)) {
        return di::kNotAcquired;
    }
    s.buttons = d->mouse->buttons.load(std::memory_order_seq_cst);
    s.timeNs = d->mouse->reportNs.load(std::memory_order_acquire);
    *out = s;
    return di::kOk;
}

HResult getDeviceState(InputDevice* d, uint32_t size, void* state) {
    MouseSample sample;
    const bool valid = size == kMouseStateSize && state != nullptr;
    const HResult hr = readDevice(d, valid ? &sample : nullptr);
    if (failed(hr)) return hr;
    MouseState s{};
    s.lX = sample.dx;
    s.lY = sample.dy;
    s.lZ = sample.wheel;
    for (int k = 0; k < 4; ++k) s.rgbButtons[k] = (sample.buttons >> k) & 1u ? 0x80 : 0;
    std::memcpy(state, &s, sizeof s);
    return di::kOk;
}

HResult getDeviceSample(InputDevice* d, MouseSample* sample) { return readDevice(d, sample); }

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
    if (e == nullptr) misuse("a set of no event");
    signal(e);
}

void closeEvent(EventHandle e) {
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    std::lock_guard<std::mutex> waiting(w.waiter.m);
    if (e == nullptr || e->closed) misuse("an event closed twice");
    if (w.waiter.blocked &&
        std::find(w.waiter.waitSet.begin(), w.waiter.waitSet.end(), e) != w.waiter.waitSet.end()) {
        misuse("an event closed while the pump waits on it");
    }
    if (e->purpose == EventPurpose::Notification) w.system.count(Op::CloseHandle);
    e->closed = true;
    notifyIdleWatchers(w.waiter);
}

// Takes the first set event of the handles, as the auto-reset of a wait does.
uint32_t takeSet(uint32_t count, const EventHandle* handles) {
    for (uint32_t i = 0; i < count; ++i) {
        Event* e = handles[i];
        if (e->set.load(std::memory_order_seq_cst) && e->set.exchange(false, std::memory_order_seq_cst)) {
            return i;
        }
    }
    return kWaitFailed;
}

uint32_t waitForAny(uint32_t count, const EventHandle* handles) {
    World& w = world();
    w.system.count(Op::Wait);
    for (uint32_t i = 0; i < count; ++i) {
        if (handles[i] == nullptr || handles[i]->closed) misuse("a wait on a closed event");
    }
    uint32_t r = takeSet(count, handles);
    if (r != kWaitFailed) return r;

    Waiter& waiter = w.waiter;
    std::unique_lock<std::mutex> lock(waiter.m);
    waiter.waitSet.assign(handles, handles + count);
    waiter.sleepers.fetch_add(1, std::memory_order_seq_cst);
    while ((r = takeSet(count, handles)) == kWaitFailed) {
        waiter.blocked = true;
        notifyIdleWatchers(waiter);
        w.system.count(Op::WaitSleep);
        waiter.wake.wait(lock);
        waiter.blocked = false;
    }
    waiter.sleepers.fetch_sub(1, std::memory_order_seq_cst);
    return r;
}

int64_t clockMs() { return world().clock.load(std::memory_order_acquire); }

// Real time, unlike the clock above: what stamps the samples is the platform's monotonic clock,
// which Java's System.nanoTime reads too (steady_clock is CLOCK_MONOTONIC with glibc).
int64_t monotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void pumpRunning(bool running) {
    World& w = world();
    std::lock_guard<std::mutex> lock(w.waiter.m);
    w.waiter.pumpRunning = running;
    if (!running) w.waiter.waitSet.clear();
    notifyIdleWatchers(w.waiter);
}

const DirectInput8 kDirectInput8 = {
    directInput8Create, enumDevices, createDevice, releaseInterface, setDataFormat,
    setCooperativeLevel, setEventNotification, acquire, unacquire, release, getDeviceState,
    nullptr,  // plugging is found by the rescan on its interval, as with DirectInput
    getDeviceSample,
    nullptr,  // news is what a read finds, as with DirectInput
};

// Only ever clears: a wait needs no word of it. An event that is not set is left alone.
void resetEvent(EventHandle e) {
    if (e == nullptr) misuse("a reset of no event");
    world().system.count(Op::ResetEvent);
    if (e->set.load(std::memory_order_seq_cst)) e->set.store(false, std::memory_order_seq_cst);
}

const PlatformServices kServices = {
    createEvent, setEvent, closeEvent, waitForAny, clockMs, pumpRunning, resetEvent, monotonicNs,
    nullptr,
};

const Platform kPlatform = {&kDirectInput8, &kServices};

}  // namespace

const Platform& platform() { return kPlatform; }

int plugIn() {
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    const int id = w.mice.add();
    return id;
}

void unplug(int id) {
    Mouse* mouse = world().mice.find(id);
    if (mouse == nullptr) return;
    mouse->plugged = false;
    std::lock_guard<CountedLock> devices(mouse->devicesLock);
    for (InputDevice* d : mouse->devices) unacquireDevice(d);
}

void move(int id, int32_t dx, int32_t dy, int32_t dz) {
    Mouse* mouse = world().mice.find(id);
    if (mouse == nullptr || !mouse->plugged.load(std::memory_order_relaxed)) return;
    touchDevices(*mouse, dx, dy, dz);
}

void scroll(int id, int32_t wheel, int32_t hwheel) {
    Mouse* mouse = world().mice.find(id);
    if (mouse == nullptr || !mouse->plugged.load(std::memory_order_relaxed)) return;
    touchDevices(*mouse, 0, 0, wheel, hwheel);
}

void setButtons(int id, int32_t mask) {
    Mouse* mouse = world().mice.find(id);
    if (mouse == nullptr || !mouse->plugged.load(std::memory_order_relaxed)) return;
    const uint32_t buttons = static_cast<uint32_t>(mask) & 0x1Fu;
    if (mouse->buttons.load(std::memory_order_relaxed) != buttons) {
        // Ordered before the event check of touchDevices, as the pump orders its clearing
        // before its second read: one of the two sees the other.
        mouse->buttons.store(buttons, std::memory_order_seq_cst);
    }
    touchDevices(*mouse, 0, 0, 0);
}

void setForeground(bool foreground) {
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    w.foreground = foreground;
    if (foreground) return;
    // As DirectInput does when the window loses the foreground: every acquired object is
    // unacquired and told so through its event, so that a waiting reader finds out at once.
    for (auto& d : w.devices) {
        if (d->released || d->background) continue;
        if (unacquireDevice(d.get())) signal(d->event.load(std::memory_order_acquire));
    }
}

void setWindowInspector(bool (*isChildWindow)(WindowHandle)) {
    world().isChildWindow.store(isChildWindow, std::memory_order_release);
}

void fail(int id, const char* operation, HResult hresult, int32_t times) {
    if (operation == nullptr) return;
    World& w = world();
    Ledger* ledger = &w.system;
    if (id != -1) {
        Mouse* mouse = w.mice.find(id);
        if (mouse == nullptr) return;
        ledger = &mouse->ledger;
    }
    const int op = opIndex(operation);
    if (op >= 0) ledger->inject(static_cast<Op>(op), hresult, times);
}

int32_t calls(int id, const char* operation) {
    if (operation == nullptr) return 0;
    World& w = world();
    const Ledger* ledger = &w.system;
    if (id != -1) {
        const Mouse* mouse = w.mice.find(id);
        if (mouse == nullptr) return 0;
        ledger = &mouse->ledger;
    }
    const int op = opIndex(operation);
    return op < 0 ? 0 : ledger->calls[op].n.load(std::memory_order_relaxed);
}

int64_t window(int id) {
    const Mouse* mouse = world().mice.find(id);
    return mouse == nullptr ? 0 : mouse->window.load();
}

void advanceClock(int64_t ms) {
    if (ms <= 0) return;  // the clock never runs backwards
    world().clock.fetch_add(ms, std::memory_order_acq_rel);
}

bool awaitIdle(int64_t timeoutMs) {
    World& w = world();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<int64_t>(timeoutMs, 0));
    std::unique_lock<std::mutex> lock(w.m);
    std::unique_lock<std::mutex> waiting(w.waiter.m);
    ++w.waiter.idleWatchers;
    bool idle = w.idle();
    while (!idle) {
        // Registered as a watcher and checked under the waiter's lock: a pump that goes to sleep
        // after the check notifies this wait.
        lock.unlock();
        const bool timedOut = w.waiter.idle.wait_until(waiting, deadline) == std::cv_status::timeout;
        waiting.unlock();
        lock.lock();
        waiting.lock();
        idle = w.idle();
        if (timedOut) break;
    }
    --w.waiter.idleWatchers;
    return idle;
}

void reset() {
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    {
        std::lock_guard<std::mutex> waiting(w.waiter.m);
        if (w.waiter.pumpRunning) misuse("reset while a pump runs");
        w.waiter.blocked = false;
        w.waiter.waitSet.clear();
    }
    w.mice.clear();
    w.devices.clear();
    w.events.clear();
    w.interfaces.clear();
    for (int op = 0; op < kOps; ++op) {
        w.system.calls[op].n.store(0, std::memory_order_relaxed);
        w.system.inject(static_cast<Op>(op), 0, 0);
    }
    w.clock = 0;
    w.foreground = true;
    w.isChildWindow = nullptr;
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
