package ovenna.tarnix.mouse.xinput2;

import java.awt.Dimension;
import java.util.List;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.TimeUnit;
import java.util.function.IntSupplier;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;

import ovenna.tarnix.mouse.Access;
import ovenna.tarnix.mouse.Delivery;
import ovenna.tarnix.mouse.MouseWindow;
import ovenna.tarnix.mouse.MultiMouseEvent;
import ovenna.tarnix.mouse.TarnixMultiMouseEventSource;
import ovenna.tarnix.mouse.sim.SimulatedMice;
import ovenna.tarnix.mouse.testing.Child;
import ovenna.tarnix.mouse.testing.Rig;
import ovenna.tarnix.mouse.testing.PrivateXServer;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

/**
 * A window known by its native handle, here an X window of xi_devices' on a server of the test's
 * own, with the simulated mice: no AWT, not even a display of AWT's, and the focus watched by the
 * library.
 */
class NativeHandleTest {
    private static final String[] HEADLESS = {
        "-Djava.awt.headless=true",
        "-Dtarnix.test.xiDevices=" + System.getProperty("tarnix.test.xiDevices", ""),
    };

    // Refusals that leave the process free to open a source. Row: what is given, the exception,
    // a part of its message.
    @Test
    void whatNamesNoWindowIsRefusedAndLeavesTheLibraryFree() throws Exception {
        try (PrivateXServer server = PrivateXServer.forTest()) {
            Child.Result r = Child.runIn(null, PrivateXServer.environment(server), null, () -> {
                SimulatedMice.plugIn();
                SimulatedMice.plugIn();
                Object[][] rows = {
                    {"handle 0", (Executable) () -> MouseWindow.ofNativeHandle(0), IllegalArgumentException.class, "is 0"},
                    {"no SWT control", (Executable) () -> MouseWindow.ofSwt(new Object()), IllegalArgumentException.class,
                        "no SWT control"},
                    {"no JavaFX window", (Executable) () -> MouseWindow.ofJavaFx("stage"), IllegalArgumentException.class,
                        "no JavaFX window"},
                    {"no such X window", (Executable) () -> TarnixMultiMouseEventSource.open(
                            MouseWindow.ofNativeHandle(0x7ffffff0L), Access.SHARED), IllegalStateException.class,
                        "names no window"},
                    {"beyond an X id", (Executable) () -> TarnixMultiMouseEventSource.open(
                            MouseWindow.ofNativeHandle(1L << 40)), IllegalStateException.class, "names no window"},
                };
                for (Object[] row : rows) {
                    @SuppressWarnings("unchecked")
                    Class<? extends Throwable> type = (Class<? extends Throwable>) row[2];
                    Throwable t = assertThrows(type, (Executable) row[1], (String) row[0]);
                    assertTrue(t.getMessage().contains((String) row[3]), row[0] + ": " + t.getMessage());
                }
                try (XDevices x = new XDevices()) {
                    long w = x.window();
                    x.focus(w);
                    TarnixMultiMouseEventSource.open(MouseWindow.ofNativeHandle(w)).close();
                }
            }, HEADLESS);
            assertEquals(List.of(), r.diagnostics(), r.toString());
        }
    }

    @Test
    void aNativeWindowsFocusIsWatchedAndItsMiceReadWithoutAwt() throws Exception {
        try (PrivateXServer server = PrivateXServer.forTest()) {
            Child.Result r = Child.runIn(null, PrivateXServer.environment(server), null, () -> {
                int system = SimulatedMice.plugIn();
                int mouse = SimulatedMice.plugIn();
                try (XDevices x = new XDevices()) {
                    long w = x.window();
                    long other = x.window();
                    x.focus(other);
                    LinkedBlockingQueue<MultiMouseEvent> events = new LinkedBlockingQueue<>();
                    TarnixMultiMouseEventSource source =
                            TarnixMultiMouseEventSource.open(MouseWindow.ofNativeHandle(w), Access.SHARED);
                    source.addMultiMouseListener(e -> events.add(e.copy()), Delivery.PUMP_THREAD);
                    assertEquals(0, source.getMouseCount(), "set up before the window had the focus");
                    assertEquals(new Dimension(160, 120), source.getWindowClientSize());

                    // The first focus sets the mice up, bound to the window itself.
                    x.focus(w);
                    awaitAtLeast(() -> source.getMouseCount(), 1, "the mice were not set up on the first focus");
                    assertEquals(w, SimulatedMice.window(mouse));
                    assertEquals(w, SimulatedMice.window(system));
                    SimulatedMice.move(mouse, 4, 5, 0);
                    MultiMouseEvent e = events.poll(Rig.PATIENCE_MS, TimeUnit.MILLISECONDS);
                    assertNotNull(e, "no event");
                    assertEquals(List.of(MultiMouseEvent.MOUSE_MOVED, 4, 5, 0), List.of(e.getKind(), e.getX(), e.getY(),
                            e.getMouse()));

                    // Away and back: taken again, as gainedFocus takes them, every mouse.
                    int acquired = SimulatedMice.calls(mouse, "Acquire");
                    int systemAcquired = SimulatedMice.calls(system, "Acquire");
                    x.focus(other);
                    x.focus(w);
                    awaitAtLeast(() -> SimulatedMice.calls(mouse, "Acquire"), acquired + 1, "not taken again");
                    awaitAtLeast(() -> SimulatedMice.calls(system, "Acquire"), systemAcquired + 1, "not taken again");

                    source.close();
                    assertEquals(null, source.getWindowClientSize());
                }
            }, HEADLESS);
            assertEquals(List.of(), r.diagnostics().stream().filter(l -> !l.matches("hwnd is \\d+")).toList(),
                    r.toString());
        }
    }

    private static void awaitAtLeast(IntSupplier value, int least, String failure) throws InterruptedException {
        long end = System.currentTimeMillis() + Rig.PATIENCE_MS;
        while (value.getAsInt() < least) {
            assertTrue(System.currentTimeMillis() < end, failure);
            Thread.sleep(10);
        }
    }
}
