// The device layer over the evdev shell, its reader thread and the hub, with a root folder,
// event device nodes and a kernel of the test's own (see evdev_fixture.h), and a window whose
// focus the test moves. The test thread reads the mice as the pump does, so that it waits for
// nothing but what the reader thread delivers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "blocked_call.h"
#include "evdev_fixture.h"
#include "input/device_setup.h"
#include "input/event_pump.h"
#include "input/lifetime.h"
#include "input/rescan.h"
#include "model_fixture.h"
#include "platform/evdev/evdev_shell.h"
#include "platform/hub/device_hub.h"
#include "platform/posix/posix_events.h"

namespace tarnix::testing {
namespace {

constexpr auto kPatience = std::chrono::seconds(30);
constexpr WindowHandle kWindow = 7;
constexpr WindowHandle kOtherWindow = 8;

// Windows 1 to 99 are top-level windows; the focus is where the test puts it.
struct FocusState {
    std::atomic<WindowHandle> focused{0};
    // How often the shell was told that its window has not got the focus.
    std::atomic<int> lossesTold{0};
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
    bool focusHeld() override {
        const bool held = isForeground(watched_);
        if (!held) ++s_.lossesTold;
        return held;
    }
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

// Counts what a pump on a thread of its own delivers, for the test thread to wait on.
class CountingSink final : public MouseEventSink {
public:
    void generateMouseEvent(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {
        events.fetch_add(1);
    }
    void addDevice() override {}
    void removeDevice() override {}
    std::atomic<int> events{0};
};

// The events as the library's own Java API takes them: five buttons, both wheels, each report's
// time. Called on the thread that reads the mice.
class DetailSink final : public MouseEventSink {
public:
    void generateMouseEvent(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override { ++standard; }
    void addDevice() override {}
    void removeDevice() override {}
    bool detailed() const override { return true; }
    void mouseEventDetail(const MouseEventDetail& e) override {
        std::ostringstream os;
        os << kindName(e.kind) << " b" << e.button << " d" << e.dx << "," << e.dy;
        if (e.kind == MOUSE_WHEEL) os << " wheel " << e.wheel << "," << e.hwheel;
        if (e.kind == MOUSE_CLICKED) os << " clicks " << e.clickCount;
        events.push_back(os.str());
        times.push_back(e.timeNs);
    }
    static const char* kindName(int32_t kind) {
        switch (kind) {
            case MOUSE_MOVED: return "moved";
            case MOUSE_DRAGGED: return "dragged";
            case MOUSE_CLICKED: return "clicked";
            case MOUSE_RELEASED: return "released";
            case MOUSE_PRESSED: return "pressed";
            case MOUSE_WHEEL: return "wheel";
            default: return "?";
        }
    }
    std::vector<std::string> events;
    std::vector<int64_t> times;
    int standard = 0;
};

// A sink for a pump thread of its own, which the test thread watches.
class LockedSink final : public MouseEventSink {
public:
    void generateMouseEvent(int32_t kind, int32_t buttons, int32_t x, int32_t y, int32_t z, int32_t clickCount,
                            int32_t mouse) override {
        std::lock_guard<std::mutex> lock(m_);
        events_.push_back({kind, buttons, x, y, z, clickCount, mouse});
    }
    void addDevice() override { ++added; }
    void removeDevice() override { ++removed; }
    Events events() {
        std::lock_guard<std::mutex> lock(m_);
        return events_;
    }
    std::atomic<int> added{0};
    std::atomic<int> removed{0};

private:
    std::mutex m_;
    Events events_;
};

bool operator==(const Guid& a, const Guid& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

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

// What stands in the way is said once, in one line where no mouse can be read at all; the mice
// that can be read are read.
TEST_F(EvdevShell, MiceThatMayNotBeReadAreSaidOnceAndSkipped) {
    const std::string how = ": add the user to the \"input\" group, or give access to ";
    struct Case {
        const char* name;
        int mice;
        std::set<std::string> denied;
        int slots;
        std::string said;
    } const cases[] = {
        {"one of two", 2, {"event2"}, 2,
         "The mouse /dev/input/event2 cannot be read (permission denied)" + how + "it with a udev rule, and log in again\n"},
        {"the only one", 1, {"event1"}, 1,
         "The mouse /dev/input/event1 cannot be read (permission denied)" + how + "it with a udev rule, and log in again\n"},
        {"all three", 3, {"event1", "event2", "event3"}, 1,
         "None of the 3 mice can be read (/dev/input/event1 and 2 more: permission denied)" + how +
             "them with a udev rule, and log in again\n"},
        {"none at all", 0, {}, 1, "No mouse among the event devices in /dev/input\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRoot fresh;
        evdev::setRoot(fresh.dir());
        FakeKernel::get().reset();
        fresh.plug("event0", keyboard());
        for (int i = 1; i <= c.mice; ++i) {
            fresh.plug("event" + std::to_string(i),
                       usbMouse("Mouse " + std::to_string(i), "usb-0000:00:14.0-" + std::to_string(i) + "/input0"));
        }
        {
            std::lock_guard<std::mutex> lock(FakeKernel::get().m);
            FakeKernel::get().denied = c.denied;
        }
        InputState s{platform};
        ::testing::internal::CaptureStdout();
        ASSERT_TRUE(loadInput(s, nullptr));
        s.boundWindow = kWindow;
        firstEnumeration(s);
        // Said once, also across the rebuilds that a rescan makes.
        rescanDevices(s, sink);
        std::string out = ::testing::internal::GetCapturedStdout();
        // The rescan's own line, which the contract prints.
        for (size_t at; (at = out.find("hwnd is 7\n")) != std::string::npos;) out.erase(at, 10);
        EXPECT_EQ(out, c.said);
        EXPECT_EQ(s.model.slotCount.load(), c.slots);

        // The udev rule applied: the next rescan takes them.
        {
            std::lock_guard<std::mutex> lock(FakeKernel::get().m);
            FakeKernel::get().denied.clear();
        }
        rescanDevices(s, sink);
        EXPECT_EQ(s.model.slotCount.load(), 1 + c.mice);
        terminateInput(s);
    }
}

TEST_F(EvdevShell, TheGrabFollowsTheFocus) {
    root.plug("event1", usbMouse("Mouse A", "usb-0000:00:14.0-1/input0"));
    root.plug("event2", usbMouse("Mouse B", "usb-0000:00:14.0-2/input0"));
    const std::set<int> others = threadsNow();
    load();
    std::set<int> shell;
    for (int tid : threadsNow()) {
        if (others.count(tid) == 0) shell.insert(tid);
    }
    FakeKernel& k = FakeKernel::get();
    ASSERT_TRUE(eventually([&] { return k.held("event1") && k.held("event2"); }));

    // The focus goes: the grabs go at once, and nothing more is read.
    focus.focus(kOtherWindow);
    ASSERT_TRUE(eventually([&] { return !k.held("event1") && !k.held("event2"); }));
    root.send("event1", {ev(EV_REL, REL_X, 9), syn()});
    // Taken by the shell's thread and handed on, to no one: the node is empty, and the thread is
    // back in its wait, which it enters only once it has handed on what it read.
    const auto handedOn = [&] {
        if (root.unread("event1") != 0) return false;
        for (int tid : shell) {
            BlockedCall c;
            if (blockedCall(tid, c) && (c.number == SYS_epoll_wait || c.number == SYS_epoll_pwait)) return true;
        }
        return false;
    };
    ASSERT_TRUE(eventually(handedOn)) << "the shell's thread does not read the motion";
    pollAllMice(state, sink);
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
    // The focus away and back, and a rebuild of the mice: still refused, and not said again.
    const int told = focus.lossesTold.load();
    focus.focus(kOtherWindow);
    ASSERT_TRUE(eventually([&] { return focus.lossesTold.load() > told; })) << "the loss is not seen";
    focus.focus(kWindow);
    gainedFocus(state);
    rescanDevices(state, sink);
    const int before = [&] {
        std::lock_guard<std::mutex> lock(k.m);
        return k.grabCalls;
    }();
    ASSERT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> lock(k.m);
        return k.grabCalls >= before + 3;
    })) << "tried again after the regain";
    {
        std::lock_guard<std::mutex> lock(k.m);
        k.grabbedBy.erase("event1");
    }
    ASSERT_TRUE(eventually([&] { return k.held("event1"); }));
    std::string out = ::testing::internal::GetCapturedStdout();
    // The rescan's own line, which the contract prints.
    for (size_t at; (at = out.find("hwnd is 7\n")) != std::string::npos;) out.erase(at, 10);
    EXPECT_EQ(out, "Could not hold the mouse /dev/input/event1 for the window (Device or resource busy); trying again\n");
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
    // The state read back is one report: its release comes before its press, never a chord.
    EXPECT_EQ(got, (Events{{MOUSE_RELEASED, PRIMARY_BUTTON, 0, 0, 0, 0, 0},
                           {MOUSE_CLICKED, PRIMARY_BUTTON, 0, 0, 0, 1, 0},
                           {MOUSE_PRESSED, SECONDARY_BUTTON, 0, 0, 0, 0, 0},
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
    CountingSink pumpSink;
    std::thread pump([&] {
        if (!enterPump(state)) return;
        runEventPump(state, pumpSink);
        leavePump(state);
    });
    // Once the pump delivers, the reader and the pump are both at work.
    EXPECT_TRUE(eventually([&] { return pumpSink.events.load() > 0; })) << "the pump never delivered";
    terminateInput(state);
    pump.join();
    writing.store(false);
    writer.join();
    EXPECT_TRUE(state.released);
    EXPECT_EQ(FakeKernel::get().openCount(), 0);
    EXPECT_FALSE(FakeKernel::get().held("event1"));
    EXPECT_FALSE(FakeKernel::get().held("event2"));
}

}  // namespace
}  // namespace tarnix::testing

namespace tarnix::testing {
namespace {

// A mouse that udev's hardware database knows comes with its resolution and report rate, which
// the pointer speed's curves take where the program gives none; one it does not know, with 0.
TEST_F(EvdevShell, TheResolutionOfUdevsDatabaseComesWithTheMouse) {
    root.plug("event1", usbMouse("Gaming Mouse", "usb-0000:00:14.0-1/input0"));
    root.plug("event2", usbMouse("Office Mouse", "usb-0000:00:14.0-2/input0"));
    std::ofstream(root.dir() + "/sys/class/input/event1/dev") << "13:65\n";
    std::ofstream(root.dir() + "/sys/class/input/event2/dev") << "13:66\n";
    std::filesystem::create_directories(root.dir() + "/run/udev/data");
    std::ofstream(root.dir() + "/run/udev/data/c13:65") << "E:ID_INPUT_MOUSE=1\nE:MOUSE_DPI=400@125 *1600@1000\n";
    std::ofstream(root.dir() + "/run/udev/data/c13:66") << "E:ID_INPUT_MOUSE=1\n";
    load();
    ASSERT_EQ(state.model.slotCount.load(), 3);
    {
        std::lock_guard<std::mutex> lock(state.deviceLock);
        EXPECT_EQ(state.identities[1].dpi, 1600u);
        EXPECT_EQ(state.identities[1].reportRateHz, 1000u);
        EXPECT_EQ(state.identities[2].dpi, 0u);
        EXPECT_EQ(state.identities[2].reportRateHz, 0u);
    }
    terminateInput(state);
}

// What the enumeration says of each mouse, as Java's MouseDevice gets it: the device's name, its
// ids from sysfs, whether it is an absolute pointer; and the identity that stays with the port.
TEST_F(EvdevShell, EachMouseIsNamedWithItsIdsAndKeepsItsIdentityInItsPort) {
    FakeDevice a = usbMouse("Logitech USB Optical Mouse", "usb-0000:00:14.0-1/input0");
    a.byPath = "pci-0000:00:14.0-usb-0:1:1.0-event-mouse";
    FakeDevice b = usbMouse("Razer DeathAdder", "usb-0000:00:14.0-2/input0");
    b.vendor = 0x1532;
    b.product = 0x0016;
    root.plug("event1", a);
    root.plug("event2", b);
    root.plug("event5", touchscreen());
    load();
    ASSERT_EQ(state.model.slotCount.load(), 4);
    struct Want {
        const char* name;
        uint16_t vendor, product;
        bool absolute;
    } const want[] = {{"Logitech USB Optical Mouse", 0x046d, 0xc077, false},
                      {"Razer DeathAdder", 0x1532, 0x0016, false},
                      {"ELAN Touchscreen", 0x04f3, 0x2234, true}};
    Guid first{};
    {
        std::lock_guard<std::mutex> lock(state.deviceLock);
        for (int slot = 1; slot < 4; ++slot) {
            const DeviceInstance& d = state.identities[slot];
            const Want& w = want[slot - 1];
            SCOPED_TRACE(w.name);
            EXPECT_STREQ(d.instanceName, w.name);
            EXPECT_STREQ(d.productName, w.name);
            EXPECT_EQ(d.vendorId, w.vendor);
            EXPECT_EQ(d.productId, w.product);
            EXPECT_EQ(d.absolute, w.absolute);
        }
        first = state.identities[1].guidInstance;
        EXPECT_TRUE(first == hub::guidForKey("evdev:port:pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/0003:046D:C077"))
            << "the key is where it is plugged in";
    }

    // Unplugged, and plugged into the same port again: another node, the same identity.
    root.unplug("event1");
    ASSERT_TRUE(eventually([] { return FakeKernel::get().openCount() == 2; }));
    rescanDevices(state, sink);
    ASSERT_EQ(state.model.slotCount.load(), 3);
    root.plug("event9", a);
    ASSERT_TRUE(eventually([] { return FakeKernel::get().openCount() == 3; }));
    rescanDevices(state, sink);
    ASSERT_EQ(state.model.slotCount.load(), 4);
    {
        std::lock_guard<std::mutex> lock(state.deviceLock);
        bool found = false;
        for (int slot = 1; slot < 4; ++slot) found |= state.identities[slot].guidInstance == first;
        EXPECT_TRUE(found) << "the mouse in the same port is the same mouse";
    }
    terminateInput(state);
}

// A mouse plugged in while the library runs is listed the moment its node is there, before udev
// has made its links; the next start, with udev's links made, gives it the same identity.
TEST_F(EvdevShell, AMousePluggedInWhileRunningHasTheIdentityOfTheNextStart) {
    FakeDevice a = usbMouse("Mouse A", "usb-0000:00:14.0-1/input0");
    a.byPath = "pci-0000:00:14.0-usb-0:1:1.0-event-mouse";
    // As qemu's and many makers' mice: a serial of its own.
    const FakeDevice c = usbMouse("Mouse C", "usb-0000:00:14.0-3/input0", "89126-0000:00:14.0-3");
    root.plug("event1", a);
    load();
    LockedSink pumpSink;
    std::thread pump([&] {
        if (!enterPump(state)) return;
        runEventPump(state, pumpSink);
        leavePump(state);
    });
    root.plug("event2", c);
    ASSERT_TRUE(eventually([&] { return pumpSink.added.load() == 1; }));
    Guid plugged{};
    {
        std::lock_guard<std::mutex> lock(state.deviceLock);
        ASSERT_EQ(state.model.slotCount.load(), 3);
        ASSERT_STREQ(state.identities[2].instanceName, "Mouse C");
        plugged = state.identities[2].guidInstance;
    }
    root.udevLink("event2", "pci-0000:00:14.0-usb-0:3:1.0-event-mouse");
    terminateInput(state);
    pump.join();

    InputState next{platform};
    ASSERT_TRUE(loadInput(next, nullptr));
    next.boundWindow = kWindow;
    firstEnumeration(next);
    {
        std::lock_guard<std::mutex> lock(next.deviceLock);
        ASSERT_EQ(next.model.slotCount.load(), 3);
        EXPECT_STREQ(next.identities[2].instanceName, "Mouse C");
        EXPECT_TRUE(next.identities[2].guidInstance == plugged) << "the same mouse in the same port";
    }
    terminateInput(next);
}

// A real pump, which wakes only for a set event: a mouse plugged in or out while every mouse
// rests is announced at once, through the hub's notice, not at a rescan that motion would bring.
TEST_F(EvdevShell, AMousePluggedInOrOutWhileAllRestIsAnnouncedAtOnce) {
    root.plug("event1", usbMouse("Mouse A", "usb-0000:00:14.0-1/input0"));
    load();
    ASSERT_EQ(state.model.slotCount.load(), 2);
    ASSERT_TRUE(eventually([] { return FakeKernel::get().held("event1"); }));
    LockedSink pumpSink;
    std::thread pump([&] {
        if (!enterPump(state)) return;
        runEventPump(state, pumpSink);
        leavePump(state);
    });

    root.plug("event2", usbMouse("Mouse B", "usb-0000:00:14.0-2/input0"));
    EXPECT_TRUE(eventually([&] { return pumpSink.added.load() == 1; })) << "announced with no mouse moving";
    ASSERT_TRUE(eventually([] { return FakeKernel::get().held("event2"); })) << "set up and acquired";
    root.send("event2", {ev(EV_REL, REL_X, 3), syn()});
    EXPECT_TRUE(eventually([&] { return pumpSink.events() == Events{{MOUSE_MOVED, 0, 3, 0, 0, 0, 1}}; }));

    // A keyboard plugged in is no mouse, and no news.
    root.plug("event3", keyboard());
    root.unplug("event1");
    EXPECT_TRUE(eventually([&] { return pumpSink.removed.load() == 1; })) << "counted out with no mouse moving";
    EXPECT_EQ(pumpSink.added.load(), 1);
    root.send("event2", {ev(EV_REL, REL_Y, 2), syn()});
    EXPECT_TRUE(eventually([&] { return pumpSink.events().size() == 2; }));
    EXPECT_EQ(pumpSink.events().back(), (MouseEvent{MOUSE_MOVED, 0, 0, 2, 0, 0, 0})) << "B is mouse 0 now";
    terminateInput(state);
    pump.join();
}

// The hub's rule over the evdev shell: a device that is not acquired is signalled by nothing
// when it goes, while the library is told of the change.
std::mutex setsLock;
std::map<EventHandle, int> sets;
void countingSet(EventHandle e) {
    {
        std::lock_guard<std::mutex> lock(setsLock);
        ++sets[e];
    }
    posixServices.setEvent(e);
}
int setsOf(EventHandle e) {
    std::lock_guard<std::mutex> lock(setsLock);
    return sets[e];
}
PlatformServices countingPosix() {
    PlatformServices s = posixServices;
    s.setEvent = countingSet;
    return s;
}
const PlatformServices kCountingPosix = countingPosix();

HResult createCounting(ModuleHandle, uint32_t version, InputInterface** out) {
    return hub::createInterface(evdev::makeShell(std::make_unique<FakeFocus>(*focusState)), kCountingPosix, version,
                                out);
}

class EvdevShellCounted : public EvdevShell {
protected:
    const DirectInput8 countedDi = hub::operations(createCounting);
    const Platform countedPlatform{&countedDi, &kCountingPosix};
    InputState counted{countedPlatform};
};

TEST_F(EvdevShellCounted, AMouseThatGoesWhileNotAcquiredIsSignalledByNothing) {
    root.plug("event1", usbMouse("Mouse A", "usb-0000:00:14.0-1/input0"));
    root.plug("event2", usbMouse("Mouse B", "usb-0000:00:14.0-2/input0"));
    ASSERT_TRUE(loadInput(counted, nullptr));
    counted.boundWindow = kWindow;
    firstEnumeration(counted);
    ASSERT_EQ(counted.model.slotCount.load(), 3);
    FakeKernel& k = FakeKernel::get();
    ASSERT_TRUE(eventually([&] { return k.held("event1") && k.held("event2"); }));
    focus.focus(kOtherWindow);
    ASSERT_TRUE(eventually([&] { return !k.held("event1") && !k.held("event2"); }));
    pollAllMice(counted, sink);
    counted.devicesChanged.store(false);
    const int before1 = setsOf(counted.events[1]);
    const int before2 = setsOf(counted.events[2]);
    const int wakes = setsOf(counted.wakeEvent);

    root.unplug("event1");
    EXPECT_TRUE(eventually([&] { return counted.devicesChanged.load(); })) << "the library is told";
    EXPECT_GT(setsOf(counted.wakeEvent), wakes) << "and its pump woken";
    EXPECT_EQ(setsOf(counted.events[1]), before1) << "the gone mouse was not acquired";
    EXPECT_EQ(setsOf(counted.events[2]), before2);

    // Back in front: the pump's wake counts it out, and the remaining mouse is read again.
    focus.focus(kWindow);
    gainedFocus(counted);
    pumpWake(counted, sink, static_cast<uint32_t>(counted.model.slotCount.load()), counted.model.slotCount.load());
    EXPECT_EQ(counted.model.slotCount.load(), 2);
    EXPECT_EQ(sink.removed, 1);
    ASSERT_TRUE(eventually([&] { return k.held("event2"); }));
    root.send("event2", {ev(EV_REL, REL_X, 4), syn()});
    const auto end = std::chrono::steady_clock::now() + kPatience;
    sink.events.clear();
    while (sink.events.empty() && std::chrono::steady_clock::now() < end) {
        pollAllMice(counted, sink);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(sink.events, (Events{{MOUSE_MOVED, 0, 4, 0, 0, 0, 0}}));
    terminateInput(counted);
}

// The fourth and fifth buttons (BTN_SIDE, BTN_EXTRA), both wheels with fractions of a notch in
// the hub's signs, and each event's time: the kernel's own for the report, on CLOCK_MONOTONIC,
// also when the report is read long after it came.
TEST_F(EvdevShell, FiveButtonsBothWheelsAndTheKernelsTimeReachTheDetailedEvents) {
    root.plug("event1", usbMouse("Mouse A", "usb-0000:00:14.0-1/input0"));
    load();
    ASSERT_TRUE(eventually([] { return FakeKernel::get().held("event1"); }));
    // Reports the kernel took 5 s ago, a millisecond apart, in microseconds.
    const int64_t t0 = monotonicNs() / 1000 - 5000000;
    auto at = [&](int ms) {
        input_event e = syn();
        e.input_event_sec = (t0 + ms * 1000) / 1000000;
        e.input_event_usec = (t0 + ms * 1000) % 1000000;
        return e;
    };
    struct Step {
        std::vector<input_event> events;  // one report, ended at(ms)
        int ms;
        std::vector<std::string> want;
    } const steps[] = {
        {{ev(EV_MSC, MSC_SCAN, 0x90004), ev(EV_KEY, BTN_SIDE, 1)}, 1, {"pressed b8 d0,0"}},
        {{ev(EV_MSC, MSC_SCAN, 0x90004), ev(EV_KEY, BTN_SIDE, 0)}, 2, {"released b8 d0,0", "clicked b8 d0,0 clicks 1"}},
        {{ev(EV_KEY, BTN_SIDE, 1)}, 3, {"pressed b8 d0,0"}},
        {{ev(EV_KEY, BTN_SIDE, 0)}, 4, {"released b8 d0,0", "clicked b8 d0,0 clicks 2"}},
        {{ev(EV_KEY, BTN_EXTRA, 1)}, 5, {"pressed b16 d0,0"}},
        {{ev(EV_REL, REL_X, 5), ev(EV_REL, REL_Y, -1)}, 6, {"dragged b16 d5,-1"}},
        // A press, a drag, a release: no click, as AWT has it.
        {{ev(EV_KEY, BTN_EXTRA, 0)}, 7, {"released b16 d0,0"}},
        {{ev(EV_REL, REL_WHEEL_HI_RES, 30)}, 8, {"wheel b0 d0,0 wheel 30,0"}},
        {{ev(EV_REL, REL_WHEEL, -1), ev(EV_REL, REL_WHEEL_HI_RES, -150)}, 9, {"wheel b0 d0,0 wheel -150,0"}},
        {{ev(EV_REL, REL_HWHEEL_HI_RES, -15)}, 10, {"wheel b0 d0,0 wheel 0,-15"}},
        {{ev(EV_REL, REL_HWHEEL, 1), ev(EV_REL, REL_HWHEEL_HI_RES, 120)}, 11, {"wheel b0 d0,0 wheel 0,120"}},
    };
    DetailSink detail;
    for (const Step& step : steps) {
        SCOPED_TRACE("the report at " + std::to_string(step.ms) + " ms");
        detail.events.clear();
        detail.times.clear();
        std::vector<input_event> report = step.events;
        report.push_back(at(step.ms));
        root.send("event1", report);
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (detail.events.size() < step.want.size() && std::chrono::steady_clock::now() < end) {
            pollAllMice(state, detail);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(detail.events, step.want);
        for (int64_t t : detail.times) EXPECT_EQ(t, (t0 + step.ms * 1000) * 1000);
    }
    EXPECT_EQ(detail.standard, 0);
    terminateInput(state);
}

// A report stamped now, without a time of the test's own: on the clock of Java's System.nanoTime,
// between the write and the read, and never going back.
TEST_F(EvdevShell, TheTimesOfReportsAreTheMonotonicClocksAndIncrease) {
    root.plug("event1", usbMouse("Mouse A", "usb-0000:00:14.0-1/input0"));
    load();
    ASSERT_TRUE(eventually([] { return FakeKernel::get().held("event1"); }));
    DetailSink detail;
    int64_t last = 0;
    for (int i = 0; i < 5; ++i) {
        const int64_t before = monotonicNs();
        root.send("event1", {ev(EV_REL, REL_X, 1), syn()});
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (detail.times.size() < size_t(i + 1) && std::chrono::steady_clock::now() < end) {
            pollAllMice(state, detail);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const int64_t after = monotonicNs();
        ASSERT_EQ(detail.times.size(), size_t(i + 1));
        const int64_t t = detail.times.back();
        // The kernel's time is in whole microseconds.
        EXPECT_GE(t, before / 1000 * 1000);
        EXPECT_LE(t, after);
        EXPECT_GE(t, last);
        last = t;
    }
    terminateInput(state);
}

}  // namespace
}  // namespace tarnix::testing
