// DirectInput's rules for an exclusive foreground mouse, as the simulation keeps them, and what
// the library does under them: setup, the pump's re-acquisition and the focus regain.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "input_fixture.h"

namespace tarnix::testing {
namespace {

using Calls = std::vector<std::string>;

constexpr WindowHandle kChild = 0x5a5b;

// A device object of its own, straight through the simulation's table.
class ForegroundRules : public ::testing::Test {
protected:
    ForegroundRules() {
        sim::reset();
        sim::setWindowInspector(isChildWindow);
        mouse = sim::plugIn();
        EXPECT_EQ(di.directInput8Create(nullptr, kDirectInputVersion, &input), di::kOk);
        const Guid guid{static_cast<uint32_t>(mouse), 0x7a11, 0x5e5e, {'t', 'a', 'r', 'n', 'i', 'x', 0, 1}};
        EXPECT_EQ(di.createDevice(input, guid, &device), di::kOk);
        EXPECT_EQ(di.setDataFormat(device), di::kOk);
    }
    ~ForegroundRules() override {
        if (device != nullptr) di.release(device);
        di.releaseInterface(input);
        sim::reset();
    }

    HResult read(MouseState& s) { return di.getDeviceState(device, kMouseStateSize, &s); }

    const DirectInput8& di = *sim::platform().di;
    int mouse = -1;
    InputInterface* input = nullptr;
    InputDevice* device = nullptr;
};

struct AcquireCase {
    const char* name;
    bool cooperative;  // SetCooperativeLevel succeeded before
    bool foreground;
    HResult expected;
};

const AcquireCase kAcquireCases[] = {
    {"bound, window in the foreground", true, true, di::kOk},
    {"bound, window in the background", true, false, di::kOtherAppHasPrio},
    {"no cooperative level, background", false, false, di::kOk},
};

TEST_F(ForegroundRules, AcquireNeedsTheForegroundOnceBound) {
    for (const AcquireCase& c : kAcquireCases) {
        InputDevice* d = nullptr;
        const Guid guid{static_cast<uint32_t>(mouse), 0x7a11, 0x5e5e, {}};
        ASSERT_EQ(di.createDevice(input, guid, &d), di::kOk) << c.name;
        ASSERT_EQ(di.setDataFormat(d), di::kOk) << c.name;
        if (c.cooperative) {
            ASSERT_EQ(di.setCooperativeLevel(d, kWindow, kExclusiveForeground), di::kOk) << c.name;
        }
        sim::setForeground(c.foreground);
        EXPECT_EQ(di.acquire(d), c.expected) << c.name;
        sim::setForeground(true);
        di.release(d);
    }
}

struct CooperativeCase {
    const char* name;
    WindowHandle window;
    bool acquiredBefore;
    HResult expected;
};

const CooperativeCase kCooperativeCases[] = {
    {"top-level window", kWindow, false, di::kOk},
    {"child window", kChild, false, di::kHandle},
    {"no window", 0, false, di::kInvalidArg},
    {"acquired device", kWindow, true, di::kAcquired},
};

TEST_F(ForegroundRules, SetCooperativeLevelRefusesWhatDirectInputRefuses) {
    for (const CooperativeCase& c : kCooperativeCases) {
        InputDevice* d = nullptr;
        const Guid guid{static_cast<uint32_t>(mouse), 0x7a11, 0x5e5e, {}};
        ASSERT_EQ(di.createDevice(input, guid, &d), di::kOk) << c.name;
        ASSERT_EQ(di.setDataFormat(d), di::kOk) << c.name;
        if (c.acquiredBefore) {
            ASSERT_EQ(di.acquire(d), di::kOk) << c.name;
        }
        EXPECT_EQ(di.setCooperativeLevel(d, c.window, kExclusiveForeground), c.expected) << c.name;
        di.release(d);
    }
    EXPECT_EQ(sim::window(mouse), int64_t{kWindow}) << "only the accepted window is kept";
}

TEST_F(ForegroundRules, WithoutAnInspectorNoWindowIsAChild) {
    sim::setWindowInspector(nullptr);
    EXPECT_EQ(di.setCooperativeLevel(device, kChild, kExclusiveForeground), di::kOk);
}

// Focus loss unacquires and says so through the event; coming back acquires nothing by itself;
// what the mouse did in the background is not kept.
TEST_F(ForegroundRules, FocusLossUnacquiresAndTheReturnAcquiresNothing) {
    EventHandle event = sim::platform().os->createEvent(EventPurpose::Notification);
    ASSERT_EQ(di.setCooperativeLevel(device, kWindow, kExclusiveForeground), di::kOk);
    ASSERT_EQ(di.setEventNotification(device, event), di::kOk);
    ASSERT_EQ(di.acquire(device), di::kOk);
    MouseState s{};
    sim::setForeground(false);
    EXPECT_EQ(sim::platform().os->waitForAny(1, &event), 0u) << "the focus loss sets the event";
    EXPECT_EQ(read(s), di::kNotAcquired);
    sim::move(mouse, 3, 0, 0);
    EXPECT_EQ(di.acquire(device), di::kOtherAppHasPrio);
    sim::setForeground(true);
    EXPECT_EQ(read(s), di::kNotAcquired);
    EXPECT_EQ(di.acquire(device), di::kOk);
    sim::move(mouse, 0, 2, 0);
    ASSERT_EQ(read(s), di::kOk);
    EXPECT_EQ(s.lX, 0);
    EXPECT_EQ(s.lY, 2);
    di.release(device);
    device = nullptr;
    sim::platform().os->closeEvent(event);
}

// The simulation's own cost: an event that is set is not set again, and what a read takes is
// never half of a move, however the moves and reads interleave.
TEST_F(ForegroundRules, SetsAnEventOnceAndNeverSplitsAMove) {
    const PlatformServices& os = *sim::platform().os;
    EventHandle event = os.createEvent(EventPurpose::Notification);
    ASSERT_EQ(di.setCooperativeLevel(device, kWindow, kExclusiveForeground), di::kOk);
    ASSERT_EQ(di.setEventNotification(device, event), di::kOk);
    ASSERT_EQ(di.acquire(device), di::kOk);
    const int sets = sim::calls(-1, "SetEvent");
    sim::move(mouse, 1, 0, 0);
    sim::move(mouse, 1, 0, 0);
    sim::setButtons(mouse, 1);
    EXPECT_EQ(sim::calls(-1, "SetEvent"), sets + 1);
    os.resetEvent(event);
    sim::move(mouse, 1, 0, 0);
    EXPECT_EQ(sim::calls(-1, "SetEvent"), sets + 2);

    MouseState s{};
    ASSERT_EQ(read(s), di::kOk);
    std::atomic<bool> stop{false};
    std::thread driver([&] {
        while (!stop) sim::move(mouse, 1, 2, 3);
    });
    int64_t taken = 0;
    for (int i = 0; taken < 20000; ++i) {
        ASSERT_EQ(read(s), di::kOk);
        ASSERT_EQ(s.lY, 2 * s.lX) << "read " << i;
        ASSERT_EQ(s.lZ, 3 * s.lX) << "read " << i;
        taken += s.lX;
    }
    stop = true;
    driver.join();
    di.release(device);
    device = nullptr;
    os.closeEvent(event);
}

// What init's setup does under the rules: each row binds a window or moves the focus away first.
struct SetupCase {
    const char* name;
    WindowHandle window;
    bool foreground;
    HResult firstAcquire;  // injected for the first mouse's Acquire; kOk: none
    int32_t slotCount;
    const char* output;
};

// A mouse refused only because another window is in front is set up and acquired at the focus
// regain; any other refusal of Acquire ends the enumeration.
const SetupCase kSetupCases[] = {
    {"top-level window in the foreground", kWindow, true, di::kOk, 3, ""},
    {"child window: every mouse skipped", kChild, true, di::kOk, 0,
     "Error when setting cooperative level\nError when setting cooperative level\n"
     "Error when setting cooperative level\n"},
    {"the window in the background: every mouse set up, none acquired", kWindow, false, di::kOk, 3, ""},
    {"another application has priority for the first mouse", kWindow, true, di::kOtherAppHasPrio, 3, ""},
    {"the first Acquire fails otherwise: the enumeration stops", kWindow, true, kEFail, 0,
     "Could not acquire mouse\n"},
};

class ForegroundSetup : public InputFixture, public ::testing::WithParamInterface<SetupCase> {};

TEST_P(ForegroundSetup, ConfiguresOnlyWhatDirectInputAccepts) {
    const SetupCase& c = GetParam();
    for (int i = 0; i < 3; ++i) sim::plugIn();
    if (c.firstAcquire != di::kOk) sim::fail(0, "Acquire", c.firstAcquire, 1);
    sim::setForeground(c.foreground);
    state.boundWindow = c.window;
    ::testing::internal::CaptureStdout();
    firstEnumeration(state);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.output) << c.name;
    EXPECT_EQ(slotCount(), c.slotCount) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ForegroundSetup, ::testing::ValuesIn(kSetupCases),
                         [](const ::testing::TestParamInfo<SetupCase>& info) {
                             return "case" + std::to_string(info.index);
                         });

using ForegroundPump = InputFixture;

// init while another window is in front: every mouse is there, none reads, and the focus regain
// brings every one.
TEST_F(ForegroundPump, MiceSetUpBehindAnotherWindowComeWithTheFocusRegain) {
    for (int i = 0; i < 3; ++i) plugged = sim::plugIn() + 1;
    sim::setForeground(false);
    state.boundWindow = kWindow;
    firstEnumeration(state);
    ASSERT_EQ(slotCount(), 3);
    MouseState s{};
    EXPECT_EQ(state.di.getDeviceState(state.devices[1], kMouseStateSize, &s), di::kNotAcquired);
    startPump();
    sim::move(1, 4, 0, 0);
    idle();
    EXPECT_TRUE(sink.take().empty());
    sim::setForeground(true);
    gainedFocus(state);
    sim::move(1, 4, 0, 0);
    sim::move(2, 0, 1, 0);
    idle();
    EXPECT_EQ(sink.take(), (Calls{event(MOUSE_MOVED, 0, 4, 0, 0, 0, 0),
                                  event(MOUSE_MOVED, 0, 0, 1, 0, 0, 1)}));
}

// Focus lost: the pump is woken, reads "not acquired", fails to re-acquire and delivers nothing,
// also for motion in the background. Focus back and the focus regain: events again.
TEST_F(ForegroundPump, StopsWithTheFocusAndGoesOnAfterTheRegain) {
    ASSERT_EQ(init(3), 2);
    startPump();
    const int reads = sim::calls(1, "GetDeviceState");
    const int acquires = sim::calls(1, "Acquire");
    sim::setForeground(false);
    idle();
    EXPECT_GT(sim::calls(1, "GetDeviceState"), reads) << "the focus loss wakes the pump";
    EXPECT_GT(sim::calls(1, "Acquire"), acquires) << "the pump tries to re-acquire";
    sim::move(1, 4, 0, 0);
    sim::setButtons(2, 1);
    sim::setButtons(2, 0);
    idle();
    EXPECT_TRUE(sink.take().empty());

    sim::setForeground(true);
    sim::move(1, 4, 0, 0);
    idle();
    EXPECT_TRUE(sink.take().empty()) << "coming back acquires nothing by itself";
    ::testing::internal::CaptureStdout();
    gainedFocus(state);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    sim::move(1, 4, 0, 0);
    sim::move(2, 0, 1, 0);
    idle();
    EXPECT_EQ(sink.take(), (Calls{event(MOUSE_MOVED, 0, 4, 0, 0, 0, 0),
                                  event(MOUSE_MOVED, 0, 0, 1, 0, 0, 1)}));
}

}  // namespace
}  // namespace tarnix::testing
