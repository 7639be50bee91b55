// Every operation of the input system failing at every stage of the library's life, one at a
// time, once or for good: the library prints only its known diagnostics, goes on, never uses a
// device after its release (the simulation aborts on that) and leaves nothing behind.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "input_fixture.h"

namespace tarnix::testing {
namespace {

// The stages stand in the order the test reaches them. A new one also needs a case in stageName, a
// place in the loop of allFaults and an inject call in the test; without the last, its cases would
// run with no fault armed.
enum class Stage { Setup, Read, Rescan, Focus, Release };

struct Fault {
    Stage stage;
    // Points to a string literal, so a Fault can be copied freely and outlives the local table it
    // was built from.
    const char* op;
    int mouse;  // -1: the system-wide operations
    HResult hr;
    // 1 fails a single call; -1 keeps failing, through the later stages too, since the test never
    // lifts a fault.
    int32_t times;
};

const char* stageName(Stage s) {
    switch (s) {
        case Stage::Setup: return "setup";
        case Stage::Read: return "read";
        case Stage::Rescan: return "rescan";
        case Stage::Focus: return "focus";
        case Stage::Release: return "release";
    }
    return "?";
}

// Builds the full cross product. Each stage gets 16 operation and result pairs for 3 mice, once
// and for good, which is 96, plus 4 system-wide faults: 100 per stage, 500 in all.
std::vector<Fault> allFaults() {
    const struct {
        const char* op;
        std::vector<HResult> results;
    } ops[] = {
        {"CreateDevice", {kEFail}},
        {"SetDataFormat", {kEFail}},
        {"SetCooperativeLevel", {di::kInvalidArg, di::kNotInitialized, kEFail}},
        {"SetEventNotification", {kEFail}},
        {"Acquire", {kEFail, di::kUnplugged}},
        {"Unacquire", {kEFail}},
        {"Release", {kEFail}},
        {"GetDeviceState", {di::kInputLost, di::kNotAcquired, di::kInvalidArg, di::kNotInitialized,
                            di::kPending, kEFail}},
    };
    std::vector<Fault> faults;
    for (Stage stage : {Stage::Setup, Stage::Read, Stage::Rescan, Stage::Focus, Stage::Release}) {
        for (const auto& op : ops) {
            for (HResult hr : op.results) {
                // Mouse 3 is plugged in only at the rescan stage, so a fault armed for it earlier
                // names a mouse that is not there yet.
                for (int mouse : {0, 1, 3}) {
                    for (int32_t times : {1, -1}) faults.push_back({stage, op.op, mouse, hr, times});
                }
            }
        }
        for (const char* op : {"EnumDevices", "CreateEvent"}) {
            for (int32_t times : {1, -1}) faults.push_back({stage, op, -1, kEFail, times});
        }
    }
    return faults;
}

bool knownDiagnostic(const std::string& line) {
    static const std::set<std::string> known = {
        "Failed to create",
        "Failed to set data format",
        "Invalid parameter when setting cooperative level",
        "Not initialized error when setting cooperative level",
        "Error when setting cooperative level",
        "Error while creating event",
        "Could not associate device with event",
        "Could not acquire mouse",
        "Invalid Parameter",
        "Not initialized",
        "Pending",
    };
    // Whole lines must match, so a known message with anything added to it counts as unexpected.
    // The window is compared in decimal.
    return known.count(line) > 0 || line == "hwnd is " + std::to_string(int(kWindow));
}

class FaultInjection : public InputFixture, public ::testing::WithParamInterface<Fault> {
protected:
    void inject(Stage now) {
        const Fault& f = GetParam();
        // The test calls this at every stage, but only one matches the parameter, so each run arms
        // exactly one fault.
        if (f.stage == now) sim::fail(f.mouse, f.op, f.hr, f.times);
    }
    void activity(std::initializer_list<int> mice) {
        for (int m : mice) {
            sim::move(m, 2, 1, 0);
            sim::setButtons(m, 1);
        }
        idle();
        for (int m : mice) sim::setButtons(m, 0);
        idle();
    }
};

TEST_P(FaultInjection, TheLibraryGoesOnAndLeavesNothingBehind) {
    const Fault& f = GetParam();
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 3; ++i) plugged = sim::plugIn() + 1;
    inject(Stage::Setup);
    state.boundWindow = kWindow;
    firstEnumeration(state);
    startPump();

    inject(Stage::Read);
    activity({0, 1, 2});

    inject(Stage::Rescan);
    plugged = sim::plugIn() + 1;
    // One millisecond past the interval makes a rescan due without real waiting; the activity that
    // follows gives the pump something to wake for.
    sim::advanceClock(rescanIntervalMs + 1);
    activity({0, 1, 2, 3});

    // The focus goes away and comes back, as a real window's does, before the focus regain.
    sim::setForeground(false);
    idle();
    sim::setForeground(true);
    // Armed only now because the pump tries to re-acquire while the window is in the background,
    // and those attempts could use up a fault meant to strike once during the regain.
    inject(Stage::Focus);
    gainedFocus(state);
    activity({0, 1, 2, 3});

    sim::unplug(1);
    sim::advanceClock(rescanIntervalMs + 1);
    activity({0, 2, 3});

    inject(Stage::Release);
    terminateInput(state);
    // The pump is joined before the captured output is fetched, so whatever its thread prints
    // while ending is checked as well.
    joinPump();
    const std::string out = ::testing::internal::GetCapturedStdout();

    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(knownDiagnostic(line)) << "unexpected output: " << line;
    }
    // A Release that fails has released nothing, and nothing can be done about it.
    if (std::string(f.op) != "Release") {
        EXPECT_EQ(sim::liveDevices(), 0);
    }
    EXPECT_EQ(sim::liveEvents(), 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultInjection, ::testing::ValuesIn(allFaults()),
                         [](const ::testing::TestParamInfo<Fault>& info) {
                             const Fault& f = info.param;
                             std::string name = std::string(stageName(f.stage)) + "_" + f.op +
                                                "_mouse" + (f.mouse < 0 ? "All" : std::to_string(f.mouse)) +
                                                "_" + (f.times < 0 ? "always" : "once") + "_" +
                                                std::to_string(info.index);
                             // The result code is not part of the name, so the three
                             // SetCooperativeLevel faults would otherwise collide; the index keeps
                             // names unique, as gtest demands. Words replace -1 because a minus
                             // sign is not allowed there.
                             return name;
                         });

}  // namespace
}  // namespace tarnix::testing
