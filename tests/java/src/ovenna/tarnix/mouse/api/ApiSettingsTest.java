package ovenna.tarnix.mouse.api;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

import ovenna.tarnix.mouse.MotionConstraint;
import ovenna.tarnix.mouse.sim.SimulatedMice;
import ovenna.tarnix.mouse.testing.Child;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

/**
 * The settings methods, each seen through the events that follow it. A row is a script of steps
 * with two mice, then the events expected as kind, buttons, x, y, z, click count, mouse:
 * {@code loc m x y z}, {@code box m ...} and {@code boxall ...} (minX maxX minY maxY minZ maxZ),
 * {@code free m}, {@code freeall}, {@code span ms}, {@code move m dx dy dz}, {@code btn m mask},
 * {@code clock ms}, {@code plug} (one simulated mouse more), {@code unplug id} (a simulated mouse)
 * and {@code rescan} (the library counts the mice again, at a poll that mouse 0 moving by 1
 * starts).
 */
class ApiSettingsTest {
    @ParameterizedTest
    @ValueSource(strings = {
        "loc 0 100 200 0; move 0 1 1 0 => 1 0 101 201 0 0 0",
        "loc 1 -7 8 9; move 0 1 0 0; move 1 0 0 1 => 1 0 1 0 0 0 0 | 32 0 -7 8 10 0 1",
        "box 1 0 10 0 10 0 0; move 1 20 -5 3; move 0 20 -5 3 => 1 0 10 0 0 0 1 | 32 0 10 0 0 0 1"
            + " | 1 0 20 -5 3 0 0 | 32 0 20 -5 3 0 0",
        "boxall -5 5 -5 5 -5 5; move 0 9 9 9; move 1 -9 -9 -9 => 1 0 5 5 5 0 0 | 32 0 5 5 5 0 0"
            + " | 1 0 -5 -5 -5 0 1 | 32 0 -5 -5 -5 0 1",
        "boxall 0 3 0 3 0 0; freeall; move 0 9 9 0; move 1 9 9 0 => 1 0 9 9 0 0 0 | 1 0 9 9 0 0 1",
        "boxall 0 3 0 3 0 0; free 0; move 0 9 9 0; move 1 9 9 0 => 1 0 9 9 0 0 0 | 1 0 3 3 0 0 1",
        "loc 0 50 50 0; box 0 0 40 0 40 0 0; move 0 1 1 0 => 1 0 40 40 0 0 0",
        // Two clicks 150 ms apart: a double click within the default span, two single ones
        // within a span of 100 ms.
        "btn 0 1; btn 0 0; clock 150; btn 0 1; btn 0 0 => 16 1 0 0 0 0 0 | 8 1 0 0 0 0 0 | 4 1 0 0 0 1 0"
            + " | 16 1 0 0 0 0 0 | 8 1 0 0 0 0 0 | 4 1 0 0 0 2 0",
        "span 100; btn 0 1; btn 0 0; clock 150; btn 0 1; btn 0 0 => 16 1 0 0 0 0 0 | 8 1 0 0 0 0 0"
            + " | 4 1 0 0 0 1 0 | 16 1 0 0 0 0 0 | 8 1 0 0 0 0 0 | 4 1 0 0 0 1 0",
        // A change of the attached mice: a mouse that stays keeps its position and its box, its
        // own or the one for all mice; a mouse that comes starts at (0, 0, 0) in the box for all
        // mice, and a cleared one does not come back.
        "boxall 0 3 0 3 0 0; plug; rescan; move 0 2 1 0; move 2 9 9 0 => 1 0 1 0 0 0 0 | 1 0 3 1 0 0 0 | 1 0 3 3 0 0 2",
        "boxall 0 3 0 3 0 0; unplug 2; rescan; move 0 9 9 0 => 1 0 1 0 0 0 0 | 1 0 3 3 0 0 0",
        "boxall 0 3 0 3 0 0; freeall; plug; rescan; move 2 9 9 0 => 1 0 1 0 0 0 0 | 1 0 9 9 0 0 2",
        "box 0 0 3 0 3 0 0; plug; rescan; move 0 9 9 0 => 1 0 1 0 0 0 0 | 1 0 3 3 0 0 0",
    })
    void settingsShowInTheEventsThatFollow(String row) {
        Child.run(row, () -> {
            String[] p = row.split(" => ");
            Scene s = Scene.open(3);
            Scene.Recorder recorder = new Scene.Recorder();
            s.source.addMultiMouseListener(recorder);
            for (String step : p[0].split("; ")) {
                String[] w = step.split(" ");
                int[] a = Arrays.stream(w).skip(1).mapToInt(Integer::parseInt).toArray();
                switch (w[0]) {
                    case "loc": s.source.setMouseLocation(a[0], a[1], a[2], a[3]); break;
                    case "box": s.source.setMotionConstraint(a[0], new MotionConstraint(a[1], a[2], a[3], a[4], a[5], a[6])); break;
                    case "boxall": s.source.setMotionConstraint(new MotionConstraint(a[0], a[1], a[2], a[3], a[4], a[5])); break;
                    case "free": s.source.clearMotionConstraint(a[0]); break;
                    case "freeall": s.source.clearMotionConstraint(); break;
                    case "span": s.source.setClickSpan(a[0]); break;
                    case "move": Scene.move(a[0], a[1], a[2], a[3]); break;
                    case "btn": Scene.buttons(a[0], a[1]); break;
                    case "clock": SimulatedMice.advanceClock(a[0]); break;
                    case "plug": SimulatedMice.plugIn(); break;
                    case "unplug": SimulatedMice.unplug(a[0]); break;
                    case "rescan": Scene.rescan(); break;
                    default: throw new IllegalArgumentException(step);
                }
            }
            List<String> expected = new ArrayList<>(Arrays.asList(p[1].split(" \\| ")));
            assertEquals(expected, recorder.calls(), row);
        });
    }

    // Settings made before the window has the focus: the span and the box for all mice hold for
    // the mice set up then.
    @Test
    void settingsBeforeTheMiceAreSetUp() {
        Child.run(() -> {
            Scene s = Scene.open(3, Scene.Target.CANVAS, false);
            s.source.setClickSpan(100);
            s.source.setMotionConstraint(new MotionConstraint(0, 3, 0, 3, 0, 0));
            Scene.Recorder recorder = new Scene.Recorder();
            s.source.addMultiMouseListener(recorder);
            s.source.addMouseDeviceListener(recorder);
            TestWindows.focus(s.frame, true);
            Scene.awaitMouseCount(s, 2);
            Scene.move(0, 9, 9, 0);
            Scene.buttons(1, 1);
            Scene.buttons(1, 0);
            SimulatedMice.advanceClock(150);
            Scene.buttons(1, 1);
            Scene.buttons(1, 0);
            assertEquals(List.of("added 1", "added 2", "1 0 3 3 0 0 0", "16 1 0 0 0 0 1", "8 1 0 0 0 0 1",
                    "4 1 0 0 0 1 1", "16 1 0 0 0 0 1", "8 1 0 0 0 0 1", "4 1 0 0 0 1 1"), recorder.calls());
            assertEquals(100, s.source.getClickSpan());
        });
    }

    // An index that names no mouse the source has told of is the caller's mistake: said at once,
    // and nothing is changed.
    @ParameterizedTest
    @ValueSource(strings = {"loc", "box", "free"})
    void aMouseIndexOutOfRangeThrows(String setting) {
        Child.run(setting, () -> {
            Scene s = Scene.open(3);
            Scene.Recorder recorder = new Scene.Recorder();
            s.source.addMultiMouseListener(recorder);
            for (int mouse : new int[] {-1, 2, 99, Integer.MIN_VALUE}) {
                IndexOutOfBoundsException e = assertThrows(IndexOutOfBoundsException.class, () -> {
                    switch (setting) {
                        case "loc": s.source.setMouseLocation(mouse, 50, 50, 0); break;
                        case "box": s.source.setMotionConstraint(mouse, new MotionConstraint(0, 1, 0, 1, 0, 0)); break;
                        default: s.source.clearMotionConstraint(mouse); break;
                    }
                });
                assertTrue(e.getMessage().contains("out of range 0 .. 1"), e.getMessage());
            }
            Scene.move(1, 2, 3, 0);
            assertEquals(List.of("1 0 2 3 0 0 1"), recorder.calls());
        });
    }

    @Test
    void theClickSpanIsReadBackAndRangeChecked() {
        Child.run(() -> {
            Scene s = Scene.open(2);
            assertEquals(500, s.source.getClickSpan());
            for (long span : new long[] {0, 250, Integer.MAX_VALUE}) {
                s.source.setClickSpan(span);
                assertEquals(span, s.source.getClickSpan());
            }
            for (long span : new long[] {-1, Integer.MAX_VALUE + 1L, Long.MIN_VALUE}) {
                assertThrows(IllegalArgumentException.class, () -> s.source.setClickSpan(span), "span " + span);
            }
            assertEquals(Integer.MAX_VALUE, s.source.getClickSpan());
            assertThrows(NullPointerException.class, () -> s.source.setMotionConstraint(null));
            assertThrows(NullPointerException.class, () -> s.source.setMotionConstraint(0, null));
        });
    }

    // Boxes whose minimum is above the maximum on one axis, and empty areas.
    @Test
    void aBoxNeedsEachMinimumAtOrBelowItsMaximum() {
        int[][] bad = {{1, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 1, 0}};
        for (int[] b : bad) {
            IllegalArgumentException e = assertThrows(IllegalArgumentException.class,
                    () -> new MotionConstraint(b[0], b[1], b[2], b[3], b[4], b[5]), Arrays.toString(b));
            assertTrue(e.getMessage().endsWith("x " + b[0] + " .. " + b[1] + ", y " + b[2] + " .. " + b[3]
                    + ", z " + b[4] + " .. " + b[5]), e.getMessage());
        }
        new MotionConstraint(3, 3, -1, 1, Integer.MIN_VALUE, Integer.MAX_VALUE);
        assertEquals(new MotionConstraint(0, 99, 0, 49, Integer.MIN_VALUE, Integer.MAX_VALUE), MotionConstraint.area(100, 50));
        for (int[] area : new int[][] {{0, 5}, {5, 0}, {-1, 5}}) {
            assertThrows(IllegalArgumentException.class, () -> MotionConstraint.area(area[0], area[1]), Arrays.toString(area));
        }
    }
}
