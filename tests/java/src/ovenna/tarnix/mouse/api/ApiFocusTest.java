package ovenna.tarnix.mouse.api;

import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

import ovenna.tarnix.mouse.sim.SimulatedMice;
import ovenna.tarnix.mouse.testing.Child;
import ovenna.tarnix.mouse.testing.Rig;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static ovenna.tarnix.mouse.testing.Child.assertDiagnostics;

/**
 * The source takes the mice again whenever the component's window regains the focus after losing
 * it, without the program asking, and stops watching the window when closed.
 */
class ApiFocusTest {
    private static final int MICE = 3;
    private static final String[] OPERATIONS = {"SetCooperativeLevel", "Acquire"};

    // For each kind of component: a gain that only confirms the focus the mice were set up with
    // changes nothing (they are acquired, and binding an acquired mouse is refused); focus lost
    // and regained twice, the foreground going with it as a real window's does: each time one
    // re-acquisition of every mouse, bound to the same window as at start, and no refusal; none
    // after close.
    @ParameterizedTest
    @ValueSource(strings = {"CANVAS", "FRAME", "SWING_PANEL"})
    void regainingTheFocusReacquiresEveryMouse(String target) {
        Child.Result r = Child.run(target, () -> {
            Scene s = Scene.open(MICE, Scene.Target.valueOf(target));
            long bound = SimulatedMice.window(0);
            assertNotEquals(0, bound);
            int listenersBefore = s.frame.getWindowFocusListeners().length;
            TestWindows.focus(s.frame, true);
            for (int m = 0; m < MICE; m++) {
                assertEquals(1, SimulatedMice.calls(m, "SetCooperativeLevel"), "mouse " + m + " bound again");
            }

            int[][] after = null;
            for (int i = 0; i < 2; i++) {
                TestWindows.focus(s.frame, false);
                // The pump's attempts to re-acquire in the background are not the focus regain's.
                Rig.awaitIdle();
                int[][] lost = counts();
                TestWindows.focus(s.frame, true);
                after = counts();
                for (int m = 0; m < MICE; m++) {
                    for (int op = 0; op < OPERATIONS.length; op++) {
                        assertEquals(lost[m][op] + 1, after[m][op], "mouse " + m + " " + OPERATIONS[op]);
                    }
                    assertEquals(bound, SimulatedMice.window(m), "mouse " + m);
                }
            }
            Scene.move(0, 1, 0, 0);

            s.source.close();
            assertEquals(listenersBefore - 1, s.frame.getWindowFocusListeners().length);
            TestWindows.focus(s.frame, false);
            TestWindows.focus(s.frame, true);
            int[][] closed = counts();
            for (int m = 0; m < MICE; m++) {
                assertEquals(after[m][1], closed[m][1], "mouse " + m + " acquired after close");
            }
        });
        assertDiagnostics(r);
    }

    private static int[][] counts() {
        int[][] c = new int[MICE][OPERATIONS.length];
        for (int m = 0; m < MICE; m++) {
            for (int op = 0; op < OPERATIONS.length; op++) c[m][op] = SimulatedMice.calls(m, OPERATIONS[op]);
        }
        return c;
    }
}
