// The hub's detailed reads: the fifth button, the horizontal wheel, fractions of a notch and the
// time of each sample's last report; the standard reads of the same reports see none of them.
#include "hub_fixture.h"

namespace tarnix::testing {
namespace {

hub::Report timed(hub::Report r, int64_t timeNs) {
    r.timeNs = timeNs;
    return r;
}

hub::Report hwheel(int32_t units) {
    hub::Report r;
    r.hwheel = units;
    return r;
}

struct DetailCase {
    const char* name;
    std::vector<Fed> reports;  // one batch
    std::vector<std::string> detailed;  // "dx dy wheel hwheel bBUTTONS tTIME", read by read
    std::vector<std::string> standard;  // the same reports, read in the standard format until
                                        // a reading shows nothing new
};

const DetailCase kDetailCases[] = {
    {"TheFourthAndFifthButtonsClickAsTheOthers",
     {{1, timed(press(8), 10)}, {1, timed(release(8), 20)}, {1, timed(press(16), 30)}, {1, timed(release(16), 40)}},
     {"0 0 0 0 b8 t10", "0 0 0 0 b0 t20", "0 0 0 0 b16 t30", "0 0 0 0 b0 t40", "0 0 0 0 b0 t0"},
     {"0 0 0 b8", "0 0 0 b0", "0 0 0 b0"}},
    {"ADragWithTheFifthButton",
     {{1, timed(press(16), 1)}, {1, timed(motion(4, -3), 2)}, {1, timed(motion(1, 0), 3)}, {1, timed(release(16), 4)}},
     {"0 0 0 0 b16 t1", "5 -3 0 0 b16 t3", "0 0 0 0 b0 t4", "0 0 0 0 b0 t0"},
     // The fifth button's press is no news in the standard format: a reader stops there, and the
     // event, which stays set while samples wait, brings it back for the rest.
     {"0 0 0 b0"}},
    {"BothWheelsWithFractionsAndTheirSigns",
     {{1, timed(wheel(30), 5)}, {1, timed(wheel(-45), 6)}, {1, timed(hwheel(-15), 7)}, {1, timed(hwheel(120), 8)}},
     {"0 0 -15 105 b0 t8", "0 0 0 0 b0 t8"},
     {"0 0 -15 b0", "0 0 0 b0"}},
    {"AReportWithoutATimeIsStampedByTheHub",
     {{1, motion(2, 2)}},
     {"2 2 0 0 b0 t777", "0 0 0 0 b0 t777"},
     {"2 2 0 b0", "0 0 0 b0"}},
    {"TheTimeIsThatOfTheSamplesLastReport",
     {{1, timed(motion(1, 0), 100)}, {1, timed(motion(1, 0), 200)}, {1, timed(press(1), 300)}},
     {"2 0 0 0 b0 t200", "0 0 0 0 b1 t300", "0 0 0 0 b1 t0"},
     {"2 0 0 b0", "0 0 0 b1", "0 0 0 b1"}},
};

class HubDetail : public HubFixture, public ::testing::WithParamInterface<DetailCase> {
protected:
    std::vector<std::string> readAllDetailed(InputDevice* d) {
        std::vector<std::string> out;
        uint32_t buttons = 0;
        for (size_t i = 0; i < 4 * hub::kMaxQueuedSamples; ++i) {
            MouseSample s;
            const HResult hr = di.getDeviceSample(d, &s);
            if (failed(hr)) {
                out.push_back("failed");
                break;
            }
            out.push_back(std::to_string(s.dx) + " " + std::to_string(s.dy) + " " + std::to_string(s.wheel) + " " +
                          std::to_string(s.hwheel) + " b" + std::to_string(s.buttons) + " t" +
                          std::to_string(s.timeNs));
            if (s.dx == 0 && s.dy == 0 && s.wheel == 0 && s.hwheel == 0 && s.buttons == buttons) break;
            buttons = s.buttons;
        }
        return out;
    }
};

TEST_P(HubDetail, ReadsAllThatTheReportsSaid) {
    const DetailCase& c = GetParam();
    countingClockNs = 777;
    attach({1});
    enumerate();
    InputDevice* detailed = openMouse(1);
    InputDevice* standard = openMouse(1);
    ASSERT_NE(detailed, nullptr);
    ASSERT_NE(standard, nullptr);
    {
        hub::Hub::Batch b(hub());
        for (const Fed& f : c.reports) b.report(f.source, f.report);
    }
    EXPECT_EQ(readAllDetailed(detailed), c.detailed);
    EXPECT_EQ(readAll(standard), c.standard);
    countingClockNs = 0;
}

INSTANTIATE_TEST_SUITE_P(Cases, HubDetail, ::testing::ValuesIn(kDetailCases),
                         [](const ::testing::TestParamInfo<DetailCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tarnix::testing
