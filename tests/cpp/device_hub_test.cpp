// The hub: reports of many devices turned into the readings that DirectInput's immediate mode
// gives, without losing a click, and the exclusive-foreground rules of DirectInput's mouse.
#include <thread>

#include "hub_fixture.h"

namespace tarnix::testing {
namespace {

using Readings = std::vector<std::string>;

// Reports of mice 1 and 2, in batches, and what each mouse's device object reads afterwards,
// read after read until nothing new comes.
struct SampleCase {
    const char* name;
    std::vector<std::vector<Fed>> batches;
    Readings mouse1;
    Readings mouse2;
};

class HubSamples : public HubFixture, public ::testing::WithParamInterface<SampleCase> {};

hub::Report both(uint8_t button) {
    hub::Report r;
    r.pressed = button;
    r.released = button;
    return r;
}

hub::Report moveAndPress(int32_t dx, uint8_t button) {
    hub::Report r = motion(dx, 0);
    r.pressed = button;
    return r;
}

const SampleCase kSampleCases[] = {
    {"MotionWithinASampleIsSummed", {{{1, motion(3, -1)}, {1, motion(2, -1)}}}, {"5 -2 0 b0", "0 0 0 b0"}, {"0 0 0 b0"}},
    {"APressAndReleaseBetweenTwoReadsStayAClick",
     {{{1, press(1)}, {1, release(1)}}},
     {"0 0 0 b1", "0 0 0 b0", "0 0 0 b0"},
     {"0 0 0 b0"}},
    {"AReportWithPressAndReleaseIsAClick", {{{1, both(1)}}}, {"0 0 0 b1", "0 0 0 b0", "0 0 0 b0"}, {"0 0 0 b0"}},
    {"AButtonChangeEndsTheMotionBeforeItAndIsASampleOfItsOwn",
     {{{1, motion(3, 0)}, {1, press(1)}, {1, motion(2, 0)}, {1, release(1)}, {1, motion(1, 1)}}},
     {"3 0 0 b0", "0 0 0 b1", "2 0 0 b1", "0 0 0 b0", "1 1 0 b0", "0 0 0 b0"},
     {"0 0 0 b0"}},
    {"TheMotionOfAReportComesBeforeItsButtons", {{{1, moveAndPress(4, 2)}}}, {"4 0 0 b0", "0 0 0 b2", "0 0 0 b2"}, {"0 0 0 b0"}},
    {"TheThreeButtonsAndTheFourth",
     {{{1, press(1)}, {1, press(2)}, {1, press(4)}, {1, press(8)}, {1, release(7)}}},
     {"0 0 0 b1", "0 0 0 b3", "0 0 0 b7", "0 0 0 b15", "0 0 0 b8", "0 0 0 b8"},
     {"0 0 0 b0"}},
    {"ButtonsBeyondTheFourthAreIgnored", {{{1, press(0x30)}}}, {"0 0 0 b0"}, {"0 0 0 b0"}},
    {"TheWheelInNotches", {{{1, wheel(120)}, {1, wheel(120)}, {1, wheel(-120)}}}, {"0 0 120 b0", "0 0 0 b0"}, {"0 0 0 b0"}},
    {"AnAbsoluteDeviceGivesDifferences",
     {{{1, at(100, 100)}, {1, at(110, 95)}}, {{1, at(105, 95)}}},
     {"5 -5 0 b0", "0 0 0 b0"},
     {"0 0 0 b0"}},
    {"AnAbsoluteDeviceAcrossTheWrap", {{{1, at(INT32_MAX, 0)}, {1, at(INT32_MIN, 0)}}}, {"1 0 0 b0", "0 0 0 b0"}, {"0 0 0 b0"}},
    {"DevicesInterleavedStayApart",
     {{{1, motion(1, 0)}, {2, motion(10, 0)}, {1, press(1)}, {2, press(2)}, {2, motion(5, 5)}, {1, motion(-1, 0)}}},
     {"1 0 0 b0", "0 0 0 b1", "-1 0 0 b1", "0 0 0 b1"},
     {"10 0 0 b0", "0 0 0 b2", "5 5 0 b2", "0 0 0 b2"}},
    {"AReleaseOfAButtonNotHeldChangesNothing", {{{1, release(1)}, {1, motion(0, 0)}}}, {"0 0 0 b0"}, {"0 0 0 b0"}},
    {"AnUnknownDeviceReachesNoMouse", {{{99, motion(7, 7)}, {99, press(1)}}}, {"0 0 0 b0"}, {"0 0 0 b0"}},
};

TEST_P(HubSamples, ReadAsDirectInputWouldWithoutLosingAClick) {
    const SampleCase& c = GetParam();
    attach({1, 2});
    enumerate();
    InputDevice* m1 = openMouse(1);
    InputDevice* m2 = openMouse(2);
    ASSERT_NE(m1, nullptr);
    ASSERT_NE(m2, nullptr);
    for (const auto& batch : c.batches) {
        hub::Hub::Batch b(hub());
        for (const Fed& f : batch) b.report(f.source, f.report);
    }
    EXPECT_EQ(readAll(m1), c.mouse1);
    EXPECT_EQ(readAll(m2), c.mouse2);
}

INSTANTIATE_TEST_SUITE_P(Cases, HubSamples, ::testing::ValuesIn(kSampleCases),
                         [](const ::testing::TestParamInfo<SampleCase>& info) {
                             return std::string(info.param.name);
                         });

using HubTest = HubFixture;

TEST_F(HubTest, EnumeratesTheSystemMouseFirstThenEveryMouseInTheShellsOrderWithStableGuids) {
    attach({7, 3, 5});
    const std::vector<DeviceInstance> first = enumerate();
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(std::memcmp(&first[0].guidInstance, &hub::kSystemMouseGuid, sizeof(Guid)), 0);
    EXPECT_STREQ(first[1].instanceName, "Mouse 7");
    EXPECT_STREQ(first[3].instanceName, "Mouse 5");
    for (size_t i = 0; i < first.size(); ++i) {
        for (size_t j = i + 1; j < first.size(); ++j) {
            EXPECT_NE(std::memcmp(&first[i].guidInstance, &first[j].guidInstance, sizeof(Guid)), 0)
                << "devices " << i << " and " << j << " share a GUID";
        }
    }
    const std::vector<DeviceInstance> again = enumerate();
    ASSERT_EQ(again.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(std::memcmp(&first[i].guidInstance, &again[i].guidInstance, sizeof(Guid)), 0) << i;
    }
    // The reader starts once, at the first enumeration.
    EXPECT_EQ(shell.starts, 1);
}

TEST_F(HubTest, AnEnumerationWhoseReaderCannotStartReportsNothingAndTriesAgainNextTime) {
    attach({1});
    shell.refuseStart = true;
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(enumerate().empty());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Could not start reading the mice\n");
    shell.refuseStart = false;
    EXPECT_EQ(enumerate().size(), 2u);
}

TEST_F(HubTest, AMouseNoLongerAttachedCannotBeCreated) {
    attach({1});
    enumerate();
    InputDevice* d = nullptr;
    EXPECT_EQ(di.createDevice(input, hub::guidForKey("mouse-2"), &d), di::kDeviceNotReg);
    EXPECT_EQ(d, nullptr);
}

// DirectInput's exclusive foreground mouse refuses what a real window would make it refuse.
TEST_F(HubTest, ExclusiveForegroundRules) {
    attach({1});
    enumerate();
    InputDevice* d = nullptr;
    ASSERT_EQ(di.createDevice(input, hub::guidForKey("mouse-1"), &d), di::kOk);
    devices.push_back(d);
    shell.childWindows.insert(kChild);
    MouseState s{};
    const struct {
        const char* step;
        HResult got;
        HResult want;
    } steps[] = {
        {"Acquire before a data format", di.acquire(d), di::kInvalidArg},
        {"GetDeviceState before a data format", di.getDeviceState(d, kMouseStateSize, &s), di::kNotInitialized},
        {"SetDataFormat", di.setDataFormat(d), di::kOk},
        {"Acquire before a cooperative level", di.acquire(d), di::kNotInitialized},
        {"SetCooperativeLevel without a window", di.setCooperativeLevel(d, 0, kExclusiveForeground), di::kInvalidArg},
        {"SetCooperativeLevel with a child window", di.setCooperativeLevel(d, kChild, kExclusiveForeground), di::kHandle},
        {"SetCooperativeLevel non-exclusive", di.setCooperativeLevel(d, kFrame, 0x2 | 0x8), static_cast<HResult>(0x80004001u)},
        {"SetCooperativeLevel", di.setCooperativeLevel(d, kFrame, kExclusiveForeground), di::kOk},
        {"GetDeviceState unacquired", di.getDeviceState(d, kMouseStateSize, &s), di::kNotAcquired},
        {"Unacquire unacquired", di.unacquire(d), 1},
        {"GetDeviceState of the wrong size", di.getDeviceState(d, 12, &s), di::kInvalidArg},
        {"Acquire", di.acquire(d), di::kOk},
        {"Acquire again", di.acquire(d), 1},
        {"SetCooperativeLevel acquired", di.setCooperativeLevel(d, kFrame, kExclusiveForeground), di::kAcquired},
        {"SetDataFormat acquired", di.setDataFormat(d), di::kAcquired},
        {"SetEventNotification acquired", di.setEventNotification(d, nullptr), di::kAcquired},
        {"GetDeviceState acquired", di.getDeviceState(d, kMouseStateSize, &s), di::kOk},
        {"Unacquire", di.unacquire(d), di::kOk},
    };
    for (const auto& step : steps) EXPECT_EQ(step.got, step.want) << step.step;
}

TEST_F(HubTest, AcquireNeedsTheBoundWindowInTheForeground) {
    attach({1});
    enumerate();
    InputDevice* d = openMouse(1);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(di.unacquire(d), di::kOk);
    shell.foreground = 0x999;
    EXPECT_EQ(di.acquire(d), di::kOtherAppHasPrio);
    shell.foreground = kFrame;
    EXPECT_EQ(di.acquire(d), di::kOk);
}

TEST_F(HubTest, LosingTheForegroundUnacquiresEveryDeviceAndWakesThePump) {
    attach({1, 2});
    enumerate();
    CountedEvent* e0 = nullptr;
    CountedEvent* e1 = nullptr;
    InputDevice* system = open(hub::kSystemMouseGuid, &e0);
    InputDevice* m1 = openMouse(1, &e1);
    ASSERT_NE(system, nullptr);
    ASSERT_NE(m1, nullptr);
    {
        hub::Hub::Batch b(hub());
        b.report(1, motion(5, 5));
    }
    EXPECT_TRUE(hub().hold().anyAcquired);
    const int holdChanges = shell.holdChanges;
    const int sets = e1->sets;
    shell.foreground = 0x999;
    { hub::Hub::Batch(hub()).foregroundLost(); }
    EXPECT_EQ(e1->sets, sets + 1);
    EXPECT_EQ(e0->sets.load(), 2);
    EXPECT_FALSE(hub().hold().anyAcquired);
    EXPECT_GT(shell.holdChanges, holdChanges);
    // The motion before the loss is gone with the acquisition, as DirectInput's is.
    EXPECT_EQ(read(m1), "0x8007000C");
    EXPECT_EQ(di.acquire(m1), di::kOtherAppHasPrio);
    shell.foreground = kFrame;
    EXPECT_EQ(di.acquire(m1), di::kOk);
    EXPECT_EQ(read(m1), "0 0 0 b0");
}

TEST_F(HubTest, ADeviceGoneIsReadToItsEndThenLost) {
    attach({1});
    enumerate();
    CountedEvent* e = nullptr;
    InputDevice* d = openMouse(1, &e);
    ASSERT_NE(d, nullptr);
    {
        hub::Hub::Batch b(hub());
        b.report(1, press(1));
        b.report(1, release(1));
        b.report(1, motion(3, 0));
        b.removed(1);
    }
    EXPECT_EQ(readAll(d), (Readings{"0 0 0 b1", "0 0 0 b0", "3 0 0 b0", "0x8007001E"}));
    EXPECT_EQ(di.acquire(d), di::kUnplugged);
    EXPECT_FALSE(hub().hold().anyAcquired);
    // Plugged in again, it is the same mouse by its GUID, with a device object of its own.
    InputDevice* again = openMouse(1);
    ASSERT_NE(again, nullptr);
    { hub::Hub::Batch(hub()).report(1, motion(1, 2)); }
    EXPECT_EQ(read(again), "1 2 0 b0");
    EXPECT_EQ(read(d), "0x8007001E");
}

// As DirectInput: an unplug signals a device object that is acquired, so that its reader finds
// out, and nothing that is not.
TEST_F(HubTest, AGoneDeviceIsSignalledOnlyWhenAcquired) {
    struct Case {
        const char* name;
        bool acquired;
        int sets;
        const char* read;
    };
    const Case cases[] = {
        {"acquired", true, 1, "0x8007001E"},
        {"unacquired", false, 0, "0x8007001E"},
    };
    hub::SourceId id = 1;
    for (const Case& c : cases) {
        attach({id});
        enumerate();
        CountedEvent* e = nullptr;
        InputDevice* d = openMouse(id, &e);
        ASSERT_NE(d, nullptr) << c.name;
        if (!c.acquired) {
            ASSERT_EQ(di.unacquire(d), di::kOk) << c.name;
        }
        const int sets = e->sets;
        { hub::Hub::Batch(hub()).removed(id); }
        EXPECT_EQ(e->sets - sets, c.sets) << c.name;
        EXPECT_EQ(read(d), c.read) << c.name;
        ++id;
    }
}

TEST_F(HubTest, AMouseUnpluggedWithAButtonDownLetsTheSystemMouseGoOfIt) {
    attach({1, 2});
    enumerate();
    CountedEvent* e0 = nullptr;
    InputDevice* system = open(hub::kSystemMouseGuid, &e0);
    ASSERT_NE(system, nullptr);
    { hub::Hub::Batch(hub()).report(1, press(1)); }
    EXPECT_EQ(read(system), "0 0 0 b1");
    const int sets = e0->sets;
    { hub::Hub::Batch(hub()).removed(1); }
    EXPECT_EQ(e0->sets, sets + 1);
    EXPECT_EQ(readAll(system), (Readings{"0 0 0 b0"}));
}

// A loss of the foreground that comes while an acquisition asks whether the window is in front
// wins: nothing stays acquired for a window in the background.
TEST_F(HubTest, AForegroundLostDuringAcquireLeavesNothingAcquired) {
    attach({1});
    enumerate();
    InputDevice* d = openMouse(1);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(di.unacquire(d), di::kOk);
    shell.whileAskedForeground = [this] {
        shell.whileAskedForeground = nullptr;
        hub::Hub::Batch(hub()).foregroundLost();
    };
    EXPECT_EQ(di.acquire(d), di::kOtherAppHasPrio);
    EXPECT_FALSE(hub().hold().anyAcquired);
    EXPECT_EQ(di.acquire(d), di::kOk) << "the next acquisition, with the window in front";
}

TEST_F(HubTest, AFullQueueMergesButtonChangesAndNeverDropsMotion) {
    attach({1});
    enumerate();
    InputDevice* d = openMouse(1);
    ASSERT_NE(d, nullptr);
    const size_t clicks = hub::kQueuedSamples;  // four times the samples that the queue holds
    {
        hub::Hub::Batch b(hub());
        for (size_t i = 0; i < clicks; ++i) {
            b.report(1, motion(1, 0));
            b.report(1, press(1));
            b.report(1, motion(1, 0));
            b.report(1, release(1));
        }
        b.report(1, motion(0, 1));
    }
    int32_t x = 0;
    int32_t y = 0;
    int presses = 0;
    int releases = 0;
    int last = 0;
    size_t readings = 0;
    for (;; ++readings) {
        MouseState s{};
        ASSERT_EQ(di.getDeviceState(d, kMouseStateSize, &s), di::kOk);
        if (s.lX == 0 && s.lY == 0 && (s.rgbButtons[0] & 0x80 ? 1 : 0) == last) break;
        x += s.lX;
        y += s.lY;
        const int down = s.rgbButtons[0] & 0x80 ? 1 : 0;
        presses += down > last;
        releases += down < last;
        last = down;
    }
    EXPECT_EQ(x, int32_t(2 * clicks));
    EXPECT_EQ(y, 1);
    // The queue's samples keep their clicks (each is motion, press, motion, release); what came
    // after merged into the last reading.
    EXPECT_EQ(presses, int(hub::kQueuedSamples / 4));
    EXPECT_EQ(releases, int(hub::kQueuedSamples / 4));
    EXPECT_EQ(readings, hub::kQueuedSamples + 1);
    EXPECT_EQ(last, 0);
}

TEST_F(HubTest, AnEventIsSetOncePerBatchAndAgainWhileSamplesWait) {
    attach({1, 2});
    enumerate();
    CountedEvent* e1 = nullptr;
    CountedEvent* e2 = nullptr;
    InputDevice* m1 = openMouse(1, &e1);
    ASSERT_NE(openMouse(2, &e2), nullptr);
    {
        hub::Hub::Batch b(hub());
        for (int i = 0; i < 100; ++i) b.report(1, motion(1, 0));
        b.report(1, press(1));
        b.report(1, release(1));
        b.report(1, hub::Report{});  // an empty report, as Wine sends after each move
    }
    EXPECT_EQ(e1->sets.load(), 1);
    EXPECT_EQ(e2->sets.load(), 0) << "a mouse that did nothing";
    { hub::Hub::Batch(hub()).report(2, hub::Report{}); }
    EXPECT_EQ(e2->sets.load(), 0) << "an empty report changes nothing";
    e1->set = false;
    EXPECT_EQ(read(m1), "100 0 0 b0");
    EXPECT_TRUE(e1->set) << "samples still wait";
    e1->set = false;
    EXPECT_EQ(read(m1), "0 0 0 b1");
    EXPECT_TRUE(e1->set) << "a sample still waits";
    e1->set = false;
    EXPECT_EQ(read(m1), "0 0 0 b0");
    EXPECT_FALSE(e1->set) << "nothing waits any more";
}

TEST_F(HubTest, TheSystemMouseHasEveryMouseAndHoldsAButtonWhileAnyMouseDoes) {
    attach({1, 2});
    enumerate();
    InputDevice* system = open(hub::kSystemMouseGuid);
    ASSERT_NE(system, nullptr);
    {
        hub::Hub::Batch b(hub());
        b.report(1, motion(1, 0));
        b.report(2, motion(0, 2));
        b.report(1, press(1));
        b.report(2, press(1));
        b.report(1, release(1));
        b.report(99, motion(4, 0));  // a report of no known mouse: the system's still
    }
    EXPECT_EQ(readAll(system), (Readings{"1 2 0 b0", "0 0 0 b1", "4 0 0 b1", "0 0 0 b1"}));
}

TEST_F(HubTest, AcquiringStartsTheSumAfreshWithTheButtonsHeldThen) {
    attach({1});
    enumerate();
    InputDevice* d = openMouse(1);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(di.unacquire(d), di::kOk);
    {
        hub::Hub::Batch b(hub());
        b.report(1, motion(9, 9));
        b.report(1, press(2));
    }
    ASSERT_EQ(di.acquire(d), di::kOk);
    EXPECT_EQ(read(d), "0 0 0 b2");
    { hub::Hub::Batch(hub()).report(1, release(2)); }
    EXPECT_EQ(readAll(d), (Readings{"0 0 0 b0"}));
}

TEST_F(HubTest, TheHoldNamesTheWindowAndTheAcquiredMiceAndChangesWithThem) {
    attach({1, 2});
    enumerate();
    InputDevice* system = open(hub::kSystemMouseGuid);
    InputDevice* m1 = openMouse(1);
    InputDevice* m2 = openMouse(2);
    ASSERT_TRUE(system && m1 && m2);
    hub::Hold h = hub().hold();
    EXPECT_TRUE(h.anyAcquired);
    EXPECT_EQ(h.window, kFrame);
    EXPECT_EQ(h.sources, (std::vector<hub::SourceId>{1, 2}));
    const int before = shell.holdChanges;
    ASSERT_EQ(di.release(m2), di::kOk);
    devices.pop_back();
    EXPECT_EQ(shell.holdChanges, before + 1);
    EXPECT_EQ(hub().hold().sources, (std::vector<hub::SourceId>{1}));
    ASSERT_EQ(di.unacquire(m1), di::kOk);
    ASSERT_EQ(di.unacquire(system), di::kOk);
    EXPECT_FALSE(hub().hold().anyAcquired);
}

TEST_F(HubTest, ReleasingTheInterfaceStopsTheReader) {
    attach({1});
    enumerate();
    di.releaseInterface(input);
    input = nullptr;
    EXPECT_EQ(shell.stops, 1);
    ASSERT_EQ(di.directInput8Create(nullptr, kDirectInputVersion, &input), di::kOk);
}

// The reader feeds while the pump reads: every unit of motion arrives exactly once and every
// click as a press and a release, whatever the interleaving of batches and reads. The reader lets
// one batch be in flight at a time, so that the queue never fills.
TEST_F(HubTest, ConcurrentReportsAndReadsLoseNothing) {
    attach({1});
    enumerate();
    InputDevice* d = openMouse(1);
    ASSERT_NE(d, nullptr);
    constexpr int kBatches = 2000;
    std::atomic<int> clicks{0};
    std::thread reader([&] {
        for (int i = 0; i < kBatches; ++i) {
            {
                hub::Hub::Batch b(hub());
                b.report(1, motion(1, 0));
                b.report(1, press(1));
                b.report(1, release(1));
            }
            while (clicks.load() <= i) std::this_thread::yield();
        }
    });
    int64_t x = 0;
    int last = 0;
    while (clicks.load() < kBatches) {
        MouseState s{};
        const HResult hr = di.getDeviceState(d, kMouseStateSize, &s);
        if (failed(hr)) {
            ADD_FAILURE() << "a read failed with " << describe(hr, s);
            clicks = kBatches;  // lets the reader end
            break;
        }
        x += s.lX;
        const int down = s.rgbButtons[0] & 0x80 ? 1 : 0;
        if (down < last) ++clicks;
        last = down;
    }
    reader.join();
    EXPECT_EQ(x, kBatches);
    EXPECT_EQ(readAll(d), (Readings{"0 0 0 b0"}));
}

}  // namespace
}  // namespace tarnix::testing
