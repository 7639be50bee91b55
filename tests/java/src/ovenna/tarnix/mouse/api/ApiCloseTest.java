package ovenna.tarnix.mouse.api;

import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

import ovenna.tarnix.mouse.Delivery;
import ovenna.tarnix.mouse.MotionConstraint;
import ovenna.tarnix.mouse.sim.SimulatedMice;
import ovenna.tarnix.mouse.testing.Child;
import ovenna.tarnix.mouse.testing.Rig;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static ovenna.tarnix.mouse.testing.Rig.event;

/** close(): the pump ends, every mouse is released once, and nothing is delivered afterwards. */
class ApiCloseTest {
    private static final int MICE = 3;

    // Where close is called from.
    @ParameterizedTest
    @ValueSource(strings = {"caller", "caller twice", "pump listener", "event dispatch thread"})
    void closeEndsThePumpAndReleasesEveryMouseOnce(String from) {
        Child.run(from, () -> {
            Scene s = Scene.open(MICE);
            Scene.Recorder recorder = new Scene.Recorder();
            s.source.setClickSpan(321);
            s.source.addMultiMouseListener(recorder);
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
                    s.source.addMultiMouseListener(e -> s.source.close());
                    Scene.move(0, 1, 0, 0);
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
            assertEquals(321, s.source.getClickSpan());
            s.source.close();

            SimulatedMice.move(1, 1, 1, 0);
            assertTrue(SimulatedMice.awaitIdle(Rig.PATIENCE_MS));
            assertEquals(delivered, recorder.calls());
            for (int m = 0; m < MICE; m++) {
                assertEquals(1, SimulatedMice.calls(m, "Release"), "mouse " + m);
            }
        });
    }

    // Events that wait for a busy event dispatch thread are dropped when the source is closed.
    @Test
    void eventsQueuedForTheEventDispatchThreadAreDroppedOnClose() {
        Child.run(() -> {
            Scene s = Scene.open(2);
            Scene.Recorder onPump = new Scene.Recorder();
            Scene.Recorder onEdt = new Scene.Recorder();
            s.source.addMultiMouseListener(onPump);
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
