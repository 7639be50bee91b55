package ovenna.tarnix.mouse.natives;

import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.atomic.AtomicInteger;

import org.junit.jupiter.api.Test;

import ovenna.tarnix.mouse.Delivery;
import ovenna.tarnix.mouse.MultiMouseEvent;
import ovenna.tarnix.mouse.sim.SimulatedMice;
import ovenna.tarnix.mouse.testing.Child;
import ovenna.tarnix.mouse.testing.Rig;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static ovenna.tarnix.mouse.testing.Child.assertDiagnostics;
import static ovenna.tarnix.mouse.testing.Rig.event;

/** getEvents: from the simulated mice to the Java callbacks. */
class PumpTest {
    private static final int MOVED = 1, DRAGGED = 2, CLICKED = 4, RELEASED = 8, PRESSED = 16;
    private static final int E_FAIL = 0x80004005;
    private static final int DIERR_INPUTLOST = 0x8007001E;
    private static final int DIERR_NOTACQUIRED = 0x8007000C;

    // The second visible mouse, in slot 2, presses its primary button.
    @Test
    void deliversTheRoadOfOneEvent() {
        Child.Result r = Child.run(() -> {
            Rig rig = Rig.running(3);
            SimulatedMice.setButtons(2, 1);
            Rig.awaitIdle();
            SimulatedMice.setButtons(2, 0);
            Rig.awaitIdle();
            assertEquals(List.of(event(PRESSED, 1, 0, 0, 0, 0, 1), event(RELEASED, 1, 0, 0, 0, 0, 1),
                    event(CLICKED, 1, 0, 0, 0, 1, 1)), rig.takeCalls());
            assertEquals(List.of(), rig.offPumpCalls());
        });
        assertDiagnostics(r);
    }

    @Test
    void everyWakeReadsBothVisibleMiceSlot1First() {
        Child.run(() -> {
            Rig rig = Rig.running(3);
            // Hold the pump in the callback of slot 1's press while both mice move: the wake under
            // way takes in both, slot 1 (its second read) before slot 2.
            Rig.Hold hold = rig.holdPumpInNextEvent();
            SimulatedMice.setButtons(1, 1);
            hold.awaitHeld();
            SimulatedMice.move(2, 7, 0, 0);
            SimulatedMice.move(1, 0, 5, 0);
            hold.release();
            Rig.awaitIdle();
            assertEquals(List.of(event(PRESSED, 1, 0, 0, 0, 0, 0), event(DRAGGED, 1, 0, 5, 0, 0, 0),
                    event(MOVED, 0, 7, 0, 0, 0, 1)), rig.takeCalls());
            assertEquals(SimulatedMice.calls(1, "GetDeviceState"), SimulatedMice.calls(2, "GetDeviceState"));
        });
    }

    @Test
    void withOneMouseNothingIsEverRead() {
        Child.Result r = Child.run(() -> {
            Rig rig = Rig.running(1);
            for (int i = 0; i < 3; i++) {
                SimulatedMice.advanceClock(6000);
                SimulatedMice.move(0, 3, 3, 0);
                Rig.awaitIdle();
            }
            assertEquals(0, SimulatedMice.calls(0, "GetDeviceState"));
            assertEquals(1, SimulatedMice.calls(-1, "EnumDevices"));
            assertEquals(List.of(), rig.takeCalls());
        });
        assertDiagnostics(r);
    }

    @Test
    void lostAcquisitionIsRegainedAndReadInTheSamePoll() {
        Child.Result r = Child.run(() -> {
            Rig rig = Rig.running(2);
            int x = 0;
            for (int hr : new int[] {DIERR_INPUTLOST, DIERR_NOTACQUIRED}) {
                SimulatedMice.fail(1, "GetDeviceState", hr, 1);
                int acquires = SimulatedMice.calls(1, "Acquire");
                SimulatedMice.move(1, 2, 0, 0);
                Rig.awaitIdle();
                x += 2;
                assertEquals(acquires + 1, SimulatedMice.calls(1, "Acquire"));
                assertEquals(List.of(event(MOVED, 0, x, 0, 0, 0, 0)), rig.takeCalls());
            }
            // Re-acquisition fails: nothing now, silently; the next wake reads the motion kept.
            SimulatedMice.fail(1, "GetDeviceState", DIERR_INPUTLOST, 1);
            SimulatedMice.fail(1, "Acquire", E_FAIL, 1);
            SimulatedMice.move(1, 3, 0, 0);
            Rig.awaitIdle();
            assertEquals(List.of(), rig.takeCalls());
            SimulatedMice.move(1, 1, 0, 0);
            Rig.awaitIdle();
            assertEquals(List.of(event(MOVED, 0, x + 4, 0, 0, 0, 0)), rig.takeCalls());
        });
        assertDiagnostics(r);
    }

    @Test
    void failedReadsSayWhatHappenedAndTheOtherMouseIsStillRead() {
        Child.Result r = Child.run(() -> {
            Rig rig = Rig.running(3);
            int[] failures = {0x80070057, 0x80070015, 0x8000000A, E_FAIL};
            for (int i = 0; i < failures.length; i++) {
                SimulatedMice.fail(1, "GetDeviceState", failures[i], 1);
                SimulatedMice.move(2, 1, 0, 0);
                Rig.awaitIdle();
                assertEquals(List.of(event(MOVED, 0, i + 1, 0, 0, 0, 1)), rig.takeCalls());
            }
        });
        assertDiagnostics(r, "Invalid Parameter", "Not initialized", "Pending");
    }

    @Test
    void beforeInitGetEventsReturnsAtOnce() {
        Child.Result r = Child.run(() -> {
            Rig.plugIn(2);
            Rig rig = new Rig();
            rig.natives.getEvents();
            assertEquals(1, rig.init());
        });
        assertDiagnostics(r);
    }

    @Test
    void aSecondGetEventsLeavesTheFirstInCharge() {
        Child.Result r = Child.run(() -> {
            Rig rig = Rig.running(2);
            rig.natives.getEvents();
            SimulatedMice.move(1, 1, 0, 0);
            Rig.awaitIdle();
            assertEquals(List.of(event(MOVED, 0, 1, 0, 0, 0, 0)), rig.takeCalls());
            assertEquals(List.of(), rig.offPumpCalls());
        });
        assertDiagnostics(r, "getEvents is running already on another thread");
    }

    @Test
    void terminateWhileThePumpWaits() {
        Child.run(() -> {
            Rig rig = Rig.running(3);
            rig.natives.terminate();
            rig.joinPump();
            LifecycleTest.assertReleasedOnce(3);
        });
    }

    @Test
    void terminateWhileThePumpPolls() {
        Child.run(() -> {
            Rig.plugIn(6);
            Rig rig = new Rig();
            assertEquals(5, rig.init());
            CountDownLatch delivering = new CountDownLatch(1);
            rig.natives.source.addMultiMouseListener(e -> delivering.countDown(), Delivery.PUMP_THREAD);
            rig.startPump();
            Thread mover = new Thread(() -> {
                for (int i = 0; i < 20000 && rig.pump().isAlive(); i++) SimulatedMice.move(1 + i % 5, 1, 0, 0);
            });
            mover.start();
            delivering.await();
            rig.natives.terminate();
            rig.joinPump();
            mover.join();
            LifecycleTest.assertReleasedOnce(6);
        });
    }

    // terminate from inside a callback: the rest of that sample is not delivered, getEvents
    // returns, and the pump, leaving last, releases.
    @Test
    void terminateFromInsideGenerateMouseEvent() {
        Child.run(() -> {
            Rig.plugIn(3);
            Rig rig = new Rig();
            assertEquals(2, rig.init());
            AtomicInteger delivered = new AtomicInteger();
            rig.natives.source.addMultiMouseListener(e -> {
                delivered.incrementAndGet();
                rig.natives.terminate();
            }, Delivery.PUMP_THREAD);
            rig.startPump();
            SimulatedMice.setButtons(1, 7);
            rig.joinPump();
            assertEquals(1, delivered.get());
            LifecycleTest.assertReleasedOnce(3);
        });
    }

    // A listener that throws out of every callback (a checked exception, which the host class lets
    // through): the native side clears each one, describes the first on standard error, and
    // events keep coming.
    @Test
    void aCallbackThatThrowsEveryTimeDoesNotStopTheEvents() {
        Child.Result r = Child.run(() -> {
            Rig.plugIn(2);
            Rig rig = new Rig();
            assertEquals(1, rig.init());
            rig.natives.source.addMultiMouseListener(e -> {
                throw PumpTest.<RuntimeException>sneaky(
                        new java.io.IOException("listener fails on " + MultiMouseEvent.kindName(e.getKind())));
            }, Delivery.PUMP_THREAD);
            rig.startPump();
            for (int i = 0; i < 20; i++) {
                SimulatedMice.move(1, 1, 0, 0);
                Rig.awaitIdle();
            }
            List<String> calls = rig.takeCalls();
            assertEquals(20, calls.size(), calls.toString());
            assertEquals(event(MOVED, 0, 20, 0, 0, 0, 0), calls.get(19));
        });
        assertDiagnostics(r);
        assertEquals(1, r.stderr.split("listener fails on", -1).length - 1, r.stderr);
        assertTrue(r.stderr.contains("IOException"), r.stderr);
    }

    @SuppressWarnings("unchecked")
    private static <T extends Throwable> T sneaky(Throwable t) throws T {
        throw (T) t;
    }
}
