// The hub: reports of many devices turned into the readings that DirectInput's immediate mode
// gives, without losing a click, and the exclusive-foreground rules of DirectInput's mouse.
#include <array>
#include <chrono>
#include <functional>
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

// Releases one button and presses another, in one report.
hub::Report swapButtons(uint8_t from, uint8_t to) {
    hub::Report r;
    r.released = from;
    r.pressed = to;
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
    {"AReportThatMovesAPressToAnotherButtonIsNoChord",
     {{{1, press(1)}, {1, swapButtons(1, 2)}}},
     {"0 0 0 b1", "0 0 0 b0", "0 0 0 b2", "0 0 0 b2"},
     {"0 0 0 b0"}},
    {"AHeldButtonPressedAndReleasedInOneReportIsReleasedFirst",
     {{{1, press(1)}, {1, both(1)}}},
     {"0 0 0 b1", "0 0 0 b0", "0 0 0 b1", "0 0 0 b1"},
     {"0 0 0 b0"}},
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
        {"SetCooperativeLevel non-exclusive background", di.setCooperativeLevel(d, kFrame, kNonExclusiveBackground), di::kOk},
        {"SetCooperativeLevel non-exclusive without foreground or background", di.setCooperativeLevel(d, kFrame, 0x2), static_cast<HResult>(0x80004001u)},
        {"SetCooperativeLevel exclusive background", di.setCooperativeLevel(d, kFrame, 0x1 | 0x8), static_cast<HResult>(0x80004001u)},
        {"SetCooperativeLevel non-exclusive with a child window", di.setCooperativeLevel(d, kChild, kNonExclusiveForeground), di::kHandle},
        {"SetCooperativeLevel non-exclusive", di.setCooperativeLevel(d, kFrame, kNonExclusiveForeground), di::kOk},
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
    EXPECT_EQ(e0->sets.load(), 0) << "the system mouse wakes nobody";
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
    InputDevice* system = open(hub::kSystemMouseGuid);
    ASSERT_NE(system, nullptr);
    { hub::Hub::Batch(hub()).report(1, press(1)); }
    EXPECT_EQ(read(system), "0 0 0 b1");
    { hub::Hub::Batch(hub()).removed(1); }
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

// Presses, releases and motion of one device, read sample by sample: what a pump takes in.
struct Tally {
    int64_t x = 0;
    int64_t y = 0;
    int presses = 0;
    int releases = 0;
    size_t readings = 0;
    int down = 0;
};

// Reads until a reading shows nothing new, as a pump that is woken again would.
Tally drain(DirectInput8& di, InputDevice* d) {
    Tally t;
    for (;;) {
        MouseState s{};
        if (failed(di.getDeviceState(d, kMouseStateSize, &s))) break;
        const int down = s.rgbButtons[0] & 0x80 ? 1 : 0;
        if (s.lX == 0 && s.lY == 0 && down == t.down) break;
        ++t.readings;
        t.x += s.lX;
        t.y += s.lY;
        t.presses += down > t.down;
        t.releases += down < t.down;
        t.down = down;
    }
    return t;
}

// One batch holds more changes of one device than any fixed queue would: none merges.
TEST_F(HubTest, AThousandClicksInOneBatchAreEveryOneRead) {
    attach({1});
    enumerate();
    CountedEvent* e = nullptr;
    InputDevice* d = openMouse(1, &e);
    ASSERT_NE(d, nullptr);
    constexpr int kClicks = 1000;
    {
        hub::Hub::Batch b(hub());
        for (int i = 0; i < kClicks; ++i) {
            b.report(1, motion(1, 0));
            b.report(1, press(1));
            b.report(1, motion(1, 0));
            b.report(1, release(1));
        }
        b.report(1, motion(0, 1));
    }
    EXPECT_EQ(e->sets.load(), 1) << "once for the batch";
    const Tally t = drain(di, d);
    EXPECT_EQ(t.presses, kClicks);
    EXPECT_EQ(t.releases, kClicks);
    EXPECT_EQ(t.x, 2 * kClicks);
    EXPECT_EQ(t.y, 1);
    EXPECT_EQ(t.readings, size_t{4 * kClicks + 1});
    // Every read that left something waiting set the event again; the one that took the last
    // did not.
    EXPECT_EQ(e->sets.load(), 1 + 4 * kClicks);
}

// A button held for a while and released without motion, long after many clicks: the release
// is a sample of its own and wakes the pump.
TEST_F(HubTest, AReleaseWithoutMotionAfterABacklogWakesThePumpAndIsRead) {
    attach({1});
    enumerate();
    CountedEvent* e = nullptr;
    InputDevice* d = openMouse(1, &e);
    ASSERT_NE(d, nullptr);
    {
        hub::Hub::Batch b(hub());
        for (int i = 0; i < 40; ++i) {
            b.report(1, press(1));
            b.report(1, release(1));
        }
        b.report(1, press(1));
    }
    EXPECT_EQ(drain(di, d).presses, 41);
    e->set = false;
    { hub::Hub::Batch(hub()).report(1, release(1)); }
    EXPECT_TRUE(e->set);
    EXPECT_EQ(read(d), "0 0 0 b0");
}

// The rule of the events, step by step on one hub: set when, and only when, a read would give
// something new or a failure not yet told; never the system mouse's.
// The event's rule, and getNews beside it: the news it tells are what a read would give.
TEST_F(HubTest, AnEventIsSetExactlyWhenAReadWouldGiveSomethingNew) {
    attach({1, 2, 3});
    enumerate();
    CountedEvent* e0 = nullptr;
    CountedEvent* e1 = nullptr;
    CountedEvent* e2 = nullptr;
    CountedEvent* e3 = nullptr;
    InputDevice* system = open(hub::kSystemMouseGuid, &e0);
    InputDevice* m1 = openMouse(1, &e1);
    InputDevice* m2 = openMouse(2, &e2);
    InputDevice* m3 = openMouse(3, &e3);
    ASSERT_TRUE(system && m1 && m2 && m3);
    const auto feed = [this](std::vector<Fed> reports) {
        return [this, reports] {
            hub::Hub::Batch b(hub());
            for (const Fed& f : reports) b.report(f.source, f.report);
        };
    };
    const auto readOf = [this](InputDevice* d, std::string want) {
        return [this, d, want] { EXPECT_EQ(read(d), want); };
    };
    const struct {
        const char* step;
        std::function<void()> act;
        std::array<int, 4> sets;  // new sets of the system mouse and mice 1, 2, 3
        std::array<int, 3> news;  // what getNews tells of mice 1, 2, 3 after the step
    } steps[] = {
        {"a move", feed({{1, motion(2, 0)}}), {0, 1, 0, 0}, {1, 0, 0}},
        {"the read that takes it", readOf(m1, "2 0 0 b0"), {0, 0, 0, 0}, {0, 0, 0}},
        {"a move undone in the same batch", feed({{1, motion(3, 0)}, {1, motion(-3, 0)}}), {0, 0, 0, 0}, {0, 0, 0}},
        {"an empty report", feed({{2, hub::Report{}}}), {0, 0, 0, 0}, {0, 0, 0}},
        {"a report of no known mouse", feed({{99, motion(1, 1)}, {99, press(1)}}), {0, 0, 0, 0}, {0, 0, 0}},
        {"a press and a release", feed({{1, press(1)}, {1, release(1)}}), {0, 1, 0, 0}, {1, 0, 0}},
        {"a read that leaves a sample waiting", readOf(m1, "0 0 0 b1"), {0, 1, 0, 0}, {1, 0, 0}},
        {"the read that takes the last", readOf(m1, "0 0 0 b0"), {0, 0, 0, 0}, {0, 0, 0}},
        {"a read with nothing new", readOf(m1, "0 0 0 b0"), {0, 0, 0, 0}, {0, 0, 0}},
        {"unacquired", [&] { ASSERT_EQ(di.unacquire(m2), di::kOk); }, {0, 0, 0, 0}, {0, 0, 0}},
        {"a move of a mouse not acquired", feed({{2, motion(1, 1)}, {2, press(1)}}), {0, 0, 0, 0}, {0, 0, 0}},
        {"a mouse not acquired unplugged", [this] { hub::Hub::Batch(hub()).removed(2); }, {0, 0, 0, 0}, {0, 0, 0}},
        {"a press", feed({{1, press(1)}}), {0, 1, 0, 0}, {1, 0, 0}},
        {"unplugged with the button down", [this] { hub::Hub::Batch(hub()).removed(1); }, {0, 1, 0, 0}, {1, 0, 0}},
        {"the last sample, with the loss to come", readOf(m1, "0 0 0 b1"), {0, 1, 0, 0}, {1, 0, 0}},
        {"the loss", readOf(m1, "0x8007001E"), {0, 0, 0, 0}, {0, 0, 0}},
        {"the loss again", readOf(m1, "0x8007001E"), {0, 0, 0, 0}, {0, 0, 0}},
        {"the foreground lost", [this] { hub::Hub::Batch(hub()).foregroundLost(); }, {0, 0, 0, 1}, {0, 0, 1}},
        {"a move after it", feed({{3, motion(1, 0)}}), {0, 0, 0, 0}, {0, 0, 1}},
        {"the system mouse's reads", readOf(system, "0x8007000C"), {0, 0, 0, 0}, {0, 0, 1}},
        {"the loss read", readOf(m3, "0x8007000C"), {0, 0, 0, 0}, {0, 0, 0}},
    };
    // Asked as the pump asks: slot 0, the system mouse, left out.
    InputDevice* const asked[] = {nullptr, m1, m2, m3};
    CountedEvent* const all[] = {e0, e1, e2, e3};
    std::array<int, 4> before{};
    for (const auto& step : steps) {
        for (size_t i = 0; i < 4; ++i) before[i] = all[i]->sets;
        step.act();
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(all[i]->sets - before[i], step.sets[i]) << step.step << ", device " << i;
        }
        uint64_t news = ~uint64_t{0};
        ASSERT_EQ(di.getNews(asked, 4, &news), di::kOk) << step.step;
        EXPECT_EQ(news, uint64_t(step.news[0]) << 1 | uint64_t(step.news[1]) << 2 | uint64_t(step.news[2]) << 3)
            << step.step;
    }
}

TEST_F(HubTest, GetNewsAnswersOnlyWhatItCan) {
    attach({1});
    enumerate();
    InputDevice* m1 = openMouse(1);
    ASSERT_NE(m1, nullptr);
    InputDevice* const one[] = {m1};
    std::vector<InputDevice*> many(65, m1);
    uint64_t news = 7;
    const struct {
        const char* name;
        InputDevice* const* devices;
        uint32_t count;
        uint64_t* out;
        HResult answer;
    } cases[] = {
        {"nowhere to answer", one, 1, nullptr, di::kInvalidArg},
        {"more than 64 devices", many.data(), 65, &news, di::kInvalidArg},
        {"no devices", nullptr, 0, &news, di::kOk},
        {"one device without news", one, 1, &news, di::kOk},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(di.getNews(c.devices, c.count, c.out), c.answer) << c.name;
        if (c.answer == di::kOk) {
            EXPECT_EQ(news, 0u) << c.name;
        }
    }
}

TEST_F(HubTest, TheSystemMouseAnswersReadsButWakesNobody) {
    attach({1, 2});
    enumerate();
    CountedEvent* e0 = nullptr;
    InputDevice* system = open(hub::kSystemMouseGuid, &e0);
    ASSERT_NE(system, nullptr);
    {
        hub::Hub::Batch b(hub());
        b.report(1, motion(2, 0));
        b.report(2, press(1));
    }
    { hub::Hub::Batch(hub()).removed(2); }
    EXPECT_EQ(e0->sets.load(), 0);
    EXPECT_EQ(readAll(system), (Readings{"2 0 0 b0", "0 0 0 b1", "0 0 0 b0", "0 0 0 b0"}));
    EXPECT_EQ(e0->sets.load(), 0);
}

// Nobody waits for the system mouse: past the bound its oldest samples become one, the reader
// goes on, and its reading stays the current state with all its motion.
TEST_F(HubTest, TheSystemMouseNeverHoldsTheReaderBack) {
    attach({1});
    enumerate();
    InputDevice* system = open(hub::kSystemMouseGuid);
    ASSERT_NE(system, nullptr);
    const int clicks = static_cast<int>(hub::kMaxQueuedSamples);  // twice the bound in samples
    for (int i = 0; i < clicks; ++i) {
        hub::Hub::Batch b(hub());
        b.report(1, motion(1, 0));
        b.report(1, press(1));
        b.report(1, release(1));
    }
    { hub::Hub::Batch(hub()).report(1, motion(0, 5)); }
    const Tally t = drain(di, system);
    EXPECT_EQ(t.x, clicks);
    EXPECT_EQ(t.y, 5);
    EXPECT_LE(t.readings, hub::kMaxQueuedSamples + 1);
    EXPECT_EQ(t.down, 0);
}

// Past the bound the reader waits for reads, and loses nothing; released meanwhile, the hub lets
// it go before its shell stops.
TEST_F(HubTest, AFullQueueHoldsTheReaderBackUntilReadsMakeRoom) {
    attach({1});
    enumerate();
    InputDevice* d = openMouse(1);
    ASSERT_NE(d, nullptr);
    const int bound = static_cast<int>(hub::kMaxQueuedSamples);
    const int clicks = bound;  // twice the bound in samples
    std::atomic<int> fed{0};
    // Written by the reader under the hub's lock: the click whose batch it is in, and the last
    // click it reported.
    std::atomic<int> inBatch{-1};
    std::atomic<int> reported{-1};
    std::thread reader([&] {
        for (int i = 0; i < clicks; ++i) {
            hub::Hub::Batch b(hub());
            inBatch = i;
            b.report(1, press(1));
            b.report(1, release(1));
            reported = i;
            ++fed;
        }
    });
    // The reader fills the queue and stops there (a click is two samples): at its next batch's
    // first report it waits for room, the hub's lock let go. A batch of the test's own, which
    // reports nothing and waits for nothing, holds the lock while it looks.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const auto stopped = [&] {
        hub::Hub::Batch look(hub(), false);
        return fed.load() == clicks || inBatch.load() == reported.load() + 1;
    };
    while (!stopped() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    EXPECT_EQ(fed.load(), bound / 2) << "the reader went past the bound";
    const Tally t = drain(di, d);
    reader.join();
    const Tally rest = drain(di, d);
    EXPECT_EQ(t.presses + rest.presses, clicks);
    EXPECT_EQ(t.releases + rest.releases, clicks);
}

// A hub released while its reader waits for reads that will never come lets the reader go, so
// that its shell can stop.
TEST_F(HubTest, AReaderThatWaitsForRoomIsLetGoWhenTheInterfaceIsReleased) {
    attach({1});
    enumerate();
    ASSERT_NE(openMouse(1), nullptr);
    std::atomic<size_t> fed{0};
    std::thread reader([&] {
        for (size_t i = 0; i < hub::kMaxQueuedSamples + 10; ++i) {
            hub::Hub::Batch b(hub());
            b.report(1, i % 2 == 0 ? press(1) : release(1));
            ++fed;
        }
    });
    shell.whileStopping = [&] { reader.join(); };
    while (fed.load() < hub::kMaxQueuedSamples) std::this_thread::yield();
    devices.clear();  // the hub's to free with it: released with the interface, not before
    di.releaseInterface(input);
    input = nullptr;
    EXPECT_EQ(fed.load(), hub::kMaxQueuedSamples + 10);
    ASSERT_EQ(di.directInput8Create(nullptr, kDirectInputVersion, &input), di::kOk);
}

// A reader that waits for room waits for reads of the full device object; once that object is
// no longer read, nothing will make room, and the reader goes on at once.
TEST_F(HubTest, AReaderWaitingForRoomGoesOnWhenTheFullDeviceIsNoLongerRead) {
    enum class Stop { ForegroundLost, Removed, Unacquired };
    const struct Case {
        const char* name;
        Stop stop;
    } cases[] = {
        {"the window lost the foreground", Stop::ForegroundLost},
        {"the device was removed", Stop::Removed},
        {"the device object was unacquired", Stop::Unacquired},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (input == nullptr) ASSERT_EQ(di.directInput8Create(nullptr, kDirectInputVersion, &input), di::kOk);
        attach({1});
        enumerate();
        InputDevice* d = openMouse(1);
        ASSERT_NE(d, nullptr);
        {
            hub::Hub::Batch b(hub());
            for (size_t i = 0; i < hub::kMaxQueuedSamples; ++i) b.report(1, i % 2 == 0 ? press(1) : release(1));
        }
        std::mutex m;
        std::condition_variable cv;
        bool waiting = false;
        bool wentOn = false;
        std::thread reader([&] {
            {
                std::lock_guard<std::mutex> lock(m);
                waiting = true;
            }
            cv.notify_all();
            hub().awaitRoom();
            std::lock_guard<std::mutex> lock(m);
            wentOn = true;
            cv.notify_all();
        });
        {
            std::unique_lock<std::mutex> lock(m);
            cv.wait(lock, [&] { return waiting; });
        }
        if (c.stop == Stop::Unacquired) {
            di.unacquire(d);
        } else {
            hub::Hub::Batch b(hub());
            if (c.stop == Stop::ForegroundLost) b.foregroundLost();
            if (c.stop == Stop::Removed) b.removed(1);
        }
        {
            std::unique_lock<std::mutex> lock(m);
            EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return wentOn; }))
                << "the reader still waits for room";
        }
        // Whatever happened, the hub lets the reader go as it is released.
        devices.clear();
        di.releaseInterface(input);
        input = nullptr;
        reader.join();
        std::lock_guard<std::mutex> lock(shell.m);
        shell.mice.clear();
    }
    ASSERT_EQ(di.directInput8Create(nullptr, kDirectInputVersion, &input), di::kOk);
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

// Shared mice take nothing from the desktop: the shell holds (grabs, confines) only while an
// acquired object is exclusive, and keeps the foreground rules for both.
TEST_F(HubTest, TheHoldIsExclusiveWhileAnAcquiredObjectIsExclusive) {
    const struct {
        const char* name;
        uint32_t system;
        uint32_t mouse;
        bool exclusive;
    } cases[] = {
        {"both exclusive", kExclusiveForeground, kExclusiveForeground, true},
        {"both shared", kNonExclusiveForeground, kNonExclusiveForeground, false},
        {"the mouse exclusive", kNonExclusiveForeground, kExclusiveForeground, true},
    };
    attach({1});
    enumerate();
    for (const auto& c : cases) {
        InputDevice* system = open(hub::kSystemMouseGuid, nullptr, c.system);
        InputDevice* m1 = openMouse(1, nullptr, c.mouse);
        ASSERT_TRUE(system && m1) << c.name;
        hub::Hold h = hub().hold();
        EXPECT_TRUE(h.anyAcquired) << c.name;
        EXPECT_EQ(h.exclusive, c.exclusive) << c.name;
        EXPECT_TRUE(h.foreground) << c.name;
        EXPECT_EQ(h.sources, (std::vector<hub::SourceId>{1})) << c.name;
        shell.foreground = 0x999;
        { hub::Hub::Batch(hub()).foregroundLost(); }
        EXPECT_FALSE(hub().hold().anyAcquired) << c.name << ": the foreground lost";
        EXPECT_EQ(di.acquire(m1), di::kOtherAppHasPrio) << c.name;
        shell.foreground = kFrame;
        ASSERT_EQ(di.release(m1), di::kOk);
        ASSERT_EQ(di.release(system), di::kOk);
        devices.clear();
    }
}

// Shared in the background: acquired whoever has the foreground, and kept through its loss; its
// hold has no foreground to watch.
TEST_F(HubTest, ABackgroundObjectIgnoresTheForeground) {
    attach({1});
    enumerate();
    shell.foreground = 0x999;
    InputDevice* m1 = openMouse(1, nullptr, kNonExclusiveBackground);
    ASSERT_NE(m1, nullptr) << "not acquired while another window is in front";
    EXPECT_FALSE(hub().hold().exclusive);
    EXPECT_FALSE(hub().hold().foreground) << "a hold in the background alone has a foreground to watch";
    { hub::Hub::Batch b(hub()); b.report(1, motion(3, 4)); }
    { hub::Hub::Batch(hub()).foregroundLost(); }
    EXPECT_TRUE(hub().hold().anyAcquired) << "unacquired by a loss of the foreground";
    EXPECT_EQ(read(m1), "3 4 0 b0");
    shell.foreground = kFrame;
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
