// The device layer over the X Input 2 shell and a real X server: an Xvfb of the test's own, with
// master pointers added and their XTEST slaves driven through Xlib, read by the shell's thread
// while the pump waits, so that the sanitizers see every thread of the real input system.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "blocked_call.h"
#include "click_counter.h"
#include "input/device_setup.h"
#include "input/diagnostics.h"
#include "input/event_pump.h"
#include "input/lifetime.h"
#include "input/rescan.h"
#include "model_fixture.h"
#include "platform/posix/posix_events.h"
#include "platform/x11/x11_xinput2.h"
#include "private_xvfb.h"

// Last: Xlib's macros (None, Status, Bool) would break the C++ headers.
#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include "x_master_pointer.h"

namespace tarnix::testing {
namespace {

constexpr auto kPatience = std::chrono::seconds(60);

// The test's own Xlib connection: devices added and driven, a window, the focus, a look at grabs.
class Devices {
public:
    explicit Devices(const std::string& display) : d_(XOpenDisplay(display.c_str())) {}
    ~Devices() {
        for (XDevice* device : opened_) XCloseDevice(d_, device);
        if (d_ != nullptr) XCloseDisplay(d_);
    }
    bool open() const { return d_ != nullptr; }

    // A new master pointer; its XTEST slave's id.
    int addMaster(const std::string& name) {
        return addMasterPointer(d_, name);
    }

    // Removes the master pointer NAME; its slaves go with it.
    void removeMaster(const std::string& name) {
        int n = 0;
        XIDeviceInfo* info = XIQueryDevice(d_, XIAllMasterDevices, &n);
        int master = -1;
        for (int i = 0; i < n; ++i) {
            if (name + " pointer" == info[i].name) master = info[i].deviceid;
        }
        XIFreeDeviceInfo(info);
        XIRemoveMasterInfo remove{};
        remove.type = XIRemoveMaster;
        remove.deviceid = master;
        remove.return_mode = XIFloating;
        XIChangeHierarchy(d_, reinterpret_cast<XIAnyHierarchyChangeInfo*>(&remove), 1);
        XSync(d_, False);
    }

    Window window(Window parent = 0) {
        const Window w = XCreateSimpleWindow(d_, parent != 0 ? parent : DefaultRootWindow(d_), 10, 10, 200, 100, 0, 0,
                                             0xFFFFFF);
        XMapWindow(d_, w);
        XSync(d_, False);
        return w;
    }

    void focus(Window w) {
        XSetInputFocus(d_, w, RevertToNone, CurrentTime);
        XSync(d_, False);
    }

    void move(int slave, int dx, int dy) {
        int axes[2] = {dx, dy};
        XTestFakeDeviceMotionEvent(d_, device(slave), True, 0, axes, 2, CurrentTime);
        XSync(d_, False);
    }

    void button(int slave, unsigned int button, bool down) {
        XTestFakeDeviceButtonEvent(d_, device(slave), button, down, nullptr, 0, CurrentTime);
        XSync(d_, False);
    }

    // Whether another client holds a grab on the device: ours succeeds only when none does.
    bool grabbed(int slave) {
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XIEventMask mask{slave, sizeof bits, bits};
        const Status st = XIGrabDevice(d_, slave, DefaultRootWindow(d_), CurrentTime, None, XIGrabModeAsync,
                                       XIGrabModeAsync, False, &mask);
        if (st == GrabSuccess) XIUngrabDevice(d_, slave, CurrentTime);
        XSync(d_, False);
        return st != GrabSuccess;
    }

private:
    XDevice* device(int slave) {
        for (XDevice* d : opened_) {
            if (static_cast<int>(d->device_id) == slave) return d;
        }
        opened_.push_back(XOpenDevice(d_, static_cast<XID>(slave)));
        return opened_.back();
    }

    Display* d_;
    std::vector<XDevice*> opened_;
};

// What the pump sends, for the test thread to wait on.
class WaitingSink final : public MouseEventSink {
public:
    void generateMouseEvent(int32_t kind, int32_t buttons, int32_t x, int32_t y, int32_t z, int32_t clickCount,
                            int32_t mouse) override {
        // A listener that takes its time, on the pump's thread.
        if (delay.count() > 0) std::this_thread::sleep_for(delay);
        std::lock_guard<std::mutex> lock(m_);
        calls_.push_back({kind, buttons, x, y, z, clickCount, mouse});
        cv_.notify_all();
    }
    void addDevice() override {}
    void removeDevice() override {}

    std::chrono::microseconds delay{0};  // set before the pump starts

    // The next n calls, or fewer when they do not come in time.
    std::vector<MouseEvent> take(size_t n) {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait_for(lock, kPatience, [&] { return calls_.size() >= n; });
        std::vector<MouseEvent> out(calls_.begin(), calls_.begin() + std::min(n, calls_.size()));
        calls_.erase(calls_.begin(), calls_.begin() + out.size());
        return out;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<MouseEvent> calls_;
};

using Events = std::vector<MouseEvent>;

class XInput2Shell : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new PrivateXServer(640, 480);
        // Before any thread: every connection the shell makes reads it.
        if (!server_->display().empty()) setenv("DISPLAY", server_->display().c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        ASSERT_FALSE(server_->display().empty()) << "Xvfb did not start";
        ASSERT_TRUE(x.open());
        setXInput2TakesXtest(true);
    }

    void awaitGrab(int slave, bool grabbed) {
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (x.grabbed(slave) != grabbed) {
            ASSERT_LT(std::chrono::steady_clock::now(), end) << "device " << slave << " grabbed " << !grabbed;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    static PrivateXServer* server_;
    Devices x{server_->display()};
    const Platform platform{&xinput2DirectInput8(), &posixServices};
    WaitingSink sink;
};

PrivateXServer* XInput2Shell::server_ = nullptr;

TEST_F(XInput2Shell, EachDeviceIsReadOnItsOwnWhileTheWindowHasTheFocus) {
    const int alpha = x.addMaster("alpha");
    const int beta = x.addMaster("beta");
    ASSERT_GT(alpha, 0);
    ASSERT_GT(beta, 0);
    const Window window = x.window();
    x.focus(window);

    InputState state{platform};
    ASSERT_TRUE(loadInput(state, nullptr));
    state.boundWindow = window;
    ::testing::internal::CaptureStdout();
    firstEnumeration(state);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    // The system mouse, then by device id: the core pointer's XTEST slave, Xvfb's mouse, alpha's
    // and beta's XTEST slaves.
    ASSERT_EQ(state.model.slotCount.load(), 5);
    constexpr int kAlpha = 2, kBeta = 3;
    std::thread pump([&] {
        if (!enterPump(state)) return;
        runEventPump(state, sink);
        leavePump(state);
    });
    awaitGrab(alpha, true);
    awaitGrab(beta, true);

    x.move(alpha, 3, 4);
    EXPECT_EQ(sink.take(1), (Events{{MOUSE_MOVED, 0, 3, 4, 0, 0, kAlpha}}));
    x.button(beta, 1, true);
    x.button(beta, 1, false);
    x.button(beta, 4, true);
    x.button(beta, 4, false);
    EXPECT_EQ(sink.take(4), (Events{{MOUSE_PRESSED, PRIMARY_BUTTON, 0, 0, 0, 0, kBeta},
                                    {MOUSE_RELEASED, PRIMARY_BUTTON, 0, 0, 0, 0, kBeta},
                                    {MOUSE_CLICKED, PRIMARY_BUTTON, 0, 0, 0, 1, kBeta},
                                    {MOUSE_MOVED, 0, 0, 0, 120, 0, kBeta}}));

    // The focus elsewhere: the grabs go; back, and gainedFocus: they come back, and so do events.
    const Window other = x.window();
    x.focus(other);
    awaitGrab(alpha, false);
    awaitGrab(beta, false);
    x.focus(window);
    ::testing::internal::CaptureStdout();
    gainedFocus(state);
    // The pump, woken by the focus loss, may have re-acquired a mouse once the focus was back,
    // before gainedFocus came to it: that one refuses the cooperative level, as DirectInput does.
    const std::string regain = ::testing::internal::GetCapturedStdout();
    for (size_t at = 0; at < regain.size(); at = regain.find('\n', at) + 1) {
        EXPECT_EQ(regain.compare(at, 37, "Error when setting cooperative level\n"), 0) << regain;
    }
    awaitGrab(alpha, true);
    x.move(alpha, -1, 0);
    EXPECT_EQ(sink.take(1), (Events{{MOUSE_MOVED, 0, 2, 4, 0, 0, kAlpha}}));

    terminateInput(state);
    pump.join();
    EXPECT_TRUE(state.released);
    awaitGrab(alpha, false);
    awaitGrab(beta, false);
}

// Clicks faster than a slow listener takes them, many in one read of the server's events: every
// one arrives, in order.
TEST_F(XInput2Shell, ASlowListenerGetsEveryClick) {
    const int gamma = x.addMaster("gamma");
    ASSERT_GT(gamma, 0);
    const Window window = x.window();
    x.focus(window);
    InputState state{platform};
    ASSERT_TRUE(loadInput(state, nullptr));
    state.boundWindow = window;
    firstEnumeration(state);
    // gamma's XTEST slave has the highest device id: the last mouse.
    const int32_t kGamma = state.model.slotCount.load() - 2;
    ASSERT_GT(kGamma, 0);
    sink.delay = std::chrono::milliseconds(2);
    std::thread pump([&] {
        if (!enterPump(state)) return;
        runEventPump(state, sink);
        leavePump(state);
    });
    awaitGrab(gamma, true);
    constexpr int kClicks = 200;
    for (int i = 0; i < kClicks; ++i) {
        x.button(gamma, 1, true);
        x.button(gamma, 1, false);
    }
    const Events got = sink.take(3 * kClicks);
    int presses = 0;
    int releases = 0;
    int wrong = 0;
    bool down = false;
    for (const MouseEvent& e : got) {
        if (e.mouse != kGamma) ++wrong;
        if (e.kind == MOUSE_PRESSED) {
            wrong += down;
            down = true;
            ++presses;
        } else if (e.kind == MOUSE_RELEASED) {
            wrong += !down;
            down = false;
            ++releases;
        }
    }
    EXPECT_EQ(presses, kClicks);
    EXPECT_EQ(releases, kClicks);
    EXPECT_EQ(wrong, 0);
    terminateInput(state);
    pump.join();
}

// The XTEST slaves, one per master pointer, are virtual: mice only when asked for. Xvfb's own
// mouse always is one.
TEST_F(XInput2Shell, XtestSlavesAreMiceOnlyWhenAskedFor) {
    x.addMaster("delta");
    const Window window = x.window();
    x.focus(window);
    int slots[2] = {};
    std::string said[2];
    for (const bool takes : {false, true}) {
        setXInput2TakesXtest(takes);
        InputState state{platform};
        ASSERT_TRUE(loadInput(state, nullptr));
        state.boundWindow = window;
        ::testing::internal::CaptureStdout();
        firstEnumeration(state);
        said[takes] = ::testing::internal::GetCapturedStdout();
        slots[takes] = state.model.slotCount.load();
        terminateInput(state);
    }
    EXPECT_EQ(slots[false], 2) << "the system mouse and Xvfb's mouse";
    // The core pointer's XTEST slave and delta's, at least: other tests may have added more.
    EXPECT_GE(slots[true], 4);
    // Left out, they are named, with the property that takes them; taken, nothing is said.
    EXPECT_NE(said[false].find("XTEST pointers left out (\"Virtual core XTEST pointer\""), std::string::npos)
        << said[false];
    EXPECT_NE(said[false].find("-Dovenna.tarnix.mouse.xtest=true takes them\n"), std::string::npos) << said[false];
    EXPECT_EQ(said[true].find("XTEST pointers left out"), std::string::npos) << said[true];
}

// How often the threads went to sleep of their own accord.
long wakesOf(const std::set<int>& tids) {
    long wakes = 0;
    for (int tid : tids) {
        std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) wakes += std::atol(line.c_str() + 24);
        }
    }
    return wakes;
}

// Whether one of the threads sleeps in poll on two descriptors with no time-out: the shell's
// thread reading the server itself, with no watch left to run out, as the kernel tells it.
bool asleepReadingTheServer(const std::set<int>& tids) {
    for (int tid : tids) {
        BlockedCall c;
        if (!blockedCall(tid, c) || c.args[1] != 2) continue;
#ifdef SYS_poll
        if (c.number == SYS_poll && static_cast<int>(c.args[2]) == -1) return true;
#endif
        if (c.number == SYS_ppoll && c.args[2] == 0) return true;
    }
    return false;
}

// While a pump runs it reads the server in its own wait: the shell's thread is not woken for
// each report to hand it on, as it is when no pump runs.
TEST_F(XInput2Shell, WhileAPumpRunsItReadsTheServerItself) {
    const int zeta = x.addMaster("zeta");
    ASSERT_GT(zeta, 0);
    const Window window = x.window();
    x.focus(window);
    InputState state{platform};
    const std::set<int> before = threadsNow();
    ASSERT_TRUE(loadInput(state, nullptr));
    state.boundWindow = window;
    firstEnumeration(state);
    std::set<int> shellThreads;
    for (int tid : threadsNow()) {
        if (before.count(tid) == 0) shellThreads.insert(tid);
    }
    ASSERT_FALSE(shellThreads.empty());
    // zeta's slave came last, so its slot is the last.
    const int mouse = state.model.slotCount.load() - 2;
    std::thread pump([&] {
        if (!enterPump(state)) return;
        runEventPump(state, sink);
        leavePump(state);
    });
    awaitGrab(zeta, true);
    x.move(zeta, 1, 0);
    ASSERT_EQ(sink.take(1), (Events{{MOUSE_MOVED, 0, 1, 0, 0, 0, mouse}}));

    constexpr int kMoves = 200;
    const long wakes = wakesOf(shellThreads);
    for (int i = 0; i < kMoves; ++i) x.move(zeta, 1, 0);
    // Motion may merge between reads; the last event is where it all ends.
    int at = 1;
    while (at < 1 + kMoves) {
        const Events next = sink.take(1);
        ASSERT_EQ(next.size(), 1u) << "at " << at;
        ASSERT_EQ(next[0].kind, MOUSE_MOVED);
        at = next[0].x;
    }
    EXPECT_EQ(at, 1 + kMoves);
    // A thread between the server and the pump would wake for nearly every move; the shell's
    // thread wakes only to watch, now and then, that the pump comes for what there is.
    EXPECT_LT(wakesOf(shellThreads) - wakes, kMoves / 4);

    terminateInput(state);
    pump.join();
}

// Holds the first caller of pass() until let go, as a slow listener holds the pump.
class FirstCallHold {
public:
    void pass() {
        std::unique_lock<std::mutex> lock(m_);
        if (held_) return;
        held_ = true;
        cv_.notify_all();
        cv_.wait(lock, [&] { return released_; });
    }
    void awaitHeld() {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait_for(lock, kPatience, [&] { return held_; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(m_);
        released_ = true;
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool held_ = false;
    bool released_ = false;
};

// A listener that holds the pump in its first call until let go, as a slow one does.
class HoldingSink final : public MouseEventSink, public FirstCallHold {
public:
    explicit HoldingSink(MouseEventSink& next) : next_(next) {}
    void generateMouseEvent(int32_t kind, int32_t buttons, int32_t x, int32_t y, int32_t z, int32_t clickCount,
                            int32_t mouse) override {
        pass();
        next_.generateMouseEvent(kind, buttons, x, y, z, clickCount, mouse);
    }
    void addDevice() override {}
    void removeDevice() override {}

private:
    MouseEventSink& next_;
};

// While the listener holds the pump, the shell's thread takes in what the server sends (the pump
// does not come for it); nothing of it is lost, and the pump reads the connection again after.
TEST_F(XInput2Shell, AListenerThatHoldsThePumpLosesNoMotion) {
    const int eta = x.addMaster("eta");
    ASSERT_GT(eta, 0);
    const Window window = x.window();
    x.focus(window);
    InputState state{platform};
    const std::set<int> before = threadsNow();
    ASSERT_TRUE(loadInput(state, nullptr));
    state.boundWindow = window;
    firstEnumeration(state);
    std::set<int> shellThreads;
    for (int tid : threadsNow()) {
        if (before.count(tid) == 0) shellThreads.insert(tid);
    }
    const int mouse = state.model.slotCount.load() - 2;
    HoldingSink holding(sink);
    std::thread pump([&] {
        if (!enterPump(state)) return;
        runEventPump(state, holding);
        leavePump(state);
    });
    awaitGrab(eta, true);
    x.move(eta, 1, 0);
    holding.awaitHeld();
    const long wakes = wakesOf(shellThreads);
    for (int i = 0; i < 100; ++i) x.move(eta, 0, 1);
    // The shell's thread sees that the pump does not come and takes the input in itself; waited
    // for, not timed, so that a loaded machine's late delivery is no failure.
    bool tookOver = false;
    for (int i = 0; i < 5000 && !tookOver; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        tookOver = wakesOf(shellThreads) > wakes;
    }
    EXPECT_TRUE(tookOver) << "nobody took the input in while the pump was held";
    holding.release();
    EXPECT_EQ(sink.take(1), (Events{{MOUSE_MOVED, 0, 1, 0, 0, 0, mouse}}));
    int y = 0;
    while (y < 100) {
        const Events next = sink.take(1);
        ASSERT_EQ(next.size(), 1u) << "at " << y;
        y = next[0].y;
    }
    EXPECT_EQ(y, 100);
    x.move(eta, 1, 0);
    EXPECT_EQ(sink.take(1), (Events{{MOUSE_MOVED, 0, 2, 100, 0, 0, mouse}}));
    terminateInput(state);
    pump.join();
}

// Clicks stream from three devices while a master pointer is added and removed again and again,
// each time a rebuild of the slots that keeps the mice: every click arrives, pressed, released
// and clicked. TARNIX_STRESS_CLICKS sets the clicks per device for a longer run.
TEST_F(XInput2Shell, NoClickIsLostWhileDevicesComeAndGo) {
    const char* asked = std::getenv("TARNIX_STRESS_CLICKS");
    const int clicks = asked != nullptr && std::atoi(asked) > 0 ? std::atoi(asked) : 3000;
    const std::vector<std::string> streams = {"stream1", "stream2", "stream3"};
    std::vector<int> slaves;
    for (const std::string& name : streams) {
        slaves.push_back(x.addMaster(name));
        ASSERT_GT(slaves.back(), 0);
    }
    const Window window = x.window();
    x.focus(window);
    InputState state{platform};
    ASSERT_TRUE(loadInput(state, nullptr));
    state.boundWindow = window;
    state.keepMice = true;  // as the library's own Java API asks
    // The rebuilds' lines go to a hook of the test's, which the pump hands them to.
    struct Quiet final : DiagnosticHook {
        void deliver(DiagnosticKind, const char*) override {}
    } quiet;
    setDiagnosticHook(&quiet);
    firstEnumeration(state);
    ClickCounter counter(state);
    std::thread pump([&] {
        if (!enterPump(state)) return;
        runEventPump(state, counter);
        leavePump(state);
    });
    for (int slave : slaves) awaitGrab(slave, true);

    // One connection drives it all, as Xlib wants it: a click of each device in turn, and a
    // master added or removed every few rounds, while the library reads what came before.
    int plugs = 0;
    bool plugged = false;
    for (int i = 0; i < clicks; ++i) {
        for (int slave : slaves) {
            x.button(slave, 1, true);
            x.button(slave, 1, false);
        }
        if (i % 16 != 0) continue;
        if (plugged) {
            x.removeMaster("plugged");
        } else if (x.addMaster("plugged") > 0) {
            ++plugs;
        }
        plugged = !plugged;
    }
    if (plugged) x.removeMaster("plugged");
    // A move after the clicks: once it is seen, so is every click before it.
    for (size_t i = 0; i < streams.size(); ++i) {
        x.move(slaves[i], 1, 0);
        const ClickCounter::Tally t = counter.awaitMovedTo(streams[i] + " XTEST pointer", 1);
        EXPECT_EQ(t.presses, clicks) << streams[i];
        EXPECT_EQ(t.releases, clicks) << streams[i];
        EXPECT_EQ(t.clicks, clicks) << streams[i];
    }
    EXPECT_GT(plugs, 0);
    terminateInput(state);
    pump.join();
    drainDiagnostics();
    setDiagnosticHook(nullptr);
}

int countingMice(const DeviceInstance*, void* reference) {
    ++*static_cast<int*>(reference);
    return kEnumContinue;
}

// The mice that an enumeration lists, as a rescan counts them. They come from the list that the
// reader keeps as the hierarchy changes, not from a round trip of the pump's thread.
TEST_F(XInput2Shell, TheAttachedMiceFollowTheHierarchy) {
    const Window window = x.window();
    x.focus(window);
    InputState state{platform};
    ASSERT_TRUE(loadInput(state, nullptr));
    state.boundWindow = window;
    firstEnumeration(state);
    const auto attached = [&] {
        int n = 0;
        state.di.enumDevices(state.directInput, kDevTypeMouse, countingMice, &n, kEnumAttachedOnly);
        return n;
    };
    const int before = attached();
    ASSERT_GE(before, 2);
    const auto awaitCount = [&](int want) {
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (attached() != want && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return attached();
    };
    ASSERT_GT(x.addMaster("epsilon"), 0);
    EXPECT_EQ(awaitCount(before + 1), before + 1);
    x.removeMaster("epsilon");
    EXPECT_EQ(awaitCount(before), before);
    terminateInput(state);
}

// A listener that holds the pump in its first call until let go, and keeps every event's kind
// and time.
class HoldingDetailSink final : public MouseEventSink, public FirstCallHold {
public:
    void generateMouseEvent(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {}
    void addDevice() override {}
    void removeDevice() override {}
    bool detailed() const override { return true; }
    void mouseEventDetail(const MouseEventDetail& e) override {
        pass();
        std::lock_guard<std::mutex> lock(m_);
        events_.push_back(e);
        cv_.notify_all();
    }
    // The first event of that kind, once it came; its kind is 0 when it did not.
    MouseEventDetail await(int32_t kind) {
        std::unique_lock<std::mutex> lock(m_);
        MouseEventDetail found{};
        cv_.wait_for(lock, kPatience, [&] {
            for (const MouseEventDetail& e : events_) {
                if (e.kind == kind) {
                    found = e;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<MouseEventDetail> events_;
};

// After a quiet spell a listener holds the pump in its first call: what the server sends
// meanwhile is still read at once, by the shell's thread. A press is in its mouse's queue with
// the time it was made, the grab goes with the focus, and a removed device leaves the list, each
// while the pump is held.
TEST_F(XInput2Shell, WhileAListenerHoldsThePumpTheServerIsStillRead) {
    enum class Row { Press, FocusElsewhere, MasterRemoved };
    const struct {
        const char* name;
        Row row;
    } rows[] = {{"a press", Row::Press}, {"the focus on another window", Row::FocusElsewhere},
                {"a master pointer removed", Row::MasterRemoved}};
    int n = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string name = "theta" + std::to_string(n);
        const std::string gone = "iota" + std::to_string(n++);
        const int theta = x.addMaster(name);
        ASSERT_GT(theta, 0);
        if (r.row == Row::MasterRemoved) ASSERT_GT(x.addMaster(gone), 0);
        const Window window = x.window();
        x.focus(window);
        InputState state{platform};
        const std::set<int> others = threadsNow();
        ASSERT_TRUE(loadInput(state, nullptr));
        state.boundWindow = window;
        firstEnumeration(state);
        std::set<int> shellThreads;
        for (int tid : threadsNow()) {
            if (others.count(tid) == 0) shellThreads.insert(tid);
        }
        int slot = 0;
        for (int s = 1; s < state.model.slotCount.load(); ++s) {
            if (name + " XTEST pointer" == state.identities[s].instanceName) slot = s;
        }
        ASSERT_GT(slot, 0);
        const auto attached = [&] {
            int count = 0;
            state.di.enumDevices(state.directInput, kDevTypeMouse, countingMice, &count, kEnumAttachedOnly);
            return count;
        };
        HoldingDetailSink held;
        std::thread pump([&] {
            if (!enterPump(state)) return;
            runEventPump(state, held);
            leavePump(state);
        });
        awaitGrab(theta, true);
        x.move(theta, 1, 0);
        held.awaitHeld();
        // The quiet spell: the shell's thread has seen that the pump does not come, taken the
        // reading over, and sleeps until the server sends more.
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (!asleepReadingTheServer(shellThreads) && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_TRUE(asleepReadingTheServer(shellThreads)) << "the shell's thread does not read while the pump is held";
        int64_t before = 0;
        int64_t after = 0;
        switch (r.row) {
            case Row::Press: {
                before = monotonicNs();
                x.button(theta, 1, true);
                after = monotonicNs();
                uint64_t news = 0;
                while ((news >> slot & 1u) == 0 && std::chrono::steady_clock::now() < end) {
                    InputDevice* devices[kMaxSlots] = {};
                    devices[slot] = state.devices[slot];
                    state.di.getNews(devices, static_cast<uint32_t>(slot + 1), &news);
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                EXPECT_NE(news >> slot & 1u, 0u) << "the press is not read while the pump is held";
                break;
            }
            case Row::FocusElsewhere:
                x.focus(x.window());
                awaitGrab(theta, false);
                break;
            case Row::MasterRemoved: {
                const int count = attached();
                x.removeMaster(gone);
                while (attached() != count - 1 && std::chrono::steady_clock::now() < end) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                EXPECT_EQ(attached(), count - 1) << "the device is listed while the pump is held";
                break;
            }
        }
        held.release();
        if (r.row == Row::Press) {
            const MouseEventDetail press = held.await(MOUSE_PRESSED);
            EXPECT_EQ(press.kind, MOUSE_PRESSED);
            // The server's time of it, within the millisecond that its clock may lag.
            EXPECT_GE(press.timeNs, before);
            EXPECT_LE(press.timeNs, after + 3000000) << "stamped " << (press.timeNs - after) / 1000 << " us late";
        }
        terminateInput(state);
        pump.join();
    }
}

// A top-level window's client area, which AWT frames have, binds the frame; DirectInput refuses a
// child window (E_HANDLE), and so one that does not exist.
TEST_F(XInput2Shell, ATopLevelWindowOrItsClientAreaIsBound) {
    const Window top = x.window();
    x.focus(top);
    const Window clientArea = x.window(top);
    const Window child = x.window(clientArea);
    struct Case {
        const char* name;
        Window window;
        bool bound;
    };
    for (const Case& c : {Case{"top level", top, true}, Case{"client area", clientArea, true},
                          Case{"child", child, false}, Case{"no such window", top + 0x10000, false}}) {
        InputState state{platform};
        ASSERT_TRUE(loadInput(state, nullptr));
        state.boundWindow = c.window;
        ::testing::internal::CaptureStdout();
        firstEnumeration(state);
        const std::string out = ::testing::internal::GetCapturedStdout();
        if (c.bound) {
            EXPECT_GE(state.model.slotCount.load(), 2) << c.name;
            EXPECT_EQ(out, "") << c.name;
        } else {
            EXPECT_EQ(state.model.slotCount.load(), 0) << c.name;
            EXPECT_FALSE(out.empty()) << c.name;
            for (size_t at = 0; at < out.size(); at = out.find('\n', at) + 1) {
                EXPECT_EQ(out.compare(at, 37, "Error when setting cooperative level\n"), 0) << c.name << ": " << out;
            }
        }
        terminateInput(state);
    }
}

}  // namespace
}  // namespace tarnix::testing
