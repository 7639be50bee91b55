// The device layer over the evdev shell, its reader thread and the hub, with a root folder,
// event device nodes and a kernel of the test's own (see evdev_fixture.h), and a window whose
// focus the test moves. The test thread reads the mice as the pump does, so that it waits for
// nothing but what the reader thread delivers.
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "evdev_fixture.h"
#include "input/device_setup.h"
#include "input/event_pump.h"
#include "input/lifetime.h"
#include "input/rescan.h"
#include "model_fixture.h"
#include "platform/evdev/evdev_shell.h"
#include "platform/posix/posix_events.h"

namespace tarnix::testing {
namespace {

constexpr auto kPatience = std::chrono::seconds(30);
constexpr WindowHandle kWindow = 7;
constexpr WindowHandle kOtherWindow = 8;

// Windows 1 to 99 are top-level windows; the focus is where the test puts it.
struct FocusState {
    std::atomic<WindowHandle> focused{0};
    int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ~FocusState() { close(fd); }
    void focus(WindowHandle w) {
        focused.store(w);
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(fd, &one, sizeof one);
    }
};

class FakeFocus final : public evdev::Focus {
public:
    explicit FakeFocus(FocusState& s) : s_(s) {}
    HResult checkWindow(WindowHandle w) override {
        if (w == 0) return di::kInvalidArg;
        return w < 100 ? di::kOk : di::kHandle;
    }
    bool isForeground(WindowHandle w) override { return w != 0 && s_.focused.load() == w; }
    bool watch(WindowHandle w) override {
        watched_ = w;
        return isForeground(w);
    }
    int fd() override { return s_.fd; }
    bool drain() override {
        uint64_t n = 0;
        return read(s_.fd, &n, sizeof n) == sizeof n;
    }
    bool focusHeld() override { return isForeground(watched_); }
    bool alive() override { return true; }
    evdev::ScreenSize screen() override { return {1000, 800}; }

private:
    FocusState& s_;
    WindowHandle watched_ = 0;
};

FocusState* focusState = nullptr;

HResult createFake(ModuleHandle, uint32_t version, InputInterface** out) {
    return hub::createInterface(evdev::makeShell(std::make_unique<FakeFocus>(*focusState)), posixServices, version,
                                out);
}

class EvdevShell : public ::testing::Test {
protected:
    void SetUp() override {
        FakeKernel::get().reset();
        evdev::setKernel(&FakeKernel::table());
        evdev::setRoot(root.dir());
        focusState = &focus;
        focus.focus(kWindow);
    }
    void TearDown() override {
        evdev::setKernel(nullptr);
        evdev::setRoot("/");
    }

    // Loaded and enumerated, bound to kWindow; false when the shell did not start.
    void load() {
        ASSERT_TRUE(loadInput(state, nullptr));
        state.boundWindow = kWindow;
        firstEnumeration(state);
    }

    // Reads the mice, as the pump does, until n events came or the patience is spent.
    std::vector<MouseEvent> take(size_t n) {
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (sink.events.size() < n && std::chrono::steady_clock::now() < end) {
            pollAllMice(state, sink);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::vector<MouseEvent> out(sink.events.begin(), sink.events.begin() + std::min(n, sink.events.size()));
        sink.events.erase(sink.events.begin(), sink.events.begin() + out.size());
        return out;
    }

    template <typename Condition>
    static bool eventually(Condition c) {
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (!c()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    FakeRoot root;
    FocusState focus;
    const DirectInput8 di = hub::operations(createFake);
    const Platform platform{&di, &posixServices};
    InputState state{platform};
    RecordingSink sink;
};

using Events = std::vector<MouseEvent>;

TEST_F(EvdevShell, MiceAreToldApartAndOtherDevicesSkipped) {
    root.plug("event0", keyboard());
    root.plug("event1", usbMouse("Mouse A", "usb-0000:00:14.0-1/input0"));
    root.plug("event2", joystick());
    root.plug("event3", touchpad(false));
    root.plug("event4", usbMouse("Mouse B", "usb-0000:00:14.0-2/input0"));
    ::testing::internal::CaptureStdout();
    load();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(state.model.slotCount.load(), 3) << "the system mouse, A and B";
    ASSERT_TRUE(eventually([] { return FakeKernel::get().held("event1") && FakeKernel::get().held("event4"); }));
    EXPECT_FALSE(FakeKernel::get().held("event0")) << "only the mice are read";

    // A 1 kHz mouse's motion: one report a millisecond, two of them before the pump reads.
    root.send("event1", {ev(EV_REL, REL_X, 3), ev(EV_REL, REL_Y, 4), syn(), ev(EV_REL, REL_X, 1), syn()});
    EXPECT_EQ(take(1), (Events{{MOUSE_MOVED, 0, 4, 4, 0, 0, 0}}));
    root.send("event4", {ev(EV_MSC, MSC_SCAN, 0x90001), ev(EV_KEY, BTN_LEFT, 1), syn()});
    root.send("event4", {ev(EV_MSC, MSC_SCAN, 0x90001), ev(EV_KEY, BTN_LEFT, 0), syn()});
    EXPECT_EQ(take(3), (Events{{MOUSE_PRESSED, PRIMARY_BUTTON, 0, 0, 0, 0, 1},
                               {MOUSE_RELEASED, PRIMARY_BUTTON, 0, 0, 0, 0, 1},
                               {MOUSE_CLICKED, PRIMARY_BUTTON, 0, 0, 0, 1, 1}}));
    // A wheel with hi-res events: a notch is 120 once, not twice.
    root.send("event1", {ev(EV_REL, REL_WHEEL, 1), ev(EV_REL, REL_WHEEL_HI_RES, 120), syn()});
    EXPECT_EQ(take(1), (Events{{MOUSE_MOVED, 0, 4, 4, 120, 0, 0}}));
    terminateInput(state);
    EXPECT_EQ(FakeKernel::get().openCount(), 0) << "every device closed at release";
}

// An absolute pointer's range (EVIOCGABS: 0 to 4095 here) spans the screen (1000 by 800 here);
// its first position is where it is, not a move.
TEST_F(EvdevShell, ATouchscreenIsAnAbsolutePointerScaledToTheScreen) {
    root.plug("event5", touchscreen());
    load();
    ASSERT_EQ(state.model.slotCount.load(), 2);
    root.send("event5", {ev(EV_ABS, ABS_X, 2048), ev(EV_ABS, ABS_Y, 2048), ev(EV_KEY, BTN_TOUCH, 1), syn()});
    root.send("event5", {ev(EV_ABS, ABS_X, 4095), syn(), ev(EV_KEY, BTN_TOUCH, 0), syn()});
    // 2048 is pixel 499 of 1000, 4095 the last one, 999.
    EXPECT_EQ(take(3), (Events{{MOUSE_PRESSED, PRIMARY_BUTTON, 0, 0, 0, 0, 0},
                               {MOUSE_DRAGGED, PRIMARY_BUTTON, 500, 0, 0, 0, 0},
                               {MOUSE_RELEASED, PRIMARY_BUTTON, 500, 0, 0, 0, 0}}));
    terminateInput(state);
}

TEST_F(EvdevShell, MicePluggedInAndOutAreCountedAtTheRescan) {
    root.plug("event1", usbMouse("Mouse A", "usb-0000:00:14.0-1/input0"));
    load();
    ASSERT_EQ(state.model.slotCount.load(), 2);

    root.plug("event2", usbMouse("Mouse B", "usb-0000:00:14.0-2/input0"));
    // inotify on /dev/input: the reader opens the new node before any rescan asks for it.
    ASSERT_TRUE(eventually([] { return FakeKernel::get().openCount() == 2; }));
    rescanDevices(state, sink);
    EXPECT_EQ(state.model.slotCount.load(), 3);
    EXPECT_EQ(sink.added, 1);
    ASSERT_TRUE(eventually([] { return FakeKernel::get().held("event2"); }));
    root.send("event2", {ev(EV_REL, REL_X, -2), syn()});
    EXPECT_EQ(take(1), (Events{{MOUSE_MOVED, 0, -2, 0, 0, 0, 1}}));

    // What a mouse reported before it went is still read; then it is counted out.
    root.send("event1", {ev(EV_REL, REL_Y, 5), syn()});
    root.unplug("event1");
    ASSERT_TRUE(eventually([] { return FakeKernel::get().openCount() == 1; })) << "the node's reader closed";
    EXPECT_EQ(take(1), (Events{{MOUSE_MOVED, 0, 0, 5, 0, 0, 0}}));
    rescanDevices(state, sink);
    EXPECT_EQ(state.model.slotCount.load(), 2);
    EXPECT_EQ(sink.removed, 1);
    root.send("event2", {ev(EV_REL, REL_X, 1), syn()});
    EXPECT_EQ(take(1), (Events{{MOUSE_MOVED, 0, 1, 0, 0, 0, 0}})) << "B is mouse 0 now";
    terminateInput(state);
}

TEST_F(EvdevShell, AMouseThatMayNotBeReadIsSaidOnceAndSkipped) {
    root.plug("event1", usbMouse("Mouse A", "usb-0000:00:14.0-1/input0"));
    root.plug("event2", usbMouse("Mouse B", "usb-0000:00:14.0-2/input0"));
    {
        std::lock_guard<std::mutex> lock(FakeKernel::get().m);
        FakeKernel::get().denied.insert("event2");
    }
    ::testing::internal::CaptureStdout();
    load();
    rescanDevices(state, sink);
    std::string out = ::testing::internal::GetCapturedStdout();
    // The rescan's own line, which the contract prints.
    for (size_t at; (at = out.find("hwnd is 7\n")) != std::string::npos;) out.erase(at, 10);
    EXPECT_EQ(out,
              "The mouse /dev/input/event2 cannot be read (permission denied): add the user to the \"input\" group, "
              "or give access to it with a udev rule, and log in again\n");
    EXPECT_EQ(state.model.slotCount.load(), 2);

    // The udev rule applied: the next rescan takes it.
    {
        std::lock_guard<std::mutex> lock(FakeKernel::get().m);
        FakeKernel::get().denied.clear();
    }
    rescanDevices(state, sink);
    EXPECT_EQ(state.model.slotCount.load(), 3);
    terminateInput(state);
}

TEST_F(EvdevShell, TheGrabFollowsTheFocus) {
    root.plug("event1", usbMouse("Mouse A", "usb-0000:00:14.0-1/input0"));
    root.plug("event2", usbMouse("Mouse B", "usb-0000:00:14.0-2/input0"));
    load();
    FakeKernel& k = FakeKernel::get();
    ASSERT_TRUE(eventually([&] { return k.held("event1") && k.held("event2"); }));

    // The focus goes: the grabs go at once, and nothing more is read.
    focus.focus(kOtherWindow);
    ASSERT_TRUE(eventually([&] { return !k.held("event1") && !k.held("event2"); }));
    root.send("event1", {ev(EV_REL, REL_X, 9), syn()});
    pollAllMice(state, sink);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pollAllMice(state, sink);
    EXPECT_TRUE(sink.events.empty());

    // Back, and gainedFocus: held again, and read again.
    focus.focus(kWindow);
    gainedFocus(state);
    ASSERT_TRUE(eventually([&] { return k.held("event1") && k.held("event2"); }));
    root.send("event1", {ev(EV_REL, REL_X, 2), syn()});
    EXPECT_EQ(take(1), (Events{{MOUSE_MOVED, 0, 2, 0, 0, 0, 0}}));

    // The release lets go of every grab.
    terminateInput(state);
    EXPECT_FALSE(k.held("event1"));
    EXPECT_FALSE(k.held("event2"));
}

TEST_F(EvdevShell, AGrabHeldElsewhereIsSaidOnceAndTakenWhenItIsFree) {
    root.plug("event1", usbMouse("Mouse A", "usb-0000:00:14.0-1/input0"));
    FakeKernel& k = FakeKernel::get();
    {
        std::lock_guard<std::mutex> lock(k.m);
        k.grabbedBy["event1"] = FakeKernel::kElsewhere;
    }
    ::testing::internal::CaptureStdout();
    load();
    ASSERT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> lock(k.m);
        return k.grabCalls >= 3;
    })) << "tried again";
    {
        std::lock_guard<std::mutex> lock(k.m);
        k.grabbedBy.erase("event1");
    }
    ASSERT_TRUE(eventually([&] { return k.held("event1"); }));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Could not hold the mouse /dev/input/event1 for the window (Device or resource busy); trying again\n");
    terminateInput(state);
}

TEST_F(EvdevShell, ButtonsChangedWhileEventsWereDroppedAreRecovered) {
    root.plug("event1", usbMouse("Mouse A", "usb-0000:00:14.0-1/input0"));
    load();
    ASSERT_TRUE(eventually([] { return FakeKernel::get().held("event1"); }));
    root.send("event1", {ev(EV_KEY, BTN_LEFT, 1), syn()});
    FakeKernel::get().press("event1", BTN_LEFT, true);
    EXPECT_EQ(take(1), (Events{{MOUSE_PRESSED, PRIMARY_BUTTON, 0, 0, 0, 0, 0}}));

    // The client's buffer overran: the release of left and a press of right were among what
    // the kernel dropped; EVIOCGKEY tells.
    FakeKernel::get().press("event1", BTN_LEFT, false);
    FakeKernel::get().press("event1", BTN_RIGHT, true);
    root.send("event1", {ev(EV_REL, REL_X, 50), ev(EV_SYN, SYN_DROPPED, 0), ev(EV_REL, REL_X, 60),
                         ev(EV_KEY, BTN_MIDDLE, 1), syn(), ev(EV_REL, REL_X, 1), syn()});
    const Events got = take(4);
    EXPECT_EQ(got, (Events{{MOUSE_PRESSED, SECONDARY_BUTTON, 0, 0, 0, 0, 0},
                           {MOUSE_RELEASED, PRIMARY_BUTTON, 0, 0, 0, 0, 0},
                           {MOUSE_CLICKED, PRIMARY_BUTTON, 0, 0, 0, 1, 0},
                           {MOUSE_DRAGGED, SECONDARY_BUTTON, 1, 0, 0, 0, 0}}))
        << "no motion and no middle button from the dropped events";
    terminateInput(state);
}

// The release while the reader reads without pause, from a real pump thread: nothing hangs and
// every device is let go and closed.
TEST_F(EvdevShell, TheStopWhileReading) {
    root.plug("event1", usbMouse("Mouse A", "usb-0000:00:14.0-1/input0"));
    root.plug("event2", usbMouse("Mouse B", "usb-0000:00:14.0-2/input0"));
    load();
    ASSERT_TRUE(eventually([] { return FakeKernel::get().held("event1"); }));
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        while (writing.load()) {
            root.send("event1", {ev(EV_REL, REL_X, 1), syn()});
            root.send("event2", {ev(EV_KEY, BTN_LEFT, 1), syn(), ev(EV_KEY, BTN_LEFT, 0), syn()});
        }
    });
    RecordingSink pumpSink;
    std::thread pump([&] {
        if (!enterPump(state)) return;
        runEventPump(state, pumpSink);
        leavePump(state);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    terminateInput(state);
    pump.join();
    writing.store(false);
    writer.join();
    EXPECT_TRUE(state.released);
    EXPECT_FALSE(pumpSink.events.empty());
    EXPECT_EQ(FakeKernel::get().openCount(), 0);
    EXPECT_FALSE(FakeKernel::get().held("event1"));
    EXPECT_FALSE(FakeKernel::get().held("event2"));
}

}  // namespace
}  // namespace tarnix::testing
