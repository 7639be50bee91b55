// The ring that holds a device object's samples: first in, first out through every wrap and
// growth, whatever mix of pushes and pops a run of reports and reads makes.
#include "platform/hub/sample_ring.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

namespace tarnix::testing {
namespace {

struct RingCase {
    const char* name;
    // 'p' pushes the next number, 'o' pops the oldest, 'r' releases everything.
    std::string steps;
};

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

const RingCase kRingCases[] = {
    {"PushesThenPops", repeat("p", 5) + repeat("o", 5)},
    {"GrowsPastItsFirstCapacity", repeat("p", 40) + repeat("o", 40)},
    // The oldest sits in the middle of the slots when it grows: the order must survive the move.
    {"GrowsWhileWrapped", repeat("p", 16) + repeat("o", 10) + repeat("p", 30) + repeat("o", 36)},
    {"WrapsManyTimesAtOneSize", repeat("ppo", 200) + repeat("o", 200)},
    {"SlowReaderThenCatchUp", repeat(repeat("p", 7) + "o", 50) + repeat("o", 300)},
    {"ReleasedMidwayAndUsedAgain", repeat("p", 20) + "ooo" + "r" + repeat("p", 18) + repeat("o", 18)},
    {"EmptiedAndFilledAgain", repeat(repeat("p", 17) + repeat("o", 17), 4)},
};

TEST(SampleRing, KeepsOrderAsAQueueDoes) {
    for (const RingCase& c : kRingCases) {
        hub::SampleRing<int> ring;
        std::deque<int> expected;
        int next = 0;
        for (char step : c.steps) {
            if (step == 'p') {
                ring.push_back(next);
                expected.push_back(next++);
            } else if (step == 'o') {
                ASSERT_FALSE(ring.empty()) << c.name;
                ASSERT_EQ(ring.front(), expected.front()) << c.name << " at " << next;
                ring.pop_front();
                expected.pop_front();
            } else {
                ring.release();
                expected.clear();
            }
            ASSERT_EQ(ring.size(), expected.size()) << c.name;
            ASSERT_EQ(ring.empty(), expected.empty()) << c.name;
            for (size_t i = 0; i < expected.size(); ++i) {
                ASSERT_EQ(ring[i], expected[i]) << c.name << ", sample " << i;
            }
        }
    }
}

}  // namespace
}  // namespace tarnix::testing
