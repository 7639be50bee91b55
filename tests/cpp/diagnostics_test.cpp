#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "input/diagnostics.h"

namespace tarnix::testing {
namespace {

struct Recorder final : DiagnosticHook {
    std::vector<std::pair<DiagnosticKind, std::string>> lines;
    void deliver(DiagnosticKind kind, const char* line) override { lines.emplace_back(kind, line); }
};

int wakes = 0;
void countWake(EventHandle) { ++wakes; }
EventHandle const kWake = reinterpret_cast<EventHandle>(0x77);

// Each case hooks a recorder in and leaves standard output as it found it.
class Diagnostics : public ::testing::Test {
protected:
    void SetUp() override {
        wakes = 0;
        setDiagnosticWake(countWake, kWake);
        setDiagnosticHook(&recorder);
    }
    void TearDown() override {
        drainDiagnostics();
        setDiagnosticHook(nullptr);
        clearDiagnosticWake(kWake);
    }
    Recorder recorder;
};

TEST(DiagnosticsUnhooked, GoToStandardOutputAsTheyAre) {
    ::testing::internal::CaptureStdout();
    diag("hwnd is %d\n", 2097159);
    diag("Could not acquire mouse\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "hwnd is 2097159\nCould not acquire mouse\n");
}

TEST(DiagnosticsKinds, SetupLinesAndFailures) {
    const struct {
        const char* line;
        DiagnosticKind kind;
    } cases[] = {
        {"hwnd is 12\n", DiagnosticKind::Setup},
        {"Pending\n", DiagnosticKind::Setup},
        {"Could not acquire mouse\n", DiagnosticKind::Failure},
        {"Failed to create direct input\n", DiagnosticKind::Failure},
        {"The X connection for mouse input was lost\n", DiagnosticKind::Failure},
        {"hwnd\n", DiagnosticKind::Failure},
        {"XTEST pointers left out (\"Virtual core XTEST pointer\"): ...\n", DiagnosticKind::Notice},
    };
    for (const auto& c : cases) EXPECT_EQ(kindOf(c.line), c.kind) << c.line;
}

// A reader thread of an input system is no thread of the Java VM: its lines wait, and the pump is
// woken to hand them on, in their order.
TEST_F(Diagnostics, LinesOfAnyThreadAreHeldUntilDrainedAndWakeThePump) {
    ::testing::internal::CaptureStdout();
    std::thread reader([] {
        diag("Could not hold X input device %d for the window (status %d); trying again\n", 9, 1);
        diag("hwnd is %d\n", 5);
    });
    reader.join();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(recorder.lines.empty());
    EXPECT_EQ(wakes, 2);
    drainDiagnostics();
    const decltype(recorder.lines) expected = {
        {DiagnosticKind::Failure, "Could not hold X input device 9 for the window (status 1); trying again\n"},
        {DiagnosticKind::Setup, "hwnd is 5\n"},
    };
    EXPECT_EQ(recorder.lines, expected);
}

// Nobody drains a flood: the queue stays bounded, keeps the first lines and tells how many more
// there were.
TEST_F(Diagnostics, AFloodIsBoundedAndTheDroppedAreCounted) {
    for (int i = 0; i < 70; ++i) diag("Invalid Parameter %d\n", i);
    drainDiagnostics();
    ASSERT_EQ(recorder.lines.size(), 65u);
    EXPECT_EQ(recorder.lines[0].second, "Invalid Parameter 0\n");
    EXPECT_EQ(recorder.lines[63].second, "Invalid Parameter 63\n");
    EXPECT_EQ(recorder.lines[64],
              std::make_pair(DiagnosticKind::Failure, std::string("6 more diagnostics were dropped\n")));
    recorder.lines.clear();
    diag("Pending\n");
    drainDiagnostics();
    EXPECT_EQ(recorder.lines.size(), 1u);
}

TEST_F(Diagnostics, ALongLineIsCutAndKeepsItsNewline) {
    const std::string value(400, 'x');
    diag("Unknown input system \"%s\"\n", value.c_str());
    drainDiagnostics();
    ASSERT_EQ(recorder.lines.size(), 1u);
    const std::string& line = recorder.lines[0].second;
    EXPECT_EQ(line.size(), static_cast<size_t>(kDiagnosticLineSize - 1));
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ(line.rfind("Unknown input system \"xxx", 0), 0u);
}

// Taken back with lines still held (the unload), the hook leaves them to standard output.
TEST_F(Diagnostics, LinesHeldWhenTheHookGoesArePrinted) {
    diag("hwnd is %d\n", 3);
    diag("Could not acquire mouse\n");
    ::testing::internal::CaptureStdout();
    setDiagnosticHook(nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "hwnd is 3\nCould not acquire mouse\n");
    EXPECT_TRUE(recorder.lines.empty());
    setDiagnosticHook(&recorder);
    diag("Pending\n");
    drainDiagnostics();
    EXPECT_EQ(recorder.lines.size(), 1u);
}

// A closed wake event is never set: once the lifetime has cleared it, lines only wait.
TEST_F(Diagnostics, AClearedWakeIsNotSetAndAnotherLifetimesIsKept) {
    clearDiagnosticWake(reinterpret_cast<EventHandle>(0x78));  // not the one set
    diag("Pending\n");
    EXPECT_EQ(wakes, 1);
    clearDiagnosticWake(kWake);
    diag("Pending\n");
    EXPECT_EQ(wakes, 1);
}

}  // namespace
}  // namespace tarnix::testing
