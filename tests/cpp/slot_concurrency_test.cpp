// Settings change a slot from other threads while the pump feeds it samples: the pump must never
// work from a half-written box or position. Run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "model_fixture.h"

namespace tarnix::testing {
namespace {

// Every box that the writers publish has all six bounds equal to one value v (x, y and z in
// v .. v), so a clamped position whose axes differ comes from a torn box.
class CheckingSink final : public MouseEventSink {
public:
    void generateMouseEvent(int32_t kind, int32_t, int32_t x, int32_t y, int32_t z, int32_t,
                            int32_t) override {
        ++events;
        if (kind == MOUSE_MOVED && !(x == y && y == z)) ++torn;
    }
    void addDevice() override {}
    void removeDevice() override {}

    int events = 0;
    int torn = 0;
};

TEST(SlotSharing, ConstraintBoxesAndLocationsAreNeverSeenHalfWritten) {
    ManualClock clock;
    MouseModel model{clock};
    model.slotCount = 2;
    resetSlot(model, 1);
    setMotionConstraint(model, 0, ConstraintBox{0, 0, 0, 0, 0, 0});

    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int w = 0; w < 3; ++w) {
        writers.emplace_back([&, w] {
            for (int32_t v = 1; !stop.load(std::memory_order_relaxed); ++v) {
                const int32_t b = (v * 7 + w) % 1000;
                setMotionConstraint(model, 0, ConstraintBox{b, b, b, b, b, b});
                setMotionConstraint(model, ConstraintBox{b, b, b, b, b, b});
                setLocation(model, 0, b, b, b);
                std::this_thread::yield();  // settings come now and then, not back to back
            }
        });
    }
    CheckingSink sink;
    // Until the writers have really overlapped the samples: where threads start slowly (Wine),
    // a fixed number of samples can be over before the first write.
    for (int i = 0; i < 20000 || sink.events < 200; ++i) {
        processSample(model, 1, sample(i % 3 - 1, 1, -1, 0), sink);
    }
    stop = true;
    for (auto& t : writers) t.join();
    EXPECT_GT(sink.events, 0);
    EXPECT_EQ(sink.torn, 0);
}

}  // namespace
}  // namespace tarnix::testing
