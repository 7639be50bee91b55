// The device layer over the simulated input system, with a recording sink and a pump thread.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "input/device_setup.h"
#include "input/event_pump.h"
#include "input/lifetime.h"
#include "input/rescan.h"
#include "model_fixture.h"
#include "sim.h"

namespace tarnix::testing {

constexpr HResult kEFail = static_cast<HResult>(0x80004005u);
constexpr WindowHandle kWindow = 0x5a5a;
// Windows that the simulation is told are child windows, as the X11 inspector would tell of the
// component's own window inside its frame.
const std::set<WindowHandle> kChildWindows = {0x5a5b, 0x5a5c};

inline bool isChildWindow(WindowHandle window) { return kChildWindows.count(window) != 0; }

// Runs once, on the thread that reads, right after the next read of a mouse: a change that lands
// between a read and what the pump does next. Set it while the pump sleeps, or from the pump's
// own thread.
inline std::function<void()>& afterNextRead() {
    static std::function<void()> action;
    return action;
}

inline void actAfterRead() {
    if (afterNextRead()) {
        std::function<void()> action = std::move(afterNextRead());
        afterNextRead() = nullptr;
        action();
    }
}

inline HResult readThenAct(InputDevice* device, uint32_t size, void* state) {
    const HResult hr = sim::platform().di->getDeviceState(device, size, state);
    actAfterRead();
    return hr;
}

inline HResult readSampleThenAct(InputDevice* device, MouseSample* sample) {
    const HResult hr = sim::platform().di->getDeviceSample(device, sample);
    actAfterRead();
    return hr;
}

// The simulated input system, with the read above in place of its own.
inline const Platform& testPlatform() {
    static const DirectInput8 di = [] {
        DirectInput8 table = *sim::platform().di;
        table.getDeviceState = readThenAct;
        table.getDeviceSample = readSampleThenAct;
        return table;
    }();
    static const Platform platform{&di, sim::platform().os};
    return platform;
}

// Holds the pump inside a callback until the test opens it.
class Gate {
public:
    void waitOpen() {
        std::unique_lock<std::mutex> lock(m_);
        entered_ = true;
        cv_.notify_all();
        cv_.wait(lock, [this] { return open_; });
    }
    void awaitEntered() {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [this] { return entered_; });
    }
    void open() {
        std::lock_guard<std::mutex> lock(m_);
        open_ = true;
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool entered_ = false;
    bool open_ = false;
};

// Records from the pump thread; read by the test after the pump went idle.
class SharedSink final : public MouseEventSink {
public:
    void generateMouseEvent(int32_t kind, int32_t buttons, int32_t x, int32_t y, int32_t z,
                            int32_t clickCount, int32_t mouse) override {
        {
            std::lock_guard<std::mutex> lock(m_);
            calls_.push_back(describe({kind, buttons, x, y, z, clickCount, mouse}));
        }
        if (onEvent) onEvent();
    }
    void addDevice() override { note("addDevice"); }
    void removeDevice() override { note("removeDevice"); }
    void devicesChanged() override { note("devicesChanged"); }

    std::vector<std::string> take() {
        std::lock_guard<std::mutex> lock(m_);
        std::vector<std::string> out;
        out.swap(calls_);
        return out;
    }

    static std::string describe(const MouseEvent& e) {
        return std::to_string(e.kind) + " " + std::to_string(e.buttons) + " " + std::to_string(e.x) +
               " " + std::to_string(e.y) + " " + std::to_string(e.z) + " " +
               std::to_string(e.clickCount) + " " + std::to_string(e.mouse);
    }

    // Runs on the pump thread after an event is recorded.
    std::function<void()> onEvent;

private:
    void note(const char* what) {
        std::lock_guard<std::mutex> lock(m_);
        calls_.push_back(what);
    }
    std::mutex m_;
    std::vector<std::string> calls_;
};

inline std::string event(int32_t kind, int32_t buttons, int32_t x, int32_t y, int32_t z,
                         int32_t clicks, int32_t mouse) {
    return SharedSink::describe({kind, buttons, x, y, z, clicks, mouse});
}

class InputFixture : public ::testing::Test {
protected:
    InputFixture() {
        sim::reset();
        sim::setWindowInspector(isChildWindow);
        afterNextRead() = nullptr;
        EXPECT_TRUE(loadInput(state, nullptr));
    }
    ~InputFixture() override {
        if (!state.terminated) terminateInput(state);
        joinPump();
    }

    // Plugs in n mice and runs the first enumeration, as init does.
    int32_t init(int mice) {
        for (int i = 0; i < mice; ++i) plugged = sim::plugIn() + 1;
        state.boundWindow = kWindow;
        firstEnumeration(state);
        return state.model.slotCount - 1;
    }

    // Starts the pump and returns once it waits: a change of every mouse that it must take in
    // first, which reports nothing, keeps awaitIdle from answering before the pump runs.
    void startPump() {
        pump = std::thread([this] {
            if (!enterPump(state)) return;
            runEventPump(state, sink);
            leavePump(state);
        });
        for (int m = 0; m < plugged; ++m) sim::move(m, 0, 0, 0);
        idle();
    }

    void joinPump() {
        if (pump.joinable()) pump.join();
    }

    static void idle() { ASSERT_TRUE(sim::awaitIdle(10000)) << "the pump did not become idle"; }

    int32_t slotCount() const { return state.model.slotCount; }

    InputState state{testPlatform()};
    int plugged = 0;
    SharedSink sink;
    std::thread pump;
};

}  // namespace tarnix::testing
