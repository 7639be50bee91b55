/*
 * Checks the settings side of the mouse model without devices or threads: click span, location,
 * reset and motion constraints. The tests change a model through its free functions, then either
 * read the slots directly or feed one sample and compare the events it yields. A mouse index from
 * Java selects the slot one higher, so mouse 0 is slot 1, the one the fed samples move. Each case
 * builds a new fixture, so no state passes from one to the next.
 */
#include <gtest/gtest.h>

#include <climits>

#include "model_fixture.h"

namespace tarnix::testing {
namespace {

// X and y may run from 0 to 10, while z is held at 0.
constexpr ConstraintBox kBox{0, 10, 0, 10, 0, 0};

MouseEvent moved(int32_t x, int32_t y, int32_t z, int32_t mouse = 0) {
    return {MOUSE_MOVED, 0, x, y, z, 0, mouse};
}

TEST(ClickSpan, StartsAt500) {
    ModelFixture f;
    EXPECT_EQ(getClickCountTimeSpan(f.model), 500);
}

// The stored span is 32 bits wide: 2^32 + 500 leaves 500, 2^31 becomes the sign bit alone,
// INT64_MIN has only zeros in its low half, and INT64_MAX only ones, which read as -1.
TEST(ClickSpan, KeepsTheLow32BitsWithTheirSign) {
    const struct {
        int64_t set;
        int64_t got;
    } cases[] = {
        {250, 250},
        {0, 0},
        {-1, -1},
        {(int64_t{1} << 32) + 500, 500},
        {int64_t{1} << 31, INT32_MIN},
        {INT64_MIN, 0},
        {INT64_MAX, -1},
    };
    for (const auto& c : cases) {
        ModelFixture f;
        setClickCountTimeSpan(f.model, c.set);
        EXPECT_EQ(getClickCountTimeSpan(f.model), c.got) << "set " << c.set;
    }
}

// With a span of 0 or less, or one cut to a negative value, every click counts 1.
TEST(ClickSpan, NotPositiveMakesEveryClickASingleClick) {
    for (int64_t span : {int64_t{0}, int64_t{-1}, int64_t{1} << 31}) {
        ModelFixture f;
        setClickCountTimeSpan(f.model, span);
        for (int i = 0; i < 3; ++i) {
            f.feed(sample(0, 0, 0, 1));
            const auto events = f.feed(sample(0, 0, 0, 0));
            // Stops the test before events[1] is read from a shorter result.
            ASSERT_EQ(events.size(), 2u);
            EXPECT_EQ(events[1].clickCount, 1) << "span " << span << ", click " << i;
        }
    }
}

TEST(Location, TheNextSampleMovesOnFromIt) {
    ModelFixture f;
    setLocation(f.model, 0, 100, 200, 0);
    EXPECT_EQ(f.feed(sample(1, 1, 0, 0)), std::vector<MouseEvent>{moved(101, 201, 0)});
}

TEST(Location, IsNotClampedAndASampleWithoutMotionReportsNothingUnconstrained) {
    ModelFixture f;
    setLocation(f.model, 0, -5000, 7, 9);
    EXPECT_TRUE(f.feed(sample(0, 0, 0, 0)).empty());
    EXPECT_EQ(f.feed(sample(0, 0, 1, 0)), std::vector<MouseEvent>{moved(-5000, 7, 10)});
}

TEST(Reset, ClearsPositionButtonsClicksAndConstraintButNotTheSpan) {
    ModelFixture f;
    setClickCountTimeSpan(f.model, 1234);
    setLocation(f.model, 0, 5, 5, 0);
    setMotionConstraint(f.model, 0, kBox);
    f.feed(sample(0, 0, 0, 1));
    // Slot 1 is the record of mouse 0. The sample after it tells the leftovers apart: a kept
    // position of 5 would count from there, a kept box would stop x at 10, and a kept button would
    // make the motion a drag.
    resetSlot(f.model, 1);
    // No release is reported for the button held before the reset, and the box is gone.
    EXPECT_EQ(f.feed(sample(50, 0, 0, 0)), std::vector<MouseEvent>{moved(50, 0, 0)});
    EXPECT_EQ(getClickCountTimeSpan(f.model), 1234);
}

TEST(Constraint, UnsetThenSetAgainAppliesOnlyTheNewBounds) {
    ModelFixture f;
    setMotionConstraint(f.model, 0, kBox);
    unsetMotionConstraint(f.model, 0);
    EXPECT_EQ(f.feed(sample(50, 0, 0, 0)), std::vector<MouseEvent>{moved(50, 0, 0)});
    setMotionConstraint(f.model, 0, ConstraintBox{0, 30, 0, 30, 0, 0});
    // A sample without motion still reports a move here, because the clamp itself takes x from 50
    // to 30. Bounds left over from kBox would give 10.
    EXPECT_EQ(f.feed(sample(0, 0, 0, 0)), std::vector<MouseEvent>{moved(30, 0, 0)});
}

// The all-mice forms reach slots 1 .. slotCount - 1 and never slot 0.
TEST(Constraint, AllMiceFormsFollowTheSlotCount) {
    const struct {
        int32_t slotCount;
        std::vector<int> constrainedSlots;
    } cases[] = {{0, {}}, {1, {}}, {2, {1}}, {4, {1, 2, 3}}, {kMaxSlots, {}}};
    for (const auto& c : cases) {
        ModelFixture f;
        for (int slot = 0; slot < kMaxSlots; ++slot) resetSlot(f.model, slot);
        f.model.slotCount = c.slotCount;
        setMotionConstraint(f.model, kBox);
        std::vector<int> constrained;
        for (int slot = 0; slot < kMaxSlots; ++slot) {
            if (f.model.slots[slot].constrained) constrained.push_back(slot);
        }
        // The expected list depends on kMaxSlots, so it isn't spelled out. The scan collects slots
        // in ascending order, so kMaxSlots - 1 entries starting at 1 can only be every slot but 0.
        if (c.slotCount == kMaxSlots) {
            EXPECT_EQ(constrained.size(), size_t{kMaxSlots - 1});
            EXPECT_EQ(constrained.front(), 1);
        } else {
            EXPECT_EQ(constrained, c.constrainedSlots) << "slotCount " << c.slotCount;
        }
        unsetMotionConstraint(f.model);
        for (int slot = 0; slot < kMaxSlots; ++slot) {
            EXPECT_EQ(f.model.slots[slot].constrained, 0) << "slotCount " << c.slotCount;
        }
    }
}

TEST(Constraint, UnsetForAllLeavesSlot0Alone) {
    ModelFixture f;
    // Set directly in the record, since no mouse index leads to slot 0.
    f.model.slots[0].constrained = 1;
    unsetMotionConstraint(f.model);
    EXPECT_EQ(f.model.slots[0].constrained, 1);
}

// No mouse index from Java reaches outside the table, nor slot 0.
TEST(MouseIndex, OutOfRangeIsIgnored) {
    ModelFixture f;
    for (int slot = 0; slot < kMaxSlots; ++slot) resetSlot(f.model, slot);
    // With the slot one above the index, -1 would land on slot 0 and kMaxSlots - 1 just past the
    // table; INT_MAX has no int above it.
    for (int32_t mouse : {-1, -2, kMaxSlots - 1, kMaxSlots, 1000, INT_MAX, INT_MIN}) {
        setLocation(f.model, mouse, 1, 2, 3);
        setMotionConstraint(f.model, mouse, kBox);
        unsetMotionConstraint(f.model, mouse);
    }
    for (int slot = 0; slot < kMaxSlots; ++slot) {
        EXPECT_EQ(f.model.slots[slot].x, 0) << "slot " << slot;
        EXPECT_EQ(f.model.slots[slot].constrained, 0) << "slot " << slot;
    }
    setLocation(f.model, kMaxSlots - 2, 1, 2, 3);  // the last record
    EXPECT_EQ(f.model.slots[kMaxSlots - 1].x, 1);
}

}  // namespace
}  // namespace tarnix::testing
