#include "device_hub.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

#include "../../input/diagnostics.h"
#include "../../model/mouse_model.h"
#include "sample_ring.h"

namespace tarnix::hub {

namespace {

constexpr HResult kNoEffect = 1;                                    // DI_NOEFFECT, S_FALSE
constexpr HResult kNotImplemented = static_cast<HResult>(0x80004001u);  // E_NOTIMPL

constexpr uint8_t kAllButtons = 0x1F;

int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t wrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// FNV-1a, 64 bits, from a given start.
uint64_t fnv1a(const std::string& s, uint64_t h) {
    for (unsigned char c : s) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

bool sameGuid(const Guid& a, const Guid& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

const Guid kSystemMouseGuid = {0x6F1D2B60, 0xD5A0, 0x11CF,
                               {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

Guid guidForKey(const std::string& key) {
    const uint64_t h1 = fnv1a(key, 0xcbf29ce484222325ull);
    const uint64_t h2 = fnv1a(key, h1 ^ 0x9e3779b97f4a7c15ull);
    Guid g{};
    g.data1 = static_cast<uint32_t>(h1 >> 32);
    g.data2 = static_cast<uint16_t>(h1 >> 16);
    g.data3 = static_cast<uint16_t>((h1 & 0x0FFF) | 0x8000);  // version 8: made up by us
    for (int i = 0; i < 8; ++i) g.data4[i] = static_cast<uint8_t>(h2 >> (8 * i));
    g.data4[0] = static_cast<uint8_t>((g.data4[0] & 0x3F) | 0x80);  // the RFC 4122 variant
    return g;
}

namespace {

// One reading's worth: motion summed since the sample began, the buttons it ended with, and
// when its last report came.
struct Sample {
    int32_t dx = 0;
    int32_t dy = 0;
    int32_t dz = 0;
    int32_t dh = 0;
    uint8_t buttons = 0;
    int64_t timeNs = 0;

    bool moved() const { return dx != 0 || dy != 0 || dz != 0 || dh != 0; }
};

// What the hub knows of one source whatever its device objects do: the buttons it holds, and
// where an absolute device was last, so that its next report gives a difference.
struct Source {
    SourceId id;
    uint8_t buttons = 0;
    bool havePosition = false;
    int32_t x = 0;
    int32_t y = 0;
};

}  // namespace

struct Hub::Device {
    Hub* hub;
    bool system;
    SourceId source;
    bool formatSet = false;
    WindowHandle window = 0;
    bool exclusive = true;
    bool background = false;  // read whoever has the foreground
    EventHandle event = nullptr;
    bool acquired = false;
    bool gone = false;
    // Since the batch began: something changed, or a failure came that no read has told.
    bool changed = false;
    bool failure = false;
    // A failure that no read has told yet: the loss of the acquisition, the device gone.
    bool untold = false;

    // Samples closed by a button change, oldest first, and the one still collecting.
    SampleRing<Sample> queue;
    Sample open;

    // Whether a read would give a sample that no read gave before.
    bool news() const { return !queue.empty() || open.moved(); }

    void clearSamples(uint8_t buttons) {
        queue.release();  // the memory of a long backlog goes with it
        open = Sample{};
        open.buttons = buttons;
    }

    // The collecting sample ends here and waits to be read; a new one begins with its buttons.
    void close() {
        if (system && queue.size() >= kMaxQueuedSamples) {
            // Nobody waits for the system mouse's reads: its oldest samples become one.
            Sample& next = queue[1];
            next.dx = wrapAdd(next.dx, queue[0].dx);
            next.dy = wrapAdd(next.dy, queue[0].dy);
            next.dz = wrapAdd(next.dz, queue[0].dz);
            next.dh = wrapAdd(next.dh, queue[0].dh);
            queue.pop_front();
        }
        queue.push_back(open);
        const uint8_t buttons = open.buttons;
        open = Sample{};
        open.buttons = buttons;
    }

    Sample pop() {
        const Sample s = queue.front();
        queue.pop_front();
        return s;
    }

    // A report's motion comes before its buttons. A button change ends the sample of the motion
    // before it, which keeps the buttons it was made with, and is a sample of its own: a drag
    // stays a drag up to the release, and a press comes before the motion after it. steps holds
    // the buttons after each of the report's button steps, in order.
    void apply(int32_t dx, int32_t dy, int32_t dz, int32_t dh, const std::array<uint8_t, 3>& steps,
               int64_t timeNs) {
        if (dx != 0 || dy != 0 || dz != 0 || dh != 0) {
            open.dx = wrapAdd(open.dx, dx);
            open.dy = wrapAdd(open.dy, dy);
            open.dz = wrapAdd(open.dz, dz);
            open.dh = wrapAdd(open.dh, dh);
            open.timeNs = timeNs;
            changed = true;
        }
        for (uint8_t buttons : steps) {
            if (buttons == open.buttons) continue;
            if (open.moved()) close();
            open.buttons = buttons;
            open.timeNs = timeNs;
            close();
            changed = true;
        }
    }

    // Whether reads hold the reader back when this device object's queue is full.
    bool waitedFor() const { return acquired && !system; }
};

struct Hub::State {
    std::vector<std::unique_ptr<Device>> devices;
    std::vector<Source> sources;
    uint8_t held = 0;  // the buttons of all sources together
    bool holdChanged = false;
    // A device object stopped being read in this batch: its full queue no longer holds up a
    // reader waiting for room.
    bool readerFreed = false;
    // Counts the losses of the foreground, so that an acquisition that asked the shell before a
    // loss and takes effect after it fails as it would have after the loss.
    uint64_t foregroundLosses = 0;
    bool closing = false;

    Source& source(SourceId id) {
        for (Source& s : sources) {
            if (s.id == id) return s;
        }
        sources.push_back(Source{id});
        return sources.back();
    }

    uint8_t allButtons() const {
        uint8_t b = 0;
        for (const Source& s : sources) b |= s.buttons;
        return b;
    }

    // A device object that is read has no room left: the next batch waits.
    bool full() const {
        return std::any_of(devices.begin(), devices.end(), [](const std::unique_ptr<Device>& d) {
            return d->waitedFor() && d->queue.size() >= kMaxQueuedSamples;
        });
    }

    bool owns(const Device* d) const {
        return std::any_of(devices.begin(), devices.end(),
                           [d](const std::unique_ptr<Device>& p) { return p.get() == d; });
    }


};

Hub::Hub(std::unique_ptr<Shell> shell, const PlatformServices& os)
    : shell_(std::move(shell)), os_(os), state_(std::make_unique<State>()) {}

Hub::~Hub() {
    {
        // A reader that waits for room would wait for reads that no longer come.
        std::lock_guard<std::mutex> lock(m_);
        state_->closing = true;
    }
    room_.notify_all();
    if (started_) shell_->stop();
}

// --- the shell's side -----------------------------------------------------------------------------

Hub::Batch::Batch(Hub& hub, bool mayWait) : hub_(hub), lock_(hub.m_), roomChecked_(!mayWait) {}

Hub::Batch::~Batch() {
    State& st = *hub_.state_;
    // Set under the lock: the library closes a device's event only after releasing the device,
    // which waits for the lock, so no event is set after it was closed.
    for (auto& d : st.devices) {
        const bool wake = d->failure || (d->changed && d->news());
        if (wake && !d->system && d->event != nullptr) hub_.os_.setEvent(d->event);
        d->changed = false;
        d->failure = false;
    }
    const bool holdChanged = std::exchange(st.holdChanged, false);
    const bool readerFreed = std::exchange(st.readerFreed, false);
    lock_.unlock();
    if (readerFreed) hub_.room_.notify_all();
    if (holdChanged) hub_.shell_->holdChanged();
}

void Hub::Batch::report(SourceId id, const Report& r) {
    State& st = *hub_.state_;
    if (!roomChecked_) {
        // Before the batch's first report, so that a batch of losses alone never waits.
        roomChecked_ = true;
        hub_.room_.wait(lock_, [&st] { return st.closing || !st.full(); });
    }
    Source& src = st.source(id);
    int32_t dx = r.dx;
    int32_t dy = r.dy;
    const int64_t timeNs =
        r.timeNs != 0 ? r.timeNs : hub_.os_.clockNs != nullptr ? hub_.os_.clockNs() : 0;
    if (r.absolute) {
        // The first position of a device is where it is, not a move.
        dx = src.havePosition ? wrapSub(r.dx, src.x) : 0;
        dy = src.havePosition ? wrapSub(r.dy, src.y) : 0;
        src.havePosition = true;
        src.x = r.dx;
        src.y = r.dy;
    }
    // Releases of buttons held, then presses, then the releases of buttons that the report
    // pressed too: each step is a state of its own.
    const uint8_t before = src.buttons;
    const uint8_t pressed = r.pressed & kAllButtons;
    const uint8_t released = r.released & kAllButtons;
    const std::array<uint8_t, 3> own = {
        static_cast<uint8_t>(before & ~released),
        static_cast<uint8_t>((before & ~released) | pressed),
        static_cast<uint8_t>(((before & ~released) | pressed) & ~(released & ~before)),
    };
    // The system mouse holds a button while any mouse does; most reports change no button.
    std::array<uint8_t, 3> all = {st.held, st.held, st.held};
    if (own[2] != before || own[1] != before || own[0] != before) {
        for (size_t i = 0; i < own.size(); ++i) {
            src.buttons = own[i];
            all[i] = st.allButtons();
        }
        st.held = all[2];
    }
    for (auto& d : st.devices) {
        if (!d->acquired) continue;
        if (d->system) {
            d->apply(dx, dy, r.wheel, r.hwheel, all, timeNs);
        } else if (d->source == id) {
            d->apply(dx, dy, r.wheel, r.hwheel, own, timeNs);
        }
    }
}

void Hub::Batch::removed(SourceId id) {
    State& st = *hub_.state_;
    for (auto& d : st.devices) {
        if (d->system || d->source != id || d->gone) continue;
        d->gone = true;
        if (d->acquired) {
            d->acquired = false;
            st.holdChanged = true;
            st.readerFreed = true;
            // What the device said before it went is still read, motion included; the pump is
            // woken for that, or for the loss.
            if (d->open.moved()) d->close();
            d->failure = true;
            d->untold = true;
        } else {
            // DirectInput signals nothing for a device that is not acquired.
            d->clearSamples(0);
        }
    }
    st.sources.erase(std::remove_if(st.sources.begin(), st.sources.end(),
                                    [id](const Source& s) { return s.id == id; }),
                     st.sources.end());
    // The buttons the mouse held are held by the system mouse no more.
    st.held = st.allButtons();
    const int64_t now = hub_.os_.clockNs != nullptr ? hub_.os_.clockNs() : 0;
    for (auto& d : st.devices) {
        if (d->system && d->acquired) d->apply(0, 0, 0, 0, {st.held, st.held, st.held}, now);
    }
}

void Hub::Batch::foregroundLost() {
    State& st = *hub_.state_;
    ++st.foregroundLosses;
    for (auto& d : st.devices) {
        if (!d->acquired || d->background) continue;
        d->acquired = false;
        d->clearSamples(0);
        d->failure = true;  // the pump wakes, reads not-acquired, and its re-acquire fails
        d->untold = true;
        st.holdChanged = true;
        st.readerFreed = true;
    }
}

void Hub::awaitRoom() {
    std::unique_lock<std::mutex> lock(m_);
    room_.wait(lock, [this] { return state_->closing || !state_->full(); });
}

Hold Hub::hold() const {
    std::lock_guard<std::mutex> lock(m_);
    Hold h;
    for (const auto& d : state_->devices) {
        if (!d->acquired) continue;
        h.anyAcquired = true;
        h.exclusive = h.exclusive || d->exclusive;
        h.foreground = h.foreground || !d->background;
        if (h.window == 0) h.window = d->window;
        if (!d->system) h.sources.push_back(d->source);
    }
    return h;
}

void Hub::devicesChanged() {
    std::lock_guard<std::mutex> lock(noticeLock_);
    if (noticeCallback_ != nullptr) noticeCallback_(noticeContext_);
}

HResult Hub::setDeviceChangeNotification(DeviceChangeCallback callback, void* context) {
    std::lock_guard<std::mutex> lock(noticeLock_);
    noticeCallback_ = callback;
    noticeContext_ = context;
    return di::kOk;
}

// --- the DirectInput 8 operations --------------------------------------------------------------

HResult Hub::enumDevices(EnumDevicesCallback callback, void* reference) {
    if (callback == nullptr) return di::kInvalidArg;
    {
        std::lock_guard<std::mutex> lock(startLock_);
        if (!started_) {
            if (!shell_->start(*this)) {
                // Said here, where it happens: the enumeration then reports no mouse at all.
                diag("Could not start reading the mice\n");
                return di::kFail;
            }
            started_ = true;
        }
    }
    const std::vector<SourceInfo> mice = shell_->attachedMice();
    // DirectInput calls back on the enumerating thread, without any lock of the hub: the callback
    // comes back in to create and set up the devices.
    DeviceInstance instance{};
    instance.guidInstance = kSystemMouseGuid;
    std::snprintf(instance.instanceName, sizeof instance.instanceName, "%s", "System mouse");
    std::snprintf(instance.productName, sizeof instance.productName, "%s", "System mouse");
    if (callback(&instance, reference) == kEnumStop) return di::kOk;
    for (const SourceInfo& mouse : mice) {
        instance = DeviceInstance{};
        instance.guidInstance = guidForKey(mouse.key);
        std::snprintf(instance.instanceName, sizeof instance.instanceName, "%s",
                      mouse.displayName.c_str());
        std::snprintf(instance.productName, sizeof instance.productName, "%s",
                      mouse.productName.c_str());
        instance.vendorId = mouse.vendorId;
        instance.productId = mouse.productId;
        instance.absolute = mouse.absolute;
        instance.dpi = mouse.dpi;
        instance.reportRateHz = mouse.reportRateHz;
        if (callback(&instance, reference) == kEnumStop) break;
    }
    return di::kOk;
}

HResult Hub::createDevice(const Guid& instance, InputDevice** out) {
    if (out == nullptr) return di::kInvalidArg;
    *out = nullptr;
    auto device = std::make_unique<Device>();
    device->hub = this;
    device->system = sameGuid(instance, kSystemMouseGuid);
    device->source = 0;
    if (!device->system) {
        bool found = false;
        for (const SourceInfo& mouse : shell_->attachedMice()) {
            if (sameGuid(guidForKey(mouse.key), instance)) {
                device->source = mouse.id;
                found = true;
                break;
            }
        }
        if (!found) return di::kDeviceNotReg;
    }
    std::lock_guard<std::mutex> lock(m_);
    *out = reinterpret_cast<InputDevice*>(device.get());
    state_->devices.push_back(std::move(device));
    return di::kOk;
}

HResult Hub::setDataFormat(InputDevice* device) {
    std::lock_guard<std::mutex> lock(m_);
    auto* d = reinterpret_cast<Device*>(device);
    if (!state_->owns(d)) return di::kInvalidArg;
    if (d->acquired) return di::kAcquired;
    d->formatSet = true;
    return di::kOk;
}

HResult Hub::setCooperativeLevel(InputDevice* device, WindowHandle window, uint32_t flags) {
    auto* d = reinterpret_cast<Device*>(device);
    {
        std::lock_guard<std::mutex> lock(m_);
        if (!state_->owns(d)) return di::kInvalidArg;
        if (d->acquired) return di::kAcquired;
    }
    // Foreground, exclusive or shared, and shared in the background are the ways the library
    // binds its mice; an exclusive hold is for the window in front only.
    if (flags != kExclusiveForeground && flags != kNonExclusiveForeground && flags != kNonExclusiveBackground) {
        return kNotImplemented;
    }
    const HResult check = shell_->checkWindow(window);
    if (failed(check)) return check;
    std::lock_guard<std::mutex> lock(m_);
    if (d->acquired) return di::kAcquired;
    d->window = window;
    d->exclusive = flags == kExclusiveForeground;
    d->background = flags == kNonExclusiveBackground;
    return di::kOk;
}

HResult Hub::setEventNotification(InputDevice* device, EventHandle event) {
    std::lock_guard<std::mutex> lock(m_);
    auto* d = reinterpret_cast<Device*>(device);
    if (!state_->owns(d)) return di::kInvalidArg;
    if (d->acquired) return di::kAcquired;
    d->event = event;
    return di::kOk;
}

HResult Hub::acquire(InputDevice* device) {
    auto* d = reinterpret_cast<Device*>(device);
    WindowHandle window = 0;
    uint64_t losses = 0;
    bool background = false;
    {
        std::lock_guard<std::mutex> lock(m_);
        if (!state_->owns(d)) return di::kInvalidArg;
        if (d->gone) return di::kUnplugged;
        if (!d->formatSet) return di::kInvalidArg;
        if (d->window == 0) return di::kNotInitialized;
        if (d->acquired) return kNoEffect;
        window = d->window;
        losses = state_->foregroundLosses;
        background = d->background;
    }
    if (!background && !shell_->isForeground(window)) return di::kOtherAppHasPrio;
    {
        std::lock_guard<std::mutex> lock(m_);
        if (d->gone) return di::kUnplugged;
        if (d->acquired) return kNoEffect;
        if (!background && state_->foregroundLosses != losses) return di::kOtherAppHasPrio;
        d->acquired = true;
        d->untold = false;
        // Motion counts from here; the buttons are what the device holds now.
        d->clearSamples(d->system ? state_->held : state_->source(d->source).buttons);
    }
    shell_->holdChanged();
    return di::kOk;
}

HResult Hub::unacquire(InputDevice* device) {
    auto* d = reinterpret_cast<Device*>(device);
    {
        std::lock_guard<std::mutex> lock(m_);
        if (!state_->owns(d)) return di::kInvalidArg;
        if (!d->acquired) return kNoEffect;
        d->acquired = false;
        d->clearSamples(0);
    }
    room_.notify_all();
    shell_->holdChanged();
    return di::kOk;
}

HResult Hub::release(InputDevice* device) {
    auto* d = reinterpret_cast<Device*>(device);
    bool wasAcquired = false;
    {
        std::lock_guard<std::mutex> lock(m_);
        auto& devices = state_->devices;
        const auto it = std::find_if(devices.begin(), devices.end(),
                                     [d](const std::unique_ptr<Device>& p) { return p.get() == d; });
        if (it == devices.end()) return di::kInvalidArg;
        wasAcquired = (*it)->acquired;
        devices.erase(it);
    }
    room_.notify_all();
    if (wasAcquired) shell_->holdChanged();
    return di::kOk;
}

HResult Hub::getDeviceSample(InputDevice* device, MouseSample* sample) {
    if (sample == nullptr) return di::kInvalidArg;
    auto* d = reinterpret_cast<Device*>(device);
    Sample s;
    {
        std::lock_guard<std::mutex> lock(m_);
        if (!state_->owns(d)) return di::kInvalidArg;
        if (!d->formatSet) return di::kNotInitialized;
        if (!d->queue.empty() && (d->acquired || d->gone)) {
            s = d->pop();
            if (d->queue.size() + 1 == kMaxQueuedSamples) room_.notify_all();
            // Set again while samples wait, and for a device gone once its last sample is
            // read, so that the pump comes back for them and for the loss.
            const bool more = d->news() || d->gone;
            if (more && !d->system && d->event != nullptr) os_.setEvent(d->event);
        } else if (d->gone) {
            d->untold = false;
            return di::kInputLost;
        } else if (!d->acquired) {
            d->untold = false;
            return di::kNotAcquired;
        } else {
            s = d->open;
            if (d->open.moved()) d->open.dx = d->open.dy = d->open.dz = d->open.dh = 0;
        }
    }
    MouseSample out;
    out.dx = s.dx;
    out.dy = s.dy;
    out.wheel = s.dz;
    out.hwheel = s.dh;
    out.buttons = s.buttons;
    out.timeNs = s.timeNs;
    *sample = out;
    return di::kOk;
}

HResult Hub::getNews(InputDevice* const* devices, uint32_t count, uint64_t* news) {
    if (news == nullptr || count > 64 || (count > 0 && devices == nullptr)) return di::kInvalidArg;
    uint64_t bits = 0;
    {
        std::lock_guard<std::mutex> lock(m_);
        for (uint32_t i = 0; i < count; ++i) {
            auto* d = reinterpret_cast<Device*>(devices[i]);
            if (d == nullptr || !state_->owns(d) || !d->formatSet) continue;
            // What getDeviceSample would give: a sample waiting, motion collected, a failure.
            const bool waiting = (d->acquired || d->gone) && !d->queue.empty();
            if (waiting || (d->acquired && d->open.moved()) || d->untold) bits |= uint64_t{1} << i;
        }
    }
    *news = bits;
    return di::kOk;
}

HResult Hub::getDeviceState(InputDevice* device, uint32_t size, void* state) {
    if (size != kMouseStateSize || state == nullptr) return di::kInvalidArg;
    MouseSample s;
    const HResult hr = getDeviceSample(device, &s);
    if (failed(hr)) return hr;
    MouseState out{};
    out.lX = s.dx;
    out.lY = s.dy;
    out.lZ = s.wheel;
    for (int k = 0; k < 4; ++k) out.rgbButtons[k] = (s.buttons >> k) & 1u ? 0x80 : 0;
    std::memcpy(state, &out, sizeof out);
    return di::kOk;
}

// --- the table -------------------------------------------------------------------------------------

namespace {

Hub& hubOf(InputInterface* input) { return *reinterpret_cast<Hub*>(input); }

Hub& hubOf(InputDevice* device) { return *reinterpret_cast<Hub::Device*>(device)->hub; }

HResult enumDevices(InputInterface* input, uint32_t devType, EnumDevicesCallback callback,
                    void* reference, uint32_t) {
    if (input == nullptr) return di::kInvalidArg;
    if (devType != kDevTypeMouse) return di::kOk;  // the hub has mice only
    return hubOf(input).enumDevices(callback, reference);
}

HResult createDevice(InputInterface* input, const Guid& instance, InputDevice** out) {
    if (input == nullptr) return di::kInvalidArg;
    return hubOf(input).createDevice(instance, out);
}

HResult releaseInterface(InputInterface* input) {
    delete reinterpret_cast<Hub*>(input);
    return di::kOk;
}

HResult setDataFormat(InputDevice* d) { return d ? hubOf(d).setDataFormat(d) : di::kInvalidArg; }
HResult setCooperativeLevel(InputDevice* d, WindowHandle window, uint32_t flags) {
    return d ? hubOf(d).setCooperativeLevel(d, window, flags) : di::kInvalidArg;
}
HResult setEventNotification(InputDevice* d, EventHandle event) {
    return d ? hubOf(d).setEventNotification(d, event) : di::kInvalidArg;
}
HResult acquire(InputDevice* d) { return d ? hubOf(d).acquire(d) : di::kInvalidArg; }
HResult unacquire(InputDevice* d) { return d ? hubOf(d).unacquire(d) : di::kInvalidArg; }
HResult release(InputDevice* d) { return d ? hubOf(d).release(d) : di::kInvalidArg; }
HResult getDeviceState(InputDevice* d, uint32_t size, void* state) {
    return d ? hubOf(d).getDeviceState(d, size, state) : di::kInvalidArg;
}
HResult setDeviceChangeNotification(InputInterface* input, DeviceChangeCallback callback,
                                    void* context) {
    return input ? hubOf(input).setDeviceChangeNotification(callback, context) : di::kInvalidArg;
}

HResult getDeviceSample(InputDevice* d, MouseSample* sample) {
    return d ? hubOf(d).getDeviceSample(d, sample) : di::kInvalidArg;
}
// Every device object of one interface belongs to its hub; any of them leads there.
HResult getNews(InputDevice* const* devices, uint32_t count, uint64_t* news) {
    for (uint32_t i = 0; devices != nullptr && i < count && i < 64; ++i) {
        if (devices[i] != nullptr) return hubOf(devices[i]).getNews(devices, count, news);
    }
    if (news == nullptr || count > 64) return di::kInvalidArg;
    *news = 0;
    return di::kOk;
}

}  // namespace

DirectInput8 operations(HResult (*create)(ModuleHandle, uint32_t, InputInterface**)) {
    return DirectInput8{create,        enumDevices,         createDevice,
                        releaseInterface, setDataFormat,    setCooperativeLevel,
                        setEventNotification, acquire,     unacquire,
                        release,       getDeviceState,    setDeviceChangeNotification,
                        getDeviceSample, getNews};
}

HResult createInterface(std::unique_ptr<Shell> shell, const PlatformServices& os, uint32_t version,
                        InputInterface** out) {
    if (out == nullptr) return di::kInvalidArg;
    *out = nullptr;
    if (version != kDirectInputVersion || shell == nullptr) return di::kInvalidArg;
    *out = reinterpret_cast<InputInterface*>(new Hub(std::move(shell), os));
    return di::kOk;
}

}  // namespace tarnix::hub
