package ovenna.tarnix.mouse.sim.example;

import java.awt.EventQueue;
import java.awt.Frame;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.BlockingQueue;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicReference;

import org.junit.jupiter.api.Test;

import ovenna.tarnix.mouse.MouseDeviceListener;
import ovenna.tarnix.mouse.MultiMouseEvent;
import ovenna.tarnix.mouse.TarnixMultiMouseEventSource;
import ovenna.tarnix.mouse.sim.SimulatedMice;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

/**
 * Simulated mice in a test of one's own: a real window, a source for it, and two simulated mice
 * that move, click and are joined by a third; and a source with no window at all, for a machine
 * with no display. The first needs a display (Xvfb will do); both need, on the class path,
 * {@code ovenna.tarnix:tarnixmouse-sim}, which brings {@code ovenna.tarnix:tarnixmouse} with it.
 *
 * <p>One source is open at a time; test classes that share a JVM (as Maven's default fork does)
 * each open and close their own, and each unplugs the mice it plugged in, so that the next one
 * starts from none.
 */
class SimulatedMiceExampleTest {
    /** A bound on a hang, not a measure of speed: the clock that clicks go by is the simulation's. */
    private static final long WAIT_SECONDS = 60;
    /** The library counts the mice again at a poll more than this long after the last count. */
    private static final long RESCAN_INTERVAL_MS = 5000;

    @Test
    void simulatedMiceArriveAsTheSourcesMice() throws Exception {
        // Before the source opens: the simulation is loaded with this class, and the mice attached
        // now are the ones the source starts with. The first stands for the system's combined mouse
        // and is never read; the mouse with id k is then the source's mouse k - 1.
        int reserved = SimulatedMice.plugIn();
        int first = SimulatedMice.plugIn();
        int second = SimulatedMice.plugIn();
        int third = -1;

        Frame frame = onEdt(() -> {
            Frame f = new Frame("simulated mice");
            f.setSize(320, 240);
            f.setVisible(true);
            return f;
        });
        BlockingQueue<MultiMouseEvent> events = new LinkedBlockingQueue<>();
        BlockingQueue<Integer> added = new LinkedBlockingQueue<>();
        try (TarnixMultiMouseEventSource mice = TarnixMultiMouseEventSource.open(frame)) {
            mice.addMultiMouseListener(e -> events.add(e.copy()));  // an event is valid during its call: keep a copy
            mice.addMouseDeviceListener(new MouseDeviceListener() {
                @Override
                public void mouseAdded(int count) {
                    added.add(count);
                }

                @Override
                public void mouseRemoved(int count) {}
            });
            awaitMouseCount(frame, mice, 2);

            // Positions start at (0, 0).
            SimulatedMice.move(first, 5, 3, 0);
            MultiMouseEvent moved = next(events);
            assertEquals(MultiMouseEvent.MOUSE_MOVED, moved.getKind(), moved.toString());
            assertEquals(0, moved.getMouse(), moved.toString());
            assertEquals(5, moved.getX(), moved.toString());
            assertEquals(3, moved.getY(), moved.toString());

            // A press and a release are two samples only if the library reads between them.
            SimulatedMice.setButtons(second, 1);
            assertTrue(SimulatedMice.awaitIdle(TimeUnit.SECONDS.toMillis(WAIT_SECONDS)));
            SimulatedMice.setButtons(second, 0);
            List<Integer> kinds = new ArrayList<>();
            for (int i = 0; i < 3; i++) {
                MultiMouseEvent e = next(events);
                assertEquals(1, e.getMouse(), e.toString());
                kinds.add(e.getKind());
            }
            assertEquals(List.of(MultiMouseEvent.MOUSE_PRESSED, MultiMouseEvent.MOUSE_RELEASED,
                    MultiMouseEvent.MOUSE_CLICKED), kinds);

            // A mouse plugged in now is counted at the first poll more than the rescan interval
            // after the last count, on the library's clock, which only advanceClock moves.
            third = SimulatedMice.plugIn();
            SimulatedMice.advanceClock(RESCAN_INTERVAL_MS + 1);
            SimulatedMice.move(first, 1, 0, 0);
            // A window that gained the focus only after open announced its two mice as added
            // first (1, then 2), as if they had just been plugged in.
            Integer count;
            do {
                count = added.poll(WAIT_SECONDS, TimeUnit.SECONDS);
            } while (count != null && count < 3);
            assertEquals(3, count);
            assertEquals(3, mice.getMouseCount());
        } finally {
            onEdt(() -> {
                frame.dispose();
                return null;
            });
            for (int mouse : new int[] {reserved, first, second, third}) {
                if (mouse >= 0) SimulatedMice.unplug(mouse);
            }
        }
    }

    // No window and no display needed (a CI machine with no X server, -Djava.awt.headless=true):
    // the mice are set up at once, and their events are those of a source for a window.
    @Test
    void simulatedMiceWithoutAWindow() throws Exception {
        int reserved = SimulatedMice.plugIn();
        int player = SimulatedMice.plugIn();
        BlockingQueue<MultiMouseEvent> events = new LinkedBlockingQueue<>();
        try (TarnixMultiMouseEventSource mice = TarnixMultiMouseEventSource.openWithoutWindow()) {
            assertEquals(1, mice.getMouseCount());
            mice.addMultiMouseListener(e -> events.add(e.copy()));
            SimulatedMice.move(player, 7, 2, 0);
            MultiMouseEvent moved = next(events);
            assertEquals(MultiMouseEvent.MOUSE_MOVED, moved.getKind(), moved.toString());
            // The seat stays with the mouse while it is attached, whatever comes and goes.
            assertEquals(0, moved.getSeat(), moved.toString());
            assertEquals(7, moved.getX(), moved.toString());
        } finally {
            SimulatedMice.unplug(player);
            SimulatedMice.unplug(reserved);
        }
    }

    private static MultiMouseEvent next(BlockingQueue<MultiMouseEvent> events) throws InterruptedException {
        MultiMouseEvent e = events.poll(WAIT_SECONDS, TimeUnit.SECONDS);
        assertNotNull(e, "no event");
        return e;
    }

    // The source reads the mice once its window has the focus. An X server without a window
    // manager (Xvfb, say) can let a request for the focus go unanswered while the window is still
    // being mapped: the window then asks again.
    private static void awaitMouseCount(Frame frame, TarnixMultiMouseEventSource mice, int count) throws InterruptedException {
        long end = System.nanoTime() + TimeUnit.SECONDS.toNanos(WAIT_SECONDS);
        long ask = System.nanoTime() + TimeUnit.SECONDS.toNanos(1);
        while (mice.getMouseCount() != count && System.nanoTime() < end) {
            if (System.nanoTime() > ask && !frame.isFocused()) {
                EventQueue.invokeLater(() -> {
                    frame.toFront();
                    frame.requestFocus();
                });
                ask = System.nanoTime() + TimeUnit.SECONDS.toNanos(1);
            }
            Thread.sleep(10);
        }
        assertEquals(count, mice.getMouseCount(), "mice the source reads");
    }

    private interface EdtTask<T> {
        T run() throws Exception;
    }

    private static <T> T onEdt(EdtTask<T> task) throws Exception {
        AtomicReference<T> result = new AtomicReference<>();
        AtomicReference<Exception> failure = new AtomicReference<>();
        EventQueue.invokeAndWait(() -> {
            try {
                result.set(task.run());
            } catch (Exception e) {
                failure.set(e);
            }
        });
        if (failure.get() != null) throw failure.get();
        return result.get();
    }
}
