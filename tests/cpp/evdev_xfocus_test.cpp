// The evdev input system's window side on a real X server (an Xvfb of the test's own), over the
// stand-in root and kernel of evdev_fixture.h: the grab follows the bound window's X focus.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "evdev_fixture.h"
#include "input/device_setup.h"
#include "input/lifetime.h"
#include "input/rescan.h"
#include "platform/evdev/evdev.h"
#include "platform/posix/posix_events.h"
#include "private_xvfb.h"

// Last: Xlib's macros (None, Status, Bool) would break the C++ headers.
#include <X11/Xlib.h>

namespace tarnix::testing {
namespace {

constexpr auto kPatience = std::chrono::seconds(30);

template <typename Condition>
bool eventually(Condition c) {
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (!c()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class EvdevXFocus : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new PrivateXServer(640, 480);
        if (!server_->display().empty()) setenv("DISPLAY", server_->display().c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        ASSERT_FALSE(server_->display().empty()) << "Xvfb did not start";
        d_ = XOpenDisplay(server_->display().c_str());
        ASSERT_NE(d_, nullptr);
        FakeKernel::get().reset();
        evdev::setKernel(&FakeKernel::table());
        evdev::setRoot(root.dir());
        root.plug("event1", usbMouse("Mouse A", "usb-0000:00:14.0-1/input0"));
    }
    void TearDown() override {
        evdev::setKernel(nullptr);
        evdev::setRoot("/");
        if (d_ != nullptr) XCloseDisplay(d_);
    }
    Window window(Window parent = 0) {
        const Window w =
            XCreateSimpleWindow(d_, parent != 0 ? parent : DefaultRootWindow(d_), 10, 10, 200, 100, 0, 0, 0xFFFFFF);
        XMapWindow(d_, w);
        XSync(d_, False);
        return w;
    }
    void focus(Window w) {
        XSetInputFocus(d_, w, RevertToNone, CurrentTime);
        XSync(d_, False);
    }

    static PrivateXServer* server_;
    Display* d_ = nullptr;
    FakeRoot root;
    const Platform platform{&evdevDirectInput8(), &posixServices};
};

PrivateXServer* EvdevXFocus::server_ = nullptr;

TEST_F(EvdevXFocus, TheGrabFollowsTheWindowsXFocus) {
    const Window w = window();
    const Window other = window();
    focus(w);
    InputState state{platform};
    ASSERT_TRUE(loadInput(state, nullptr));
    state.boundWindow = w;
    ::testing::internal::CaptureStdout();
    firstEnumeration(state);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(state.model.slotCount.load(), 2);
    FakeKernel& k = FakeKernel::get();
    ASSERT_TRUE(eventually([&] { return k.held("event1"); }));

    focus(other);
    ASSERT_TRUE(eventually([&] { return !k.held("event1"); })) << "the focus went: so does the grab";
    focus(w);
    ::testing::internal::CaptureStdout();
    gainedFocus(state);
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(eventually([&] { return k.held("event1"); }));
    terminateInput(state);
    EXPECT_FALSE(k.held("event1"));
}

// As X Input 2 and DirectInput: a top-level window or its client area binds, a child does not.
TEST_F(EvdevXFocus, AChildWindowIsRefused) {
    const Window top = window();
    focus(top);
    const Window clientArea = window(top);
    const Window child = window(clientArea);
    for (const Window bound : {clientArea, child}) {
        InputState state{platform};
        ASSERT_TRUE(loadInput(state, nullptr));
        state.boundWindow = bound;
        ::testing::internal::CaptureStdout();
        firstEnumeration(state);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(state.model.slotCount.load(), bound == child ? 0 : 2) << out;
        terminateInput(state);
    }
}

// Xvfb's own mouse is a real slave pointer: X Input 2 stays the choice, and nothing is said.
TEST_F(EvdevXFocus, AnXServerWithARealPointerKeepsXInput2) {
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(evdev::preferredOverXInput2());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

}  // namespace
}  // namespace tarnix::testing
