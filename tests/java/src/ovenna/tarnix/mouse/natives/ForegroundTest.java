package ovenna.tarnix.mouse.natives;

import java.awt.Canvas;
import java.awt.Frame;
import java.awt.Panel;
import java.util.List;

import org.junit.jupiter.api.Test;

import ovenna.tarnix.mouse.sim.SimulatedMice;
import ovenna.tarnix.mouse.testing.Child;
import ovenna.tarnix.mouse.testing.Rig;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static ovenna.tarnix.mouse.testing.Child.assertDiagnostics;
import static ovenna.tarnix.mouse.testing.Rig.event;

/** DirectInput's rules for an exclusive foreground mouse, as the simulated mice keep them. */
class ForegroundTest {
    private static final int MOVED = 1;

    // Focus lost: the pump is woken, reads "not acquired", cannot re-acquire and delivers
    // nothing, also of what the mice do in the background. Focus back: still nothing until the
    // focus regain, then events again.
    @Test
    void focusLossStopsTheEventsUntilTheFocusRegain() {
        Child.Result r = Child.run(() -> {
            Rig rig = Rig.running(3);
            int reads = SimulatedMice.calls(1, "GetDeviceState");
            int acquires = SimulatedMice.calls(1, "Acquire");
            SimulatedMice.setForeground(false);
            Rig.awaitIdle();
            assertTrue(SimulatedMice.calls(1, "GetDeviceState") > reads, "the focus loss wakes the pump");
            assertTrue(SimulatedMice.calls(1, "Acquire") > acquires, "the pump tries to re-acquire");
            SimulatedMice.move(1, 4, 0, 0);
            SimulatedMice.setButtons(2, 1);
            SimulatedMice.setButtons(2, 0);
            Rig.awaitIdle();
            assertEquals(List.of(), rig.takeCalls());

            SimulatedMice.setForeground(true);
            SimulatedMice.move(1, 4, 0, 0);
            Rig.awaitIdle();
            assertEquals(List.of(), rig.takeCalls(), "coming back acquires nothing by itself");
            rig.natives.gainedFocus();
            SimulatedMice.move(1, 4, 0, 0);
            SimulatedMice.move(2, 0, 1, 0);
            Rig.awaitIdle();
            assertEquals(List.of(event(MOVED, 0, 4, 0, 0, 0, 0), event(MOVED, 0, 0, 1, 0, 0, 1)),
                    rig.takeCalls());
        });
        assertDiagnostics(r);
    }

    // As on Windows when the window is not in the foreground, no Acquire succeeds: every mouse is
    // still set up, none acquired, and the focus regain takes them all.
    @Test
    void initInTheBackgroundSetsUpEveryMouseForTheFocusRegain() {
        Child.Result r = Child.run(() -> {
            Rig.plugIn(3);
            SimulatedMice.setForeground(false);
            Rig rig = new Rig();
            assertEquals(2, rig.init());
            assertEquals(1, SimulatedMice.calls(2, "CreateDevice"));
            rig.startPump();
            SimulatedMice.move(1, 4, 0, 0);
            Rig.awaitIdle();
            assertEquals(List.of(), rig.takeCalls(), "nothing is read while the window is behind");
            SimulatedMice.setForeground(true);
            rig.natives.gainedFocus();
            SimulatedMice.move(1, 4, 0, 0);
            SimulatedMice.move(2, 0, 1, 0);
            Rig.awaitIdle();
            assertEquals(List.of(event(MOVED, 0, 4, 0, 0, 0, 0), event(MOVED, 0, 0, 1, 0, 0, 1)),
                    rig.takeCalls());
        });
        assertDiagnostics(r);
    }

    // A canvas inside a panel is bound to the panel's window, a child window, which DirectInput
    // refuses for every mouse.
    @Test
    void aCanvasInsideAPanelIsBoundToAChildWindowAndRefused() {
        Child.Result r = Child.run(() -> {
            Rig.plugIn(2);
            Canvas[] canvas = new Canvas[1];
            Rig.onEdt(() -> {
                Frame frame = new Frame("tarnixmouse panel test");
                frame.setLayout(null);
                frame.setSize(320, 240);
                Panel panel = new Panel(null);
                panel.setBounds(20, 30, 200, 150);
                canvas[0] = new Canvas();
                canvas[0].setBounds(10, 10, 100, 80);
                panel.add(canvas[0]);
                frame.add(panel);
                // The X server is shared with tests that need its focus: this frame takes none.
                frame.setFocusableWindowState(false);
                frame.setVisible(true);
            });
            Rig rig = new Rig();
            assertEquals(-1, rig.natives.init(canvas[0]));
            assertEquals(0, SimulatedMice.window(0));
        });
        assertDiagnostics(r, "Error when setting cooperative level", "Error when setting cooperative level");
    }
}
