/*
 * Plugs simulated mice into the input fixture, makes one chosen call fail and checks what the
 * first enumeration leaves behind. The table-driven test compares the printed message, the slot
 * count and the creation calls per mouse, which tell a failure that skips one mouse from one that
 * ends the enumeration. The remaining tests count live devices and events after a failure, and
 * check that terminating first prevents any creation. Plugging in, arming the failure and setting
 * the window all come before the enumeration.
 */
#include <gtest/gtest.h>

#include "input_fixture.h"

namespace tarnix::testing {
namespace {

struct SetupCase {
    const char* name;
    int mice;
    // -2 arms no failure; any other value goes to sim::fail as it stands, including the -1 of the
    // event creation case.
    int failMouse;
    const char* failOp;
    HResult failWith;
    int32_t slotCount;
    const char* output;
    // Indexed by mouse number, so it needs at least as many entries as mice. A 0 marks a mouse the
    // enumeration did not get to: with four mice and Acquire failing on mouse 2, the list is 1, 1,
    // 1, 0 and two slots are filled.
    std::vector<int> created;  // CreateDevice calls per mouse
};

const SetupCase kCases[] = {
    {"no mouse", 0, -2, "", 0, 0, "", {}},
    {"one mouse takes slot 0", 1, -2, "", 0, 1, "", {1}},
    {"four mice", 4, -2, "", 0, 4, "", {1, 1, 1, 1}},
    {"the first failing creation gives slot 0 to the second", 3, 0, "CreateDevice", kEFail, 2,
     "Failed to create\n", {1, 1, 1}},
    {"data format failure skips", 3, 1, "SetDataFormat", kEFail, 2, "Failed to set data format\n", {1, 1, 1}},
    {"invalid window skips", 3, 1, "SetCooperativeLevel", di::kInvalidArg, 2,
     "Invalid parameter when setting cooperative level\n", {1, 1, 1}},
    {"uninitialised device skips", 3, 1, "SetCooperativeLevel", di::kNotInitialized, 2,
     "Not initialized error when setting cooperative level\n", {1, 1, 1}},
    {"other cooperative failure skips", 3, 1, "SetCooperativeLevel", kEFail, 2,
     "Error when setting cooperative level\n", {1, 1, 1}},
    {"notification failure stops", 3, 1, "SetEventNotification", kEFail, 1,
     "Could not associate device with event\n", {1, 1, 0}},
    {"the third failing Acquire stops: two slots", 4, 2, "Acquire", kEFail, 2, "Could not acquire mouse\n",
     {1, 1, 1, 0}},
    {"event creation failure stops", 3, -1, "CreateEvent", 0, 0, "Error while creating event\n", {1, 0, 0}},
    {"30 mice fill the 25 slots and no more", 30, -2, "", 0, kMaxSlots, "",
     {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}},
};

class DeviceSetup : public InputFixture, public ::testing::WithParamInterface<SetupCase> {};

TEST_P(DeviceSetup, ConfiguresSlotsAndSaysWhatFailed) {
    const SetupCase& c = GetParam();
    for (int i = 0; i < c.mice; ++i) sim::plugIn();
    if (c.failMouse != -2) sim::fail(c.failMouse, c.failOp, c.failWith, 1);
    state.boundWindow = kWindow;
    ::testing::internal::CaptureStdout();
    firstEnumeration(state);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.output) << c.name;
    EXPECT_EQ(slotCount(), c.slotCount) << c.name;
    for (int m = 0; m < c.mice; ++m) {
        EXPECT_EQ(sim::calls(m, "CreateDevice"), c.created[m]) << c.name << ", mouse " << m;
    }
    // Slots fill from 0 without gaps: when mouse 1 of three is skipped, mouse 2 takes slot 1, so
    // both slots below the count must be set.
    for (int slot = 0; slot < c.slotCount; ++slot) {
        EXPECT_NE(state.devices[slot], nullptr) << c.name << ", slot " << slot;
        EXPECT_NE(state.events[slot], nullptr) << c.name << ", slot " << slot;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DeviceSetup, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SetupCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so the index stands in for the case name, which has spaces.
                             return "case" + std::to_string(info.index);
                         });

using DeviceSetupLeftovers = InputFixture;

// A setup that fails after creating the device gives it back, with its event, before the next
// mouse takes the slot.
TEST_F(DeviceSetupLeftovers, AreReleasedAtOnce) {
    for (int i = 0; i < 3; ++i) sim::plugIn();
    sim::fail(1, "SetCooperativeLevel", kEFail, 1);
    state.boundWindow = kWindow;
    ::testing::internal::CaptureStdout();
    firstEnumeration(state);
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(slotCount(), 2);
    EXPECT_EQ(sim::calls(1, "Release"), 1);
    EXPECT_EQ(sim::liveDevices(), 2);
    EXPECT_EQ(sim::liveEvents(), 2);
}

TEST_F(DeviceSetupLeftovers, OfAStoppedEnumerationAreReleasedAtOnce) {
    for (int i = 0; i < 2; ++i) sim::plugIn();
    sim::fail(1, "Acquire", kEFail, 1);
    state.boundWindow = kWindow;
    ::testing::internal::CaptureStdout();
    firstEnumeration(state);
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(slotCount(), 1);
    // Mouse 1 had its device created before Acquire failed, so it must be released here, before
    // terminateInput runs.
    EXPECT_EQ(sim::calls(1, "Release"), 1);
    EXPECT_EQ(sim::liveDevices(), 1);
    EXPECT_EQ(sim::liveEvents(), 1);
    terminateInput(state);
    EXPECT_EQ(sim::liveDevices(), 0);
    EXPECT_EQ(sim::liveEvents(), 0);
}

TEST_F(DeviceSetupLeftovers, AreNotMadeAfterTheRelease) {
    sim::plugIn();
    terminateInput(state);
    state.boundWindow = kWindow;
    firstEnumeration(state);
    EXPECT_EQ(slotCount(), 0);
    EXPECT_EQ(sim::calls(0, "CreateDevice"), 0);
}

}  // namespace
}  // namespace tarnix::testing
