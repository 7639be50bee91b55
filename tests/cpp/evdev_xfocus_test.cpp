// The evdev input system's window side on a real X server (an Xvfb of the test's own), over the
// stand-in root and kernel of evdev_fixture.h: the grab follows the bound window's X focus.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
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

// Last: Xlib's macros (None, Status, Bool) would break the C++ headers.
#include <X11/Xlib.h>

extern char** environ;

namespace tarnix::testing {
namespace {

constexpr auto kPatience = std::chrono::seconds(30);

// -noreset: a server that resets as its last client leaves refuses the next test's connection
// meanwhile.
class Xvfb {
public:
    Xvfb() {
        int fds[2];
        if (pipe(fds) != 0) return;
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp", "-screen", "0", "640x480x24",
                              nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (spawned != 0) {
            pid_ = 0;
            close(fds[0]);
            return;
        }
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~Xvfb() {
        if (pid_ == 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = 0;
    std::string display_;
};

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
        server_ = new Xvfb;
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

    static Xvfb* server_;
    Display* d_ = nullptr;
    FakeRoot root;
    const Platform platform{&evdevDirectInput8(), &posixServices};
};

Xvfb* EvdevXFocus::server_ = nullptr;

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
