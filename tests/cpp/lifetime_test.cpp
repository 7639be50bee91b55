/*
 * Checks that terminateInput releases the devices and the DirectInput interface once, at once when
 * no pump is inside and otherwise as the pump leaves, and that it can also follow a failed load or
 * come before init.
 */
#include <gtest/gtest.h>

#include "input_fixture.h"

namespace tarnix::testing {
namespace {

using Lifetime = InputFixture;

TEST(LifetimeLoad, FailsWithItsMessageWhenDirectInputCannotBeCreated) {
    sim::reset();
    sim::fail(-1, "DirectInput8Create", kEFail, 1);
    InputState state{sim::platform()};
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(loadInput(state, nullptr));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Failed to create direct input\n");
    terminateInput(state);  // nothing of the library's own to release
    EXPECT_FALSE(enterPump(state));
}

TEST_F(Lifetime, ReleasesEverySlotAndTheInterfaceOnceWhateverComesTwice) {
    ASSERT_EQ(init(3), 2);
    terminateInput(state);
    terminateInput(state);
    for (int m = 0; m < 3; ++m) {
        EXPECT_EQ(sim::calls(m, "Unacquire"), 1) << "mouse " << m;
        EXPECT_EQ(sim::calls(m, "Release"), 1) << "mouse " << m;
    }
    EXPECT_TRUE(state.released);
    EXPECT_EQ(state.directInput, nullptr);
    EXPECT_EQ(sim::liveEvents(), 0);
}

TEST_F(Lifetime, TerminateBeforeInitReleasesTheInterface) {
    sim::plugIn();
    terminateInput(state);
    EXPECT_TRUE(state.released);
    EXPECT_EQ(state.directInput, nullptr);
    // The mouse is plugged in, but init never set it up, so there is no device to release.
    EXPECT_EQ(sim::calls(0, "Release"), 0);
}

TEST_F(Lifetime, ARunningPumpReleasesAsItLeaves) {
    ASSERT_EQ(init(2), 1);
    startPump();
    idle();
    EXPECT_FALSE(state.released);
    terminateInput(state);
    // The release is certain only after the join: terminateInput leaves it to the pump, which may
    // still be inside.
    joinPump();
    EXPECT_TRUE(state.released);
    EXPECT_EQ(sim::calls(1, "Release"), 1);
}

}  // namespace
}  // namespace tarnix::testing
