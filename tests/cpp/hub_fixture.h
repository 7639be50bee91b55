// A hub over a shell and events of the test's own: the test is the input system, feeding reports
// as a reader thread would, and decides which windows are child windows and which one is in front.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "model/mouse_model.h"
#include "platform/hub/device_hub.h"

namespace tarnix::testing {

// Events that count how often they were set; the pump's wait is not needed by these tests.
struct CountedEvent {
    std::atomic<int> sets{0};
    std::atomic<bool> set{false};
};

inline EventHandle asHandle(CountedEvent& e) { return reinterpret_cast<EventHandle>(&e); }
inline CountedEvent& counted(EventHandle e) { return *reinterpret_cast<CountedEvent*>(e); }

// The clocks of countingServices().
inline std::atomic<int64_t> countingClock{0};
inline std::atomic<int64_t> countingClockNs{0};

inline const PlatformServices& countingServices() {
    static const PlatformServices os = {
        [](EventPurpose) -> EventHandle { return asHandle(*new CountedEvent); },
        [](EventHandle e) {
            ++counted(e).sets;
            counted(e).set = true;
        },
        [](EventHandle e) { delete &counted(e); },
        [](uint32_t, const EventHandle*) -> uint32_t { return kWaitFailed; },
        []() -> int64_t { return countingClock.load(); },
        [](bool) {},
        [](EventHandle e) { counted(e).set = false; },
        []() -> int64_t { return countingClockNs.load(); },
        nullptr,
    };
    return os;
}

// Auto-reset events and a wait that sleeps until one of them is set, as Win32's do: a pump over
// these wakes only for an event, never to look around.
struct WaitedEvent {
    bool set = false;  // with waitingLock()
    int sets = 0;      // with waitingLock()
};

inline std::mutex& waitingLock() {
    static std::mutex m;
    return m;
}
inline std::condition_variable& waitingChange() {
    static std::condition_variable cv;
    return cv;
}
inline WaitedEvent& waited(EventHandle e) { return *reinterpret_cast<WaitedEvent*>(e); }

inline const PlatformServices& waitingServices() {
    static const PlatformServices os = {
        [](EventPurpose) -> EventHandle { return reinterpret_cast<EventHandle>(new WaitedEvent); },
        [](EventHandle e) {
            {
                std::lock_guard<std::mutex> lock(waitingLock());
                waited(e).set = true;
                ++waited(e).sets;
            }
            waitingChange().notify_all();
        },
        [](EventHandle e) { delete &waited(e); },
        [](uint32_t count, const EventHandle* events) -> uint32_t {
            std::unique_lock<std::mutex> lock(waitingLock());
            for (;;) {
                for (uint32_t i = 0; i < count; ++i) {
                    if (events[i] != nullptr && waited(events[i]).set) {
                        waited(events[i]).set = false;
                        return i;
                    }
                }
                waitingChange().wait(lock);
            }
        },
        []() -> int64_t { return countingClock.load(); },
        [](bool) {},
        [](EventHandle e) {
            std::lock_guard<std::mutex> lock(waitingLock());
            waited(e).set = false;
        },
        nullptr,  // samples tell no time here
        nullptr,  // the wait answers one event, as Windows' does
    };
    return os;
}

class FakeShell final : public hub::Shell {
public:
    struct Shared {
        std::mutex m;
        std::vector<hub::SourceInfo> mice;
        std::set<WindowHandle> childWindows;
        WindowHandle foreground = 0;
        int starts = 0;
        int stops = 0;
        int holdChanges = 0;
        bool refuseStart = false;
        hub::Hub* hub = nullptr;
        // Runs while the hub asks whether a window is in front, as a reader thread might then.
        std::function<void()> whileAskedForeground;
        // Runs as the shell stops, before stop returns: a reader thread of the test's ends there.
        std::function<void()> whileStopping;
    };

    explicit FakeShell(Shared& shared) : s_(shared) {}

    bool start(hub::Hub& hub) override {
        std::lock_guard<std::mutex> lock(s_.m);
        if (s_.refuseStart) return false;
        ++s_.starts;
        s_.hub = &hub;
        return true;
    }
    void stop() override {
        std::function<void()> meanwhile;
        {
            std::lock_guard<std::mutex> lock(s_.m);
            meanwhile = std::move(s_.whileStopping);
            s_.whileStopping = nullptr;
        }
        if (meanwhile) meanwhile();
        std::lock_guard<std::mutex> lock(s_.m);
        ++s_.stops;
        s_.hub = nullptr;
    }
    std::vector<hub::SourceInfo> attachedMice() override {
        std::lock_guard<std::mutex> lock(s_.m);
        return s_.mice;
    }
    HResult checkWindow(WindowHandle window) override {
        std::lock_guard<std::mutex> lock(s_.m);
        if (window == 0) return di::kInvalidArg;
        return s_.childWindows.count(window) != 0 ? di::kHandle : di::kOk;
    }
    bool isForeground(WindowHandle window) override {
        std::function<void()> meanwhile;
        bool answer;
        {
            std::lock_guard<std::mutex> lock(s_.m);
            answer = window != 0 && window == s_.foreground;
            meanwhile = s_.whileAskedForeground;
        }
        if (meanwhile) meanwhile();
        return answer;
    }
    void holdChanged() override {
        std::lock_guard<std::mutex> lock(s_.m);
        ++s_.holdChanges;
    }

private:
    Shared& s_;
};

constexpr WindowHandle kFrame = 0x100;
constexpr WindowHandle kChild = 0x101;

inline hub::SourceInfo mouseInfo(hub::SourceId id) {
    return {id, "mouse-" + std::to_string(id), "Mouse " + std::to_string(id)};
}

inline std::string describe(HResult hr, const MouseState& s) {
    if (failed(hr)) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
        return buf;
    }
    int buttons = 0;
    for (int k = 0; k < 4; ++k) buttons |= (s.rgbButtons[k] & 0x80) ? 1 << k : 0;
    return std::to_string(s.lX) + " " + std::to_string(s.lY) + " " + std::to_string(s.lZ) + " b" +
           std::to_string(buttons);
}

// One hub with its interface, as the library holds it, and helpers that speak DirectInput.
class HubFixture : public ::testing::Test {
protected:
    static HResult create(ModuleHandle, uint32_t version, InputInterface** out) {
        return hub::createInterface(std::make_unique<FakeShell>(*current), *services, version,
                                    out);
    }

    void SetUp() override {
        current = &shell;
        shell.foreground = kFrame;
        di = hub::operations(create);
        ASSERT_EQ(di.directInput8Create(nullptr, kDirectInputVersion, &input), di::kOk);
    }
    void TearDown() override {
        for (InputDevice* d : devices) di.release(d);
        di.releaseInterface(input);
        for (CountedEvent* e : events) delete e;
    }

    void attach(std::initializer_list<hub::SourceId> ids) {
        std::lock_guard<std::mutex> lock(shell.m);
        for (hub::SourceId id : ids) shell.mice.push_back(mouseInfo(id));
    }

    std::vector<DeviceInstance> enumerate() {
        std::vector<DeviceInstance> found;
        di.enumDevices(
            input, kDevTypeMouse,
            [](const DeviceInstance* i, void* ref) {
                static_cast<std::vector<DeviceInstance>*>(ref)->push_back(*i);
                return kEnumContinue;
            },
            &found, kEnumAttachedOnly);
        return found;
    }

    // A device object set up as the library sets one up, acquired; nullptr when a step failed.
    InputDevice* open(const Guid& guid, CountedEvent** event = nullptr, uint32_t level = kExclusiveForeground) {
        InputDevice* d = nullptr;
        if (failed(di.createDevice(input, guid, &d))) return nullptr;
        devices.push_back(d);
        auto* e = new CountedEvent;
        events.push_back(e);
        if (failed(di.setDataFormat(d)) ||
            failed(di.setCooperativeLevel(d, kFrame, level)) ||
            failed(di.setEventNotification(d, asHandle(*e))) || failed(di.acquire(d))) {
            return nullptr;
        }
        if (event != nullptr) *event = e;
        return d;
    }
    InputDevice* openMouse(hub::SourceId id, CountedEvent** event = nullptr, uint32_t level = kExclusiveForeground) {
        return open(hub::guidForKey(mouseInfo(id).key), event, level);
    }

    std::string read(InputDevice* d) {
        MouseState s{};
        const HResult hr = di.getDeviceState(d, kMouseStateSize, &s);
        return describe(hr, s);
    }

    // Reads until a reading fails or shows nothing new (no motion, the buttons of the reading
    // before it), as a pump that is woken again would.
    std::vector<std::string> readAll(InputDevice* d) {
        std::vector<std::string> out;
        int buttons = 0;
        for (size_t i = 0; i < 4 * hub::kMaxQueuedSamples; ++i) {
            MouseState s{};
            const HResult hr = di.getDeviceState(d, kMouseStateSize, &s);
            out.push_back(describe(hr, s));
            if (failed(hr)) break;
            int now = 0;
            for (int k = 0; k < 4; ++k) now |= (s.rgbButtons[k] & 0x80) ? 1 << k : 0;
            if (s.lX == 0 && s.lY == 0 && s.lZ == 0 && now == buttons) break;
            buttons = now;
        }
        return out;
    }

    hub::Hub& hub() { return *shell.hub; }

    static FakeShell::Shared* current;
    // The event services that the hub sets events with: those of the events handed to it.
    static inline const PlatformServices* services = &countingServices();
    FakeShell::Shared shell;
    DirectInput8 di{};
    InputInterface* input = nullptr;
    std::vector<InputDevice*> devices;
    std::vector<CountedEvent*> events;
};

inline FakeShell::Shared* HubFixture::current = nullptr;

// A report of one source, as a reader thread hands it on.
struct Fed {
    hub::SourceId source;
    hub::Report report;
};

inline hub::Report motion(int32_t dx, int32_t dy) {
    hub::Report r;
    r.dx = dx;
    r.dy = dy;
    return r;
}
inline hub::Report at(int32_t x, int32_t y) {
    hub::Report r;
    r.dx = x;
    r.dy = y;
    r.absolute = true;
    return r;
}
inline hub::Report press(uint8_t buttons) {
    hub::Report r;
    r.pressed = buttons;
    return r;
}
inline hub::Report release(uint8_t buttons) {
    hub::Report r;
    r.released = buttons;
    return r;
}
inline hub::Report wheel(int32_t units) {
    hub::Report r;
    r.wheel = units;
    return r;
}

}  // namespace tarnix::testing
