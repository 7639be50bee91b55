package ovenna.tarnix.mouse.natives;

import java.util.List;

import org.junit.jupiter.api.Test;

import ovenna.tarnix.mouse.sim.SimulatedMice;
import ovenna.tarnix.mouse.testing.Child;
import ovenna.tarnix.mouse.testing.Rig;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static ovenna.tarnix.mouse.testing.Child.assertDiagnostics;
import static ovenna.tarnix.mouse.testing.Rig.event;

/** The settings natives: positions, constraint boxes and the click span, from Java. */
class SettingsTest {
    private static final int MOVED = 1;
    private static final int WHEEL = 32;

    @Test
    void theClickSpanKeepsTheLow32BitsWithTheirSign() {
        Child.Result r = Child.run(() -> {
            Rig rig = new Rig();
            assertEquals(500, rig.natives.getClickCountTimeSpan(), "before any setting");
            long[][] cases = {
                {(1L << 32) + 500, 500},
                {1L << 31, Integer.MIN_VALUE},
                {-1, -1},
                {0, 0},
                {Long.MAX_VALUE, -1},
                {Long.MIN_VALUE, 0},
                {250, 250},
            };
            for (long[] c : cases) {
                rig.natives.setClickCountTimeSpan(c[0]);
                assertEquals(c[1], rig.natives.getClickCountTimeSpan(), "span " + c[0]);
            }
        });
        assertDiagnostics(r);
    }

    @Test
    void aLocationMovesOnWithTheNextSample() {
        Child.run(() -> {
            Rig rig = Rig.running(2);
            rig.natives.setLocation(0, 100, 200, 0);
            SimulatedMice.move(1, 1, 1, 0);
            Rig.awaitIdle();
            assertEquals(List.of(event(MOVED, 0, 101, 201, 0, 0, 0)), rig.takeCalls());
        });
    }

    @Test
    void settingsBeforeInitDoNotSurviveIt() {
        Child.run(() -> {
            Rig.plugIn(2);
            Rig rig = new Rig();
            rig.natives.setLocation(0, 5, 5, 0);
            rig.natives.setMotionConstraint(0, 0, 0, 0, 0, 0, 0);
            rig.natives.setClickCountTimeSpan(42);
            assertEquals(1, rig.init());
            rig.startPump();
            SimulatedMice.move(1, 1, 0, 0);
            Rig.awaitIdle();
            assertEquals(List.of(event(MOVED, 0, 1, 0, 0, 0, 0)), rig.takeCalls());
            assertEquals(42, rig.natives.getClickCountTimeSpan(), "the span does survive");
        });
    }

    @Test
    void boxesForOneMouseAndForAll() {
        Child.run(() -> {
            Rig rig = Rig.running(3);
            rig.natives.setMotionConstraint(0, 10, 0, 10, 0, 0);
            rig.natives.setMotionConstraint(1, -5, 5, -5, 5, 0, 0);
            SimulatedMice.move(1, 50, 50, 50);
            SimulatedMice.move(2, 50, 50, 50);
            Rig.awaitIdle();
            // This class takes the detailed events: the wheel's turn is an event of its own, also
            // where the box holds z still.
            assertEquals(List.of(event(MOVED, 0, 10, 10, 0, 0, 0), event(WHEEL, 0, 10, 10, 0, 0, 0),
                    event(MOVED, 0, 5, 5, 0, 0, 1), event(WHEEL, 0, 5, 5, 0, 0, 1)), rig.takeCalls());
            rig.natives.unsetMotionConstraint(1);
            SimulatedMice.move(1, 1, 0, 0);
            SimulatedMice.move(2, 1, 0, 0);
            Rig.awaitIdle();
            // Mouse 0 is held at its box's edge: its motion still is an event, at the same place.
            assertEquals(List.of(event(MOVED, 0, 10, 10, 0, 0, 0), event(MOVED, 0, 6, 5, 0, 0, 1)), rig.takeCalls());
            rig.natives.unsetMotionConstraint();
            SimulatedMice.move(1, 1, 0, 0);
            Rig.awaitIdle();
            assertEquals(List.of(event(MOVED, 0, 11, 10, 0, 0, 0)), rig.takeCalls());
        });
    }

    // Indices no mouse has, and boxes that make no sense, from every setting at once: nothing
    // crashes, the real mice are untouched, nothing is printed.
    @Test
    void hostileArgumentsAreHarmless() {
        Child.Result r = Child.run(() -> {
            Rig rig = Rig.running(2);
            int[] indices = {Integer.MIN_VALUE, -2, -1, 1, 23, 24, 25, 1000, Integer.MAX_VALUE};
            for (int m : indices) {
                rig.natives.setLocation(m, 9, 9, 9);
                rig.natives.setMotionConstraint(m, 0, 0, 0, 0, 0, 0);
                rig.natives.unsetMotionConstraint(m);
            }
            rig.natives.setMotionConstraint(0, Integer.MAX_VALUE, Integer.MIN_VALUE, 100, -100,
                    Integer.MIN_VALUE, Integer.MAX_VALUE);
            SimulatedMice.move(1, 0, 0, 7);
            Rig.awaitIdle();
            // Minimum above maximum: below the minimum takes it, everything else the maximum.
            assertEquals(List.of(event(MOVED, 0, Integer.MAX_VALUE, 100, 7, 0, 0),
                    event(WHEEL, 0, Integer.MAX_VALUE, 100, 7, 0, 0)), rig.takeCalls());
        });
        assertDiagnostics(r);
    }
}
