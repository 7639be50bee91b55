package example;

import java.awt.EventQueue;
import java.util.List;
import java.util.concurrent.BlockingQueue;
import java.util.concurrent.CopyOnWriteArrayList;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicReference;
import java.util.logging.Handler;
import java.util.logging.Level;
import java.util.logging.LogRecord;
import java.util.logging.Logger;

import javax.swing.JFrame;
import javax.swing.JPanel;

import org.junit.jupiter.api.Test;

import ovenna.tarnix.mouse.MultiMouseEvent;
import ovenna.tarnix.mouse.TarnixMultiMouseEventSource;
import ovenna.tarnix.mouse.sim.SimulatedMice;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

/**
 * A second UI test class of the same project, in the same JVM as the example test: a window of its
 * own, a source for it opened after the other class closed theirs, a listener, and the library's
 * diagnostics taken from its logger. It runs before or after the example, and leaves the
 * simulation as it found it.
 */
class SecondWindowTest {
    private static final long WAIT_SECONDS = 60;
    private static final Logger LIBRARY_LOG = Logger.getLogger("ovenna.tarnix.mouse");

    @Test
    void aSecondSourceOnAWindowOfItsOwn() throws Exception {
        List<LogRecord> records = new CopyOnWriteArrayList<>();
        Handler capture = new Handler() {
            @Override
            public void publish(LogRecord r) {
                records.add(r);
            }

            @Override
            public void flush() {}

            @Override
            public void close() {}
        };
        LIBRARY_LOG.setLevel(Level.ALL);
        LIBRARY_LOG.addHandler(capture);
        int reserved = SimulatedMice.plugIn();
        int mine = SimulatedMice.plugIn();
        int extra = -1;
        JFrame frame = onEdt(() -> {
            JFrame f = new JFrame("second window");
            JPanel content = new JPanel();
            content.setPreferredSize(new java.awt.Dimension(200, 150));
            f.setContentPane(content);
            f.pack();
            f.setVisible(true);
            return f;
        });
        try (TarnixMultiMouseEventSource mice = TarnixMultiMouseEventSource.open(frame.getContentPane())) {
            BlockingQueue<MultiMouseEvent> events = new LinkedBlockingQueue<>();
            mice.addMultiMouseListener(e -> events.add(e.copy()));
            long end = System.nanoTime() + TimeUnit.SECONDS.toNanos(WAIT_SECONDS);
            long ask = System.nanoTime() + TimeUnit.SECONDS.toNanos(1);
            while (mice.getMouseCount() < 1 && System.nanoTime() < end) {
                // Without a window manager the first request for the focus can go unanswered.
                if (System.nanoTime() > ask && !frame.isFocused()) {
                    EventQueue.invokeLater(() -> {
                        frame.toFront();
                        frame.requestFocus();
                    });
                    ask = System.nanoTime() + TimeUnit.SECONDS.toNanos(1);
                }
                Thread.sleep(10);
            }
            // Mice plugged in before are enumerated first; this class's is the last one.
            int index = mice.getMouseCount() - 1;
            assertTrue(index >= 0, "no mouse set up");
            SimulatedMice.move(mine, 4, 2, 0);
            MultiMouseEvent moved = events.poll(WAIT_SECONDS, TimeUnit.SECONDS);
            assertNotNull(moved, "no event");
            assertEquals(index, moved.getMouse(), moved.toString());
            assertEquals(4, moved.getX(), moved.toString());

            // A rescan that finds another mouse sets every mouse up again, and says which window
            // each is bound to, at DEBUG (in the X server's word).
            extra = SimulatedMice.plugIn();
            SimulatedMice.advanceClock(5001);
            SimulatedMice.move(mine, 1, 0, 0);
            end = System.nanoTime() + TimeUnit.SECONDS.toNanos(WAIT_SECONDS);
            while (mice.getMouseCount() < index + 2 && System.nanoTime() < end) Thread.sleep(10);
            assertEquals(index + 2, mice.getMouseCount());
            // The library hands its lines on from the pump, once the announcements are out.
            end = System.nanoTime() + TimeUnit.SECONDS.toNanos(WAIT_SECONDS);
            while (!hasSetupLine(records) && System.nanoTime() < end) Thread.sleep(10);
            assertTrue(hasSetupLine(records), "no setup line on the logger: " + records.size() + " records");
        } finally {
            LIBRARY_LOG.removeHandler(capture);
            onEdt(() -> {
                frame.dispose();
                return null;
            });
            for (int mouse : new int[] {reserved, mine, extra}) {
                if (mouse >= 0) SimulatedMice.unplug(mouse);
            }
        }
    }

    private static boolean hasSetupLine(List<LogRecord> records) {
        return records.stream().anyMatch(r -> r.getLevel() == Level.FINE && r.getMessage().matches("window is \\d+"));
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
