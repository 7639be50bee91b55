package ovenna.tarnix.mouse.api;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

import ovenna.tarnix.mouse.Delivery;
import ovenna.tarnix.mouse.MouseDeviceListener;
import ovenna.tarnix.mouse.MultiMouseAdapter;
import ovenna.tarnix.mouse.MultiMouseEvent;
import ovenna.tarnix.mouse.TarnixMultiMouseEventSource;
import ovenna.tarnix.mouse.sim.SimulatedMice;
import ovenna.tarnix.mouse.testing.Child;
import ovenna.tarnix.mouse.testing.Rig;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static ovenna.tarnix.mouse.testing.Rig.event;

/** Listeners of the public API: what they get, on which thread, and what a failing one does. */
class ApiListenerTest {
    private static final String PUMP = TarnixMultiMouseEventSource.PUMP_THREAD_NAME;

    // A listener added without a delivery runs on the event dispatch thread, as AWT's do.
    @Test
    void listenersGetEveryEventInOrderOnTheEventDispatchThreadByDefaultOrOnTheDaemonPumpThread() {
        Child.run(() -> {
            Scene s = Scene.open(3);
            Scene.Recorder first = new Scene.Recorder();
            Scene.Recorder second = new Scene.Recorder();
            Scene.Recorder devices = new Scene.Recorder();
            s.source.addMultiMouseListener(first);
            s.source.addMultiMouseListener(second, Delivery.PUMP_THREAD);
            s.source.addMouseDeviceListener(devices);
            Scene.move(0, 3, 4, 0);
            Scene.buttons(1, 1);
            Scene.buttons(1, 0);
            List<String> expected = List.of(
                    event(MultiMouseEvent.MOUSE_MOVED, 0, 3, 4, 0, 0, 0),
                    event(MultiMouseEvent.MOUSE_PRESSED, 1, 0, 0, 0, 0, 1),
                    event(MultiMouseEvent.MOUSE_RELEASED, 1, 0, 0, 0, 0, 1),
                    event(MultiMouseEvent.MOUSE_CLICKED, 1, 0, 0, 0, 1, 1));
            SimulatedMice.plugIn();
            Scene.rescan();
            assertEquals(expected, first.calls().subList(0, 4));
            assertEquals(first.calls(), second.calls());
            assertEquals(List.of("EDT"), first.threads());
            assertEquals(List.of(PUMP), second.threads());
            assertEquals(List.of("added 3"), devices.calls());
            assertEquals(List.of("EDT"), devices.threads());
            for (Thread t : Thread.getAllStackTraces().keySet()) {
                if (t.getName().equals(PUMP)) assertTrue(t.isDaemon(), "the pump thread keeps the JVM alive");
            }
        });
    }

    // While the event dispatch thread is kept away, the events wait for it in order, more than
    // the queue first holds, with a mouse plugged in among them in its place; the thread then
    // gets all of them, as the pump thread did, each event its own values (a kept copy).
    @Test
    void anEventDispatchThreadFarBehindGetsEveryEventInOrderWithTheDeviceChangesInTheirPlace() {
        Child.run(() -> {
            Scene s = Scene.open(3);
            Scene.Recorder onEdt = new Scene.Recorder();
            Scene.Recorder onPump = new Scene.Recorder();
            List<MultiMouseEvent> kept = new ArrayList<>();
            s.source.addMultiMouseListener(onEdt);
            s.source.addMouseDeviceListener(onEdt);
            s.source.addMultiMouseListener(onPump, Delivery.PUMP_THREAD);
            s.source.addMouseDeviceListener(onPump, Delivery.PUMP_THREAD);
            s.source.addMultiMouseListener(e -> kept.add(e.copy()));
            java.util.concurrent.CountDownLatch release = new java.util.concurrent.CountDownLatch(1);
            java.awt.EventQueue.invokeLater(() -> {
                try {
                    release.await();
                } catch (InterruptedException e) {
                    throw new AssertionError(e);
                }
            });
            for (int i = 0; i < 700; i++) {
                Scene.buttons(i % 2, 1);
                Scene.buttons(i % 2, 0);
                if (i == 350) {
                    SimulatedMice.plugIn();
                    Scene.rescan();
                }
            }
            release.countDown();
            List<String> pumpCalls = onPump.calls();
            assertTrue(pumpCalls.size() > 2100, "events: " + pumpCalls.size());
            assertEquals(pumpCalls, onEdt.calls());
            assertEquals(List.of("EDT"), onEdt.threads());
            List<String> fromCopies = new ArrayList<>();
            Scene.flushEdt();
            for (MultiMouseEvent e : kept) {
                fromCopies.add(event(e.getKind(), e.getButtons(), e.getX(), e.getY(), e.getZ(), e.getClickCount(), e.getMouse()));
            }
            List<String> eventsOnly = new ArrayList<>(pumpCalls);
            eventsOnly.removeIf(c -> c.startsWith("added"));
            assertEquals(eventsOnly, fromCopies);
        });
    }

    // A stream that goes on while the event dispatch thread's listener is in its call (one slower
    // than the stream) leaves the thread's other events their turn, in their place among the
    // mice's: a task queued there during the first event runs after the events that came before
    // it and before the rest, not once the stream pauses. Every event still comes, in order.
    @ParameterizedTest
    @ValueSource(strings = {"queued before the next motion came, runs after 1", "queued after the next motion came, runs after 2"})
    void aStreamThatNeverPausesLeavesTheEventDispatchThreadsOtherEventsTheirTurnInTheirPlace(String row) {
        Child.run(row, () -> {
            boolean queuedFirst = row.contains("before");
            int after = Integer.parseInt(row.substring(row.length() - 1));
            Scene s = Scene.open(2);
            int total = 20;
            List<Integer> xs = java.util.Collections.synchronizedList(new ArrayList<>());
            java.util.concurrent.atomic.AtomicInteger otherRanAfter = new java.util.concurrent.atomic.AtomicInteger(-1);
            java.util.concurrent.CountDownLatch all = new java.util.concurrent.CountDownLatch(total);
            Runnable other = () -> otherRanAfter.set(xs.size());
            s.source.addMultiMouseListener(e -> {
                xs.add(e.getX());
                boolean first = xs.size() == 1;
                if (first && queuedFirst) java.awt.EventQueue.invokeLater(other);
                // The next motion is in the source's queue before this call returns.
                if (xs.size() < total) Scene.move(0, 1, 0, 0);
                if (first && !queuedFirst) java.awt.EventQueue.invokeLater(other);
                all.countDown();
            });
            Scene.move(0, 1, 0, 0);
            assertTrue(all.await(Rig.PATIENCE_MS, java.util.concurrent.TimeUnit.MILLISECONDS), "events: " + xs);
            Scene.flushEdt();
            assertEquals(after, otherRanAfter.get(), "events delivered before the other task ran");
            List<Integer> expected = new ArrayList<>();
            for (int i = 1; i <= total; i++) expected.add(xs.get(0) + i - 1);
            assertEquals(expected, xs);
        });
    }

    // A listener that runs an event loop of its own (a modal dialog does) still gets the events
    // that come meanwhile, inside that loop and in order, as AWT's own events come there.
    @Test
    void aListenerInsideItsOwnEventLoopGetsTheEventsThatComeMeanwhile() {
        Child.run(() -> {
            Scene s = Scene.open(3);
            List<String> seen = java.util.Collections.synchronizedList(new ArrayList<>());
            java.util.concurrent.CountDownLatch inside = new java.util.concurrent.CountDownLatch(1);
            java.util.concurrent.CountDownLatch left = new java.util.concurrent.CountDownLatch(1);
            s.source.addMultiMouseListener(new MultiMouseAdapter() {
                private java.awt.SecondaryLoop loop;

                @Override
                public void mousePressed(MultiMouseEvent e) {
                    seen.add("pressed " + e.getButtons() + (loop != null ? " inside" : ""));
                    if (loop != null) return;
                    loop = java.awt.Toolkit.getDefaultToolkit().getSystemEventQueue().createSecondaryLoop();
                    inside.countDown();
                    loop.enter();
                    seen.add("loop left, the press still " + e.getButtons());
                    left.countDown();
                }

                @Override
                public void mouseClicked(MultiMouseEvent e) {
                    seen.add("clicked " + e.getButtons() + (loop != null ? " inside" : ""));
                    if (e.getButtons() == MultiMouseEvent.SECONDARY_BUTTON) loop.exit();
                }
            });
            Scene.buttons(0, 1);
            assertTrue(inside.await(Rig.PATIENCE_MS, java.util.concurrent.TimeUnit.MILLISECONDS), "the loop entered");
            Scene.buttons(0, 0);
            Scene.buttons(0, 2);
            Scene.buttons(0, 0);
            assertTrue(left.await(Rig.PATIENCE_MS, java.util.concurrent.TimeUnit.MILLISECONDS),
                    "the listener's loop got no click: " + seen);
            assertEquals(List.of("pressed 1", "clicked 1 inside", "pressed 2 inside", "clicked 2 inside",
                    "loop left, the press still 1"), seen);
        });
    }

    // The listener after one that runs an event loop of its own still hears every event in order:
    // the event the first one is inside reaches it before those that come meanwhile. Row: which
    // listeners wait in a loop of their own: a mouse listener, a device listener, or two mouse
    // listeners, the second entering its loop inside the first one's.
    @ParameterizedTest
    @ValueSource(strings = {"mouse", "device", "two mouse"})
    void theListenerAfterOneInsideItsOwnEventLoopHearsEveryEventInOrder(String waiting) {
        Child.run(waiting, () -> {
            Scene s = Scene.open(3);
            List<Looper> loopers = new ArrayList<>();
            Scene.Recorder after = new Scene.Recorder();
            if (waiting.equals("device")) {
                Looper l = new Looper();
                loopers.add(l);
                s.source.addMouseDeviceListener(new MouseDeviceListener() {
                    @Override
                    public void mouseAdded(int count) {
                        l.enterOnce();
                    }
                });
            } else {
                for (int i = 0; i < (waiting.equals("two mouse") ? 2 : 1); i++) {
                    Looper l = new Looper();
                    loopers.add(l);
                    s.source.addMultiMouseListener(e -> l.enterOnce());
                }
            }
            s.source.addMultiMouseListener(after);
            s.source.addMouseDeviceListener(after);
            s.source.addMultiMouseListener(e -> {
                if (e.getKind() != MultiMouseEvent.MOUSE_CLICKED) return;
                for (int i = loopers.size() - 1; i >= 0; i--) loopers.get(i).loop.exit();
            });
            if (waiting.equals("device")) {
                SimulatedMice.plugIn();
                Scene.rescan();
            } else {
                Scene.move(0, 3, 4, 0);
            }
            loopers.get(0).awaitInside();
            Scene.buttons(1, 1);
            // The second looper hears the motion after the first, inside the first one's loop.
            if (loopers.size() > 1) loopers.get(1).awaitInside();
            Scene.buttons(1, 0);
            for (Looper l : loopers) {
                assertTrue(l.left.await(Rig.PATIENCE_MS, TimeUnit.MILLISECONDS), "a loop was never left: " + after.calls());
            }
            Scene.flushEdt();
            String first = waiting.equals("device") ? "added 3" : event(MultiMouseEvent.MOUSE_MOVED, 0, 3, 4, 0, 0, 0);
            List<String> heard = new ArrayList<>(after.calls());
            // The rescan's own motion, after the mouse it announced.
            if (waiting.equals("device")) heard.remove(event(MultiMouseEvent.MOUSE_MOVED, 0, 1, 0, 0, 0, 0));
            assertEquals(List.of(first,
                    event(MultiMouseEvent.MOUSE_PRESSED, 1, 0, 0, 0, 0, 1),
                    event(MultiMouseEvent.MOUSE_RELEASED, 1, 0, 0, 0, 0, 1),
                    event(MultiMouseEvent.MOUSE_CLICKED, 1, 0, 0, 0, 1, 1)), heard);
        });
    }

    /** A listener that runs an event loop of its own at its first call, as a modal dialog does. */
    private static final class Looper {
        volatile java.awt.SecondaryLoop loop;
        final CountDownLatch inside = new CountDownLatch(1);
        final CountDownLatch left = new CountDownLatch(1);

        void enterOnce() {
            if (loop != null) return;
            loop = java.awt.Toolkit.getDefaultToolkit().getSystemEventQueue().createSecondaryLoop();
            inside.countDown();
            loop.enter();
            left.countDown();
        }

        void awaitInside() throws InterruptedException {
            assertTrue(inside.await(Rig.PATIENCE_MS, TimeUnit.MILLISECONDS), "the loop was not entered");
        }
    }

    // Simulated actions of mouse 0, and the adapter methods they call.
    @ParameterizedTest
    @ValueSource(strings = {
        "move 3 4 -> moved 3 4",
        "press -> pressed 0 0",
        "press, release -> pressed 0 0, released 0 0, clicked 0 0",
        "press, move 2 0 -> pressed 0 0, dragged 2 0",
        "press, move 2 0, release -> pressed 0 0, dragged 2 0, released 2 0",
        "move 0 0 5 -> wheel 0 0 -5",
    })
    void theAdapterCallsOneMethodPerKind(String row) {
        Child.run(row, () -> {
            String[] p = row.split(" -> ");
            Scene s = Scene.open(2);
            List<String> calls = new ArrayList<>();
            s.source.addMultiMouseListener(new MultiMouseAdapter() {
                @Override
                public void mousePressed(MultiMouseEvent e) {
                    calls.add("pressed " + e.getX() + " " + e.getY());
                }

                @Override
                public void mouseReleased(MultiMouseEvent e) {
                    calls.add("released " + e.getX() + " " + e.getY());
                }

                @Override
                public void mouseClicked(MultiMouseEvent e) {
                    calls.add("clicked " + e.getX() + " " + e.getY());
                }

                @Override
                public void mouseMoved(MultiMouseEvent e) {
                    calls.add("moved " + e.getX() + " " + e.getY());
                }

                @Override
                public void mouseDragged(MultiMouseEvent e) {
                    calls.add("dragged " + e.getX() + " " + e.getY());
                }

                @Override
                public void mouseWheelMoved(MultiMouseEvent e) {
                    calls.add("wheel " + e.getX() + " " + e.getY() + " " + e.getWheelDelta());
                }
            }, Delivery.PUMP_THREAD);
            int held = 0;
            for (String action : p[0].split(", ")) {
                String[] a = action.split(" ");
                switch (a[0]) {
                    case "press": held = 1; Scene.buttons(0, held); break;
                    case "release": held = 0; Scene.buttons(0, held); break;
                    case "move":
                        Scene.move(0, Integer.parseInt(a[1]), Integer.parseInt(a[2]), a.length > 3 ? Integer.parseInt(a[3]) : 0);
                        break;
                    default: throw new IllegalArgumentException(action);
                }
            }
            assertEquals(List.of(p[1].split(", ")), calls, row);
        });
    }

    @Test
    void edtListenersGetEveryEventInOrderOnTheEventDispatchThread() {
        Child.run(() -> {
            Scene s = Scene.open(3);
            Scene.Recorder onPump = new Scene.Recorder();
            Scene.Recorder onEdt = new Scene.Recorder();
            s.source.addMultiMouseListener(onPump, Delivery.PUMP_THREAD);
            s.source.addMultiMouseListener(onEdt, Delivery.EVENT_DISPATCH_THREAD);
            s.source.addMouseDeviceListener(onPump, Delivery.PUMP_THREAD);
            s.source.addMouseDeviceListener(onEdt, Delivery.EVENT_DISPATCH_THREAD);
            for (int i = 1; i <= 20; i++) Scene.move(i % 2, 1, i, 0);
            SimulatedMice.plugIn();
            Scene.rescan();
            Scene.flushEdt();
            assertEquals(22, onPump.calls().size(), onPump.calls().toString());
            assertEquals("added 3", onPump.calls().get(21));
            assertEquals(onPump.calls(), onEdt.calls());
            assertEquals(List.of(PUMP), onPump.threads());
            assertEquals(List.of("EDT"), onEdt.threads());
        });
    }

    @Test
    void aRemovedListenerIsNotCalledAgain() {
        Child.run(() -> {
            Scene s = Scene.open(2);
            Scene.Recorder kept = new Scene.Recorder();
            Scene.Recorder removed = new Scene.Recorder();
            Scene.Recorder removedOnEdt = new Scene.Recorder();
            s.source.addMultiMouseListener(null);
            s.source.addMultiMouseListener(removed);
            s.source.addMultiMouseListener(kept);
            s.source.addMultiMouseListener(removedOnEdt, Delivery.EVENT_DISPATCH_THREAD);
            Scene.move(0, 1, 0, 0);
            s.source.removeMultiMouseListener(removed);
            s.source.removeMultiMouseListener(removedOnEdt);
            s.source.removeMultiMouseListener(null);
            Scene.move(0, 1, 0, 0);
            Scene.flushEdt();
            assertEquals(List.of(event(1, 0, 1, 0, 0, 0, 0), event(1, 0, 2, 0, 0, 0, 0)), kept.calls());
            assertEquals(List.of(event(1, 0, 1, 0, 0, 0, 0)), removed.calls());
            assertEquals(List.of(event(1, 0, 1, 0, 0, 0, 0)), removedOnEdt.calls());
        });
    }

    // A listener that throws on every call, before one that records, on either thread: the
    // recorder gets everything, and each failure is reported once. The row's exception is a
    // RuntimeException, or a checked one, which a listener in Kotlin or Scala throws as freely.
    @ParameterizedTest
    @ValueSource(strings = {"PUMP_THREAD IllegalStateException", "EVENT_DISPATCH_THREAD IllegalStateException",
        "PUMP_THREAD IOException", "EVENT_DISPATCH_THREAD IOException"})
    void aFailingListenerStopsNeitherTheOthersNorTheEvents(String row) {
        String[] p = row.split(" ");
        Child.Result r = Child.run(row, () -> {
            Delivery delivery = Delivery.valueOf(p[0]);
            Scene s = Scene.open(3);
            Scene.Recorder recorder = new Scene.Recorder();
            s.source.addMultiMouseListener(e -> throwUnchecked(failure(p[1], "mouse listener failure " + e.getX())),
                    delivery);
            s.source.addMouseDeviceListener(new MouseDeviceListener() {
                @Override
                public void mouseAdded(int count) {
                    throwUnchecked(failure(p[1], "device listener failure " + count));
                }
            }, delivery);
            s.source.addMultiMouseListener(recorder, delivery);
            s.source.addMouseDeviceListener(recorder, delivery);
            Scene.move(0, 1, 0, 0);
            Scene.move(1, 5, 0, 0);
            SimulatedMice.plugIn();
            SimulatedMice.plugIn();
            Scene.rescan();
            Scene.move(0, 1, 0, 0);
            Scene.flushEdt();
            assertEquals(List.of(event(1, 0, 1, 0, 0, 0, 0), event(1, 0, 5, 0, 0, 0, 1), event(1, 0, 2, 0, 0, 0, 0),
                    "added 3", "added 4", event(1, 0, 3, 0, 0, 0, 0)), recorder.calls());
        });
        assertEquals(1, occurrences(r.stderr, p[1] + ": mouse listener failure"), r.toString());
        assertEquals(1, occurrences(r.stderr, p[1] + ": device listener failure"), r.toString());
    }

    private static Exception failure(String kind, String message) {
        switch (kind) {
            case "IllegalStateException": return new IllegalStateException(message);
            case "IOException": return new java.io.IOException(message);
            default: throw new IllegalArgumentException(kind);
        }
    }

    // Throws any exception where the compiler sees none, as the bytecode of other languages does.
    @SuppressWarnings("unchecked")
    private static <T extends Throwable> void throwUnchecked(Throwable t) throws T {
        throw (T) t;
    }

    // An Error stops the source, on either thread: the listeners before the failing one get the
    // event, those after it do not, no later event is delivered, the mice are released, and the
    // error is reported once, on the thread it was thrown on.
    @ParameterizedTest
    @ValueSource(strings = {"PUMP_THREAD tarnix pump", "EVENT_DISPATCH_THREAD AWT-EventQueue"})
    void anErrorInAListenerClosesTheSource(String row) {
        String[] p = row.split(" ", 2);
        Child.Result r = Child.run(row, () -> {
            Delivery delivery = Delivery.valueOf(p[0]);
            // The runtime's own report of an uncaught error, as it writes it, and a signal that it
            // was written: the event dispatch thread outlives its error, and the child ends when
            // this body returns, so the body waits for the report.
            CountDownLatch reported = new CountDownLatch(1);
            Thread.setDefaultUncaughtExceptionHandler((t, e) -> {
                System.err.print("Exception in thread \"" + t.getName() + "\" ");
                e.printStackTrace(System.err);
                System.err.flush();
                reported.countDown();
            });
            Scene s = Scene.open(2);
            Scene.Recorder before = new Scene.Recorder();
            Scene.Recorder after = new Scene.Recorder();
            Scene.Recorder devices = new Scene.Recorder();
            s.source.setClickSpan(321);
            s.source.addMultiMouseListener(before, delivery);
            s.source.addMultiMouseListener(e -> {
                throw new AssertionError("listener error at " + e.getX());
            }, delivery);
            s.source.addMultiMouseListener(after, delivery);
            s.source.addMouseDeviceListener(devices, delivery);
            Scene.move(0, 1, 0, 0);
            Scene.flushEdt();
            Scene.awaitPumpEnd();
            for (int i = 0; i < 2; i++) SimulatedMice.move(1, 1, 0, 0);
            SimulatedMice.plugIn();
            SimulatedMice.advanceClock(Scene.RESCAN_INTERVAL_MS + 1);
            SimulatedMice.move(1, 1, 0, 0);
            assertEquals(List.of(event(1, 0, 1, 0, 0, 0, 0)), before.calls());
            assertEquals(List.of(), after.calls());
            assertEquals(List.of(), devices.calls());
            // The close ran on the listener's thread, which may still be finishing the release
            // when the pump has gone: wait for it, as nothing here can wait for that close.
            for (int m = 0; m < 2; m++) {
                long end = System.nanoTime() + Rig.PATIENCE_MS * 1_000_000L;
                while (SimulatedMice.calls(m, "Release") == 0 && System.nanoTime() - end < 0) Thread.sleep(10);
                assertEquals(1, SimulatedMice.calls(m, "Release"), "mouse " + m);
            }
            assertEquals(321, s.source.getClickSpan(), "the span at close");
            assertTrue(reported.await(Rig.PATIENCE_MS, TimeUnit.MILLISECONDS), "the error's report");
        });
        assertEquals(1, occurrences(r.stderr, "AssertionError: listener error at"), r.toString());
        assertEquals(1, occurrences(r.stderr, "Exception in thread \"" + p[1]), r.toString());
        assertEquals(1, occurrences(r.stderr, "listener error at 1"), r.toString());
    }

    static int occurrences(String text, String part) {
        int n = 0;
        for (int i = text.indexOf(part); i >= 0; i = text.indexOf(part, i + 1)) n++;
        return n;
    }
}
