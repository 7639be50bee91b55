package ovenna.tarnix.mouse.api;

import java.awt.GraphicsEnvironment;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Map;

import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

import ovenna.tarnix.mouse.Delivery;
import ovenna.tarnix.mouse.MouseDevice;
import ovenna.tarnix.mouse.MouseDeviceListener;
import ovenna.tarnix.mouse.MultiMouseEvent;
import ovenna.tarnix.mouse.TarnixMultiMouseEventSource;
import ovenna.tarnix.mouse.sim.SimulatedMice;
import ovenna.tarnix.mouse.testing.Child;
import ovenna.tarnix.mouse.testing.Rig;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static ovenna.tarnix.mouse.testing.Child.assertDiagnostics;
import static ovenna.tarnix.mouse.testing.Rig.event;

/**
 * A user's test on a machine with no X server: simulated mice and a source without a window, in a
 * JVM without DISPLAY (headless by itself, or told so), with the events a window's source has.
 */
class ApiHeadlessTest {
    private static final Map<String, String> NO_DISPLAY = Map.of("DISPLAY", "");

    // Events on both threads, hot-plug and settings, as over a window; nothing on standard output.
    @ParameterizedTest
    @ValueSource(strings = {"no DISPLAY", "java.awt.headless=true"})
    void simulatedMiceWithoutADisplayDeliverAsOverAWindow(String jvm) {
        Child.Result r = Child.runIn(null, NO_DISPLAY, jvm, () -> {
            assertTrue(GraphicsEnvironment.isHeadless(), "the child has a display");
            SimulatedMice.plugIn();  // the reserved slot
            SimulatedMice.plugIn();
            SimulatedMice.plugIn();
            TarnixMultiMouseEventSource source = TarnixMultiMouseEventSource.openWithoutWindow();
            assertEquals(2, source.getMouseCount());
            List<String> pump = Collections.synchronizedList(new ArrayList<>());
            List<String> edt = Collections.synchronizedList(new ArrayList<>());
            source.addMultiMouseListener(e -> pump.add(text(e)), Delivery.PUMP_THREAD);
            source.addMultiMouseListener(e -> edt.add(text(e)));
            List<String> devices = Collections.synchronizedList(new ArrayList<>());
            source.addMouseDeviceListener(new MouseDeviceListener() {
                @Override
                public void mouseAdded(MouseDevice device) {
                    devices.add("added " + device.getName() + " seat " + device.getSeat());
                }
            }, Delivery.PUMP_THREAD);
            source.setMouseLocation(1, 100, 200, 0);
            SimulatedMice.move(2, 1, 1, 0);
            Rig.awaitIdle();
            SimulatedMice.setButtons(1, 1);
            Rig.awaitIdle();
            SimulatedMice.setButtons(1, 0);
            Rig.awaitIdle();
            int added = SimulatedMice.plugIn();
            SimulatedMice.advanceClock(Scene.RESCAN_INTERVAL_MS + 1);
            SimulatedMice.move(1, 0, 1, 0);
            Rig.awaitIdle();
            Rig.onEdt(() -> { });
            List<String> expected = List.of(event(1, 0, 101, 201, 0, 0, 1) + " seat 1", event(16, 1, 0, 0, 0, 0, 0) + " seat 0",
                    event(8, 1, 0, 0, 0, 0, 0) + " seat 0", event(4, 1, 0, 0, 0, 1, 0) + " seat 0",
                    event(1, 0, 0, 1, 0, 0, 0) + " seat 0");
            assertEquals(expected, pump.subList(0, Math.min(pump.size(), expected.size())), "on the pump thread");
            assertEquals(pump, edt, "on the event dispatch thread");
            assertEquals(List.of("added Simulated mouse " + added + " seat 2"), devices);
            assertEquals(3, source.getMouseCount());
            assertEquals(-1L, SimulatedMice.window(1), "the window of a source without one");
            source.close();
            assertEquals(0, source.getMouseCount());
        }, jvm.startsWith("java.awt") ? new String[] {"-D" + jvm} : new String[0]);
        assertDiagnostics(r);
    }

    // Over a real input system a source needs a window, said plainly: without a display X Input 2
    // and evdev (whose focus is the X server's) cannot even load; with one, X Input 2 loads and a
    // source without a window is refused, and the refusal leaves no source open behind it.
    @ParameterizedTest
    @ValueSource(strings = {"xinput2 without a display", "evdev without a display", "xinput2 with a display"})
    void theRealInputSystemsStillNeedAWindow(String name) {
        String system = name.split(" ")[0];
        boolean display = name.endsWith("with a display");
        Child.Result r = Child.runIn(null, display ? Map.of() : NO_DISPLAY, name, () -> {
            SimulatedMice.plugIn();
            if (!display) {
                UnsatisfiedLinkError e = assertThrows(UnsatisfiedLinkError.class, TarnixMultiMouseEventSource::openWithoutWindow);
                assertTrue(e.getMessage().contains("a source without a window reads only the simulated mice"), e.getMessage());
                return;
            }
            for (int attempt = 0; attempt < 2; attempt++) {
                IllegalStateException e = assertThrows(IllegalStateException.class,
                        TarnixMultiMouseEventSource::openWithoutWindow);
                assertTrue(e.getMessage().contains("through X Input 2, which binds them to a window: open the source for one"),
                        "attempt " + attempt + ": " + e.getMessage());
            }
        }, "-Dovenna.tarnix.mouse.input=" + system);
        assertDiagnostics(r);
        if (!display) {
            assertTrue(r.logged().stream().anyMatch(l -> l.startsWith("WARNING No X display ")), r.toString());
        }
    }

    private static String text(MultiMouseEvent e) {
        return event(e.getKind(), e.getButtons(), e.getX(), e.getY(), e.getZ(), e.getClickCount(), e.getMouse())
                + " seat " + e.getSeat();
    }
}
