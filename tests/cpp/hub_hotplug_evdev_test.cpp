// The lost click of a hot-plug, over the evdev shell: clicks stream from two mice through the
// stand-in's event device nodes while a third mouse is plugged in and out again and again, each
// time a rebuild of the slots that keeps the mice, with the pump on a thread of its own.
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "evdev_fixture.h"
#include "click_counter.h"
#include "input/device_setup.h"
#include "input/diagnostics.h"
#include "input/event_pump.h"
#include "input/lifetime.h"
#include "platform/evdev/evdev_shell.h"
#include "platform/hub/device_hub.h"
#include "platform/posix/posix_events.h"

namespace tarnix::testing {
namespace {

constexpr auto kPatience = std::chrono::seconds(30);
constexpr WindowHandle kWindow = 7;

// The window always has the focus here.
class InFront final : public evdev::Focus {
public:
    InFront() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~InFront() override { close(fd_); }
    HResult checkWindow(WindowHandle w) override { return w == 0 ? di::kInvalidArg : di::kOk; }
    bool isForeground(WindowHandle w) override { return w == kWindow; }
    bool watch(WindowHandle w) override { return isForeground(w); }
    int fd() override { return fd_; }
    bool drain() override { return false; }
    bool focusHeld() override { return true; }
    bool alive() override { return true; }
    evdev::ScreenSize screen() override { return {1000, 800}; }

private:
    int fd_;
};

HResult createInFront(ModuleHandle, uint32_t version, InputInterface** out) {
    return hub::createInterface(evdev::makeShell(std::make_unique<InFront>()), posixServices, version, out);
}

// TARNIX_STRESS_CLICKS sets the clicks per mouse for a longer run.
TEST(EvdevHotPlug, NoClickIsLostWhileAMouseComesAndGoes) {
    const char* asked = std::getenv("TARNIX_STRESS_CLICKS");
    const int clicks = asked != nullptr && std::atoi(asked) > 0 ? std::atoi(asked) : 3000;
    // What one write carries: far below what a FIFO holds, so that none is refused.
    constexpr int kClicksPerWrite = 25;
    FakeKernel::get().reset();
    evdev::setKernel(&FakeKernel::table());
    FakeRoot root;
    evdev::setRoot(root.dir());
    root.plug("event1", usbMouse("Stream A", "usb-0000:00:14.0-1/input0"));
    root.plug("event2", usbMouse("Stream B", "usb-0000:00:14.0-2/input0"));
    const DirectInput8 di = hub::operations(createInFront);
    const Platform platform{&di, &posixServices};
    InputState state{platform};
    ASSERT_TRUE(loadInput(state, nullptr));
    state.boundWindow = kWindow;
    state.keepMice = true;  // as the library's own Java API asks
    struct Quiet final : DiagnosticHook {
        void deliver(DiagnosticKind, const char*) override {}
    } quiet;
    setDiagnosticHook(&quiet);  // the rebuilds' lines
    firstEnumeration(state);
    ASSERT_EQ(state.model.slotCount.load(), 3);
    ClickCounter counter(state);
    std::thread pump([&] {
        if (!enterPump(state)) return;
        runEventPump(state, counter);
        leavePump(state);
    });
    std::vector<input_event> burst;
    for (int i = 0; i < kClicksPerWrite; ++i) {
        for (int down : {1, 0}) {
            burst.push_back(ev(EV_KEY, BTN_LEFT, down));
            burst.push_back(syn());
        }
    }
    // Two writes in flight at most, so that the FIFOs always have room.
    const auto awaitClicks = [&](int n) {
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while ((counter.of("Stream A").clicks < n || counter.of("Stream B").clicks < n) &&
               std::chrono::steady_clock::now() < end) {
            std::this_thread::yield();
        }
        return counter.of("Stream A").clicks >= n && counter.of("Stream B").clicks >= n;
    };
    bool plugged = false;
    int sent = 0;
    for (; sent < clicks; sent += kClicksPerWrite) {
        root.send("event1", burst);
        root.send("event2", burst);
        if (plugged) {
            root.unplug("event3");
        } else {
            root.plug("event3", usbMouse("Comes and goes", "usb-0000:00:14.0-3/input0"));
        }
        plugged = !plugged;
        // The rebuild of this plug comes while the clicks just written are read.
        const int changes = sent / kClicksPerWrite + 1;
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (counter.added.load() + counter.removed.load() < changes && std::chrono::steady_clock::now() < end) {
            std::this_thread::yield();
        }
        ASSERT_EQ(counter.added.load() + counter.removed.load(), changes) << "a plug was not seen";
        if (!awaitClicks(sent - kClicksPerWrite)) break;
    }
    awaitClicks(sent);
    const ClickCounter::Tally want{sent, sent, sent};
    EXPECT_EQ(counter.of("Stream A"), want);
    EXPECT_EQ(counter.of("Stream B"), want);
    terminateInput(state);
    pump.join();
    drainDiagnostics();
    setDiagnosticHook(nullptr);
    evdev::setKernel(nullptr);
    evdev::setRoot("/");
}

}  // namespace
}  // namespace tarnix::testing
