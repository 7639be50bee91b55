package ovenna.tarnix.mouse.api;

import java.awt.EventQueue;
import java.awt.event.HierarchyEvent;
import java.lang.reflect.InvocationTargetException;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

import ovenna.tarnix.mouse.Delivery;
import ovenna.tarnix.mouse.MotionConstraint;
import ovenna.tarnix.mouse.sim.SimulatedMice;
import ovenna.tarnix.mouse.testing.Child;
import ovenna.tarnix.mouse.testing.Rig;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static ovenna.tarnix.mouse.testing.Rig.event;

/** close(): the pump ends, every mouse is released once, and nothing is delivered afterwards. */
class ApiCloseTest {
    private static final int MICE = 3;

    // Where close is called from.
    @ParameterizedTest
    @ValueSource(strings = {"caller", "caller twice", "pump listener", "event dispatch thread listener",
        "event dispatch thread"})
    void closeEndsThePumpAndReleasesEveryMouseOnce(String from) {
        Child.run(from, () -> {
            Scene s = Scene.open(MICE);
            Scene.Recorder recorder = new Scene.Recorder();
            s.source.setClickSpan(321);
            s.source.addMultiMouseListener(recorder);
            // Registered after the one that closes: the rest of the event is not delivered.
            Scene.Recorder afterCloser = new Scene.Recorder();
            assertTrue(Scene.pumpAlive());
            switch (from) {
                case "caller":
                    s.source.close();
                    break;
                case "caller twice":
                    s.source.close();
                    s.source.close();
                    break;
                case "pump listener":
                    s.source.addMultiMouseListener(e -> s.source.close(), Delivery.PUMP_THREAD);
                    s.source.addMultiMouseListener(afterCloser, Delivery.PUMP_THREAD);
                    Scene.move(0, 1, 0, 0);
                    break;
                case "event dispatch thread listener":
                    s.source.addMultiMouseListener(e -> s.source.close());
                    s.source.addMultiMouseListener(afterCloser);
                    Scene.move(0, 1, 0, 0);
                    Scene.flushEdt();
                    break;
                case "event dispatch thread":
                    Rig.onEdt(s.source::close);
                    break;
                default:
                    throw new IllegalArgumentException(from);
            }
            Scene.awaitPumpEnd();
            for (int m = 0; m < MICE; m++) {
                assertEquals(1, SimulatedMice.calls(m, "Release"), "mouse " + m);
            }
            List<String> delivered = recorder.calls();

            // Settings after close do nothing and throw nothing.
            s.source.setMouseLocation(0, 5, 5, 5);
            s.source.setMotionConstraint(new MotionConstraint(0, 1, 0, 1, 0, 1));
            s.source.setMotionConstraint(0, new MotionConstraint(0, 1, 0, 1, 0, 1));
            s.source.clearMotionConstraint();
            s.source.clearMotionConstraint(0);
            s.source.setClickSpan(99);
            s.source.setClickSpan(-1);
            assertEquals(321, s.source.getClickSpan());
            s.source.setMouseLocation(99, 5, 5, 5);
            s.source.close();
            // A closed source has no mice, and takes no listener: none would ever be called.
            assertEquals(0, s.source.getMouseCount());
            assertThrows(IllegalStateException.class, () -> s.source.addMultiMouseListener(new Scene.Recorder()));
            assertThrows(IllegalStateException.class,
                    () -> s.source.addMultiMouseListener(new Scene.Recorder(), Delivery.PUMP_THREAD));
            assertThrows(IllegalStateException.class, () -> s.source.addMouseDeviceListener(new Scene.Recorder()));
            assertThrows(IllegalStateException.class,
                    () -> s.source.addMouseDeviceListener(new Scene.Recorder(), Delivery.PUMP_THREAD));
            s.source.removeMultiMouseListener(recorder);

            SimulatedMice.move(1, 1, 1, 0);
            assertTrue(SimulatedMice.awaitIdle(Rig.PATIENCE_MS));
            assertEquals(delivered, recorder.calls());
            assertEquals(List.of(), afterCloser.calls());
            for (int m = 0; m < MICE; m++) {
                assertEquals(1, SimulatedMice.calls(m, "Release"), "mouse " + m);
            }
        });
    }

    // close on the event dispatch thread while a pump listener waits for that thread: close keeps
    // it dispatching, so the listener's task runs while close waits, and close returns once the
    // pump has ended.
    @Test
    void closeOnTheEventDispatchThreadWhileAPumpListenerWaitsForIt() {
        Child.run(() -> {
            Scene s = Scene.open(2);
            CountDownLatch entered = new CountDownLatch(1);
            AtomicBoolean closing = new AtomicBoolean();
            AtomicBoolean ranWhileClosing = new AtomicBoolean();
            s.source.addMultiMouseListener(e -> {
                entered.countDown();
                try {
                    EventQueue.invokeAndWait(() -> ranWhileClosing.set(closing.get()));
                } catch (InterruptedException | InvocationTargetException ex) {
                    throw new AssertionError(ex);
                }
            }, Delivery.PUMP_THREAD);
            CountDownLatch closed = new CountDownLatch(1);
            EventQueue.invokeLater(() -> {
                try {
                    if (!entered.await(Rig.PATIENCE_MS, TimeUnit.MILLISECONDS)) return;
                } catch (InterruptedException ex) {
                    return;
                }
                closing.set(true);
                s.source.close();
                closed.countDown();
            });
            SimulatedMice.move(1, 1, 0, 0);
            assertTrue(closed.await(Rig.PATIENCE_MS, TimeUnit.MILLISECONDS), "close did not return");
            assertTrue(ranWhileClosing.get(), "the listener's task waited for close");
            // close waits for the pump a while only; that it ends is what counts, not when.
            Scene.awaitPumpEnd();
        });
    }

    // dispose() runs the window's hierarchy listeners with AWT's tree lock held, the disposal watch
    // among them: a pump-thread listener that takes that lock meanwhile (a layout, a
    // getLocationOnScreen) must not keep dispose from returning. It finishes once dispose has, the
    // source is closed by then, and every mouse is released once the pump has gone. Another window
    // stays, as in a program that closes one of its windows (with none left, AWT's own shutdown
    // would end the wait).
    @Test
    void disposingTheWindowWhileAPumpListenerWaitsForTheTreeLock() {
        Child.run(() -> {
            Scene s = Scene.open(2);
            Rig.onEdt(() -> new javax.swing.JFrame("another window").pack());
            CountDownLatch entered = new CountDownLatch(1);
            CountDownLatch disposing = new CountDownLatch(1);
            AtomicBoolean tookTheLock = new AtomicBoolean();
            // The canvas hears its disposal before the frame does, with the tree lock already held.
            Rig.onEdt(() -> s.component.addHierarchyListener(e -> {
                if ((e.getChangeFlags() & HierarchyEvent.DISPLAYABILITY_CHANGED) != 0 && !s.component.isDisplayable()) {
                    disposing.countDown();
                }
            }));
            s.source.addMultiMouseListener(e -> {
                if (entered.getCount() == 0) return;
                entered.countDown();
                try {
                    if (!disposing.await(Rig.PATIENCE_MS, TimeUnit.MILLISECONDS)) return;
                } catch (InterruptedException ex) {
                    throw new AssertionError(ex);
                }
                synchronized (s.component.getTreeLock()) {
                    tookTheLock.set(true);
                }
            }, Delivery.PUMP_THREAD);
            SimulatedMice.move(1, 1, 0, 0);
            assertTrue(entered.await(Rig.PATIENCE_MS, TimeUnit.MILLISECONDS));
            CountDownLatch disposed = new CountDownLatch(1);
            EventQueue.invokeLater(() -> {
                s.frame.dispose();
                disposed.countDown();
            });
            assertTrue(disposed.await(Rig.PATIENCE_MS, TimeUnit.MILLISECONDS), "dispose did not return");
            assertEquals(0, s.source.getMouseCount(), "the source of the disposed window");
            Scene.awaitPumpEnd();
            assertTrue(tookTheLock.get(), "the listener did not get the tree lock");
            for (int m = 0; m < 2; m++) {
                assertEquals(1, SimulatedMice.calls(m, "Release"), "mouse " + m);
            }
        });
    }

    // A program that quits from a listener (System.exit on a click) and closes the source in a
    // shutdown hook: the listener waits in exit for the hooks, so the hook's close must not wait
    // for it, or the program never ends.
    @ParameterizedTest
    @ValueSource(strings = {"PUMP_THREAD", "EVENT_DISPATCH_THREAD"})
    void closeInAShutdownHookWhileAListenerCallsExit(String deliveryName) {
        Child.Result r = Child.run(deliveryName, () -> {
            Scene s = Scene.open(2);
            Runtime.getRuntime().addShutdownHook(new Thread(() -> {
                s.source.close();
                System.out.println("closed in the hook");
                System.out.flush();
            }));
            s.source.addMultiMouseListener(e -> System.exit(0), Delivery.valueOf(deliveryName));
            SimulatedMice.move(1, 1, 0, 0);
            // Nothing counts it down: exit ends the program first, or the wait fails.
            new CountDownLatch(1).await(Rig.PATIENCE_MS, TimeUnit.MILLISECONDS);
            throw new AssertionError("System.exit did not end the program");
        });
        assertTrue(r.lines().contains("closed in the hook"), r.toString());
    }

    // close on another thread while a listener runs, on either thread: it returns only after the
    // listener has.
    @ParameterizedTest
    @ValueSource(strings = {"PUMP_THREAD", "EVENT_DISPATCH_THREAD"})
    void closeWaitsForAListenerThatRuns(String deliveryName) {
        Child.run(deliveryName, () -> {
            Scene s = Scene.open(2);
            CountDownLatch entered = new CountDownLatch(1);
            CountDownLatch release = new CountDownLatch(1);
            AtomicBoolean finished = new AtomicBoolean();
            s.source.addMultiMouseListener(e -> {
                if (entered.getCount() == 0) return;
                entered.countDown();
                try {
                    release.await();
                } catch (InterruptedException ex) {
                    throw new AssertionError(ex);
                }
                finished.set(true);
            }, Delivery.valueOf(deliveryName));
            SimulatedMice.move(1, 1, 0, 0);
            assertTrue(entered.await(Rig.PATIENCE_MS, TimeUnit.MILLISECONDS));
            AtomicBoolean finishedWhenClosed = new AtomicBoolean();
            Thread closer = new Thread(() -> {
                s.source.close();
                finishedWhenClosed.set(finished.get());
            });
            closer.start();
            // Inside close, waiting with no time-out, for the listener.
            for (int i = 0; closer.getState() != Thread.State.WAITING; i++) {
                assertTrue(i < Rig.PATIENCE_MS && closer.isAlive(), "close is not waiting: " + closer.getState());
                Thread.sleep(1);
            }
            release.countDown();
            closer.join(Rig.PATIENCE_MS);
            assertFalse(closer.isAlive(), "close did not return");
            assertTrue(finishedWhenClosed.get(), "close returned while the listener ran");
        });
    }

    // Events that wait for a busy event dispatch thread are dropped when the source is closed.
    @Test
    void eventsQueuedForTheEventDispatchThreadAreDroppedOnClose() {
        Child.run(() -> {
            Scene s = Scene.open(2);
            Scene.Recorder onPump = new Scene.Recorder();
            Scene.Recorder onEdt = new Scene.Recorder();
            s.source.addMultiMouseListener(onPump, Delivery.PUMP_THREAD);
            s.source.addMultiMouseListener(onEdt, Delivery.EVENT_DISPATCH_THREAD);
            CountDownLatch busy = new CountDownLatch(1);
            CountDownLatch release = new CountDownLatch(1);
            java.awt.EventQueue.invokeLater(() -> {
                busy.countDown();
                try {
                    release.await(30, TimeUnit.SECONDS);
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                }
            });
            assertTrue(busy.await(30, TimeUnit.SECONDS));
            Scene.move(0, 1, 0, 0);
            Scene.move(0, 1, 0, 0);
            s.source.close();
            release.countDown();
            Scene.flushEdt();
            assertEquals(List.of(event(1, 0, 1, 0, 0, 0, 0), event(1, 0, 2, 0, 0, 0, 0)), onPump.calls());
            assertEquals(List.of(), onEdt.calls());
            Scene.awaitPumpEnd();
        });
    }
}
