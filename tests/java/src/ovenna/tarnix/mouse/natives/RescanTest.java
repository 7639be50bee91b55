package ovenna.tarnix.mouse.natives;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.atomic.AtomicBoolean;

import org.junit.jupiter.api.Test;

import ovenna.tarnix.mouse.sim.SimulatedMice;
import ovenna.tarnix.mouse.testing.Child;
import ovenna.tarnix.mouse.testing.Rig;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static ovenna.tarnix.mouse.testing.Child.assertDiagnostics;
import static ovenna.tarnix.mouse.testing.Rig.event;

/** Mice plugged in or out, and focus regain. */
class RescanTest {
    private static final int MOVED = 1;
    private static final int E_FAIL = 0x80004005;
    private static final long INTERVAL = 5000;

    @Test
    void aMousePluggedInIsAnnouncedAtTheFirstPollMoreThanFiveSecondsOn() {
        Child.Result r = Child.run(() -> {
            Rig rig = Rig.running(2);
            SimulatedMice.move(1, 10, 10, 0);
            Rig.awaitIdle();
            SimulatedMice.plugIn();
            SimulatedMice.advanceClock(INTERVAL);
            SimulatedMice.move(1, 1, 0, 0);
            Rig.awaitIdle();
            assertEquals(List.of(event(MOVED, 0, 10, 10, 0, 0, 0), event(MOVED, 0, 11, 10, 0, 0, 0)),
                    rig.takeCalls(), "at five seconds exactly nothing yet");
            SimulatedMice.advanceClock(1);
            SimulatedMice.move(1, 1, 0, 0);
            Rig.awaitIdle();
            assertEquals(List.of(event(MOVED, 0, 12, 10, 0, 0, 0), "addDevice"), rig.takeCalls());
            SimulatedMice.move(1, 1, 0, 0);
            SimulatedMice.move(2, 0, 2, 0);
            Rig.awaitIdle();
            assertEquals(List.of(event(MOVED, 0, 1, 0, 0, 0, 0), event(MOVED, 0, 0, 2, 0, 0, 1)),
                    rig.takeCalls(), "every mouse starts again at (0, 0, 0)");
            assertEquals(List.of(), rig.offPumpCalls());
        });
        assertDiagnostics(r, hwnd(r), hwnd(r));
    }

    @Test
    void twoMiceUnpluggedAtOnceAreOneRebuildAndTwoRemovals() {
        Child.Result r = Child.run(() -> {
            Rig rig = Rig.running(4);
            SimulatedMice.unplug(2);
            SimulatedMice.unplug(3);
            SimulatedMice.advanceClock(INTERVAL + 1);
            SimulatedMice.move(1, 1, 0, 0);
            Rig.awaitIdle();
            assertEquals(List.of(event(MOVED, 0, 1, 0, 0, 0, 0), "removeDevice", "removeDevice"), rig.takeCalls());
            assertEquals(3, SimulatedMice.calls(-1, "EnumDevices"));
        });
        assertDiagnostics(r, hwnd(r));
    }

    @Test
    void allMiceUnpluggedRemoveEverySlotAndNoRescanFollows() {
        Child.Result r = Child.run(() -> {
            Rig rig = Rig.running(3);
            // Hold the pump in the callback of a press of mouse 1 while every mouse goes: the
            // poll it is in still ends with the rescan.
            Rig.Hold hold = rig.holdPumpInNextEvent();
            SimulatedMice.advanceClock(INTERVAL + 1);
            SimulatedMice.setButtons(1, 1);
            hold.awaitHeld();
            for (int m = 0; m < 3; m++) SimulatedMice.unplug(m);
            hold.release();
            Rig.awaitIdle();
            assertEquals(List.of(event(16, 1, 0, 0, 0, 0, 0), "removeDevice", "removeDevice", "removeDevice"),
                    rig.takeCalls());
            int enumerations = SimulatedMice.calls(-1, "EnumDevices");
            int fresh = SimulatedMice.plugIn();
            SimulatedMice.advanceClock(10 * INTERVAL);
            SimulatedMice.move(fresh, 1, 1, 0);
            Rig.awaitIdle();
            assertEquals(enumerations, SimulatedMice.calls(-1, "EnumDevices"));
            assertEquals(List.of(), rig.takeCalls());
        });
        assertDiagnostics(r);
    }

    @Test
    void aMouseThatAlwaysFailsSetupIsRebuiltEachTimeWithoutCallbackOrLeak() {
        Child.Result r = Child.run(() -> {
            Rig rig = Rig.running(2);
            int bad = SimulatedMice.plugIn();
            SimulatedMice.fail(bad, "Acquire", E_FAIL, -1);
            for (int i = 0; i < 10; i++) {
                SimulatedMice.advanceClock(INTERVAL + 1);
                SimulatedMice.move(1, 1, 0, 0);
                Rig.awaitIdle();
                // Rebuilt: the position starts again each time.
                assertEquals(List.of(event(MOVED, 0, 1, 0, 0, 0, 0)), rig.takeCalls());
            }
            assertEquals(10, SimulatedMice.calls(bad, "CreateDevice"));
            assertEquals(10, SimulatedMice.calls(bad, "Release"));
            assertEquals(11, SimulatedMice.calls(1, "CreateDevice"));
            assertEquals(10, SimulatedMice.calls(1, "Release"));
            assertEquals(SimulatedMice.calls(-1, "CreateEvent") - 2, SimulatedMice.calls(-1, "CloseHandle"));
        });
        List<String> lines = r.diagnostics();
        assertEquals(10, r.count("Could not acquire mouse"), r.toString());
        assertEquals(20, r.count(hwnd(r)), r.toString());
        assertEquals(30, lines.size(), r.toString());
    }

    @Test
    void gainedFocusBindsAndAcquiresEveryMouseSlot0Included() {
        Child.Result r = Child.run(() -> {
            Rig.plugIn(3);
            Rig rig = new Rig();
            rig.natives.gainedFocus();  // before init: nothing
            assertEquals(0, SimulatedMice.calls(0, "SetCooperativeLevel"));
            assertEquals(2, rig.init());
            // The focus goes away and comes back, as a real window's does.
            SimulatedMice.setForeground(false);
            SimulatedMice.setForeground(true);
            rig.natives.gainedFocus();
            for (int m = 0; m < 3; m++) {
                assertEquals(2, SimulatedMice.calls(m, "SetCooperativeLevel"), "mouse " + m);
                assertEquals(2, SimulatedMice.calls(m, "Acquire"), "mouse " + m);
            }
            SimulatedMice.setForeground(false);
            SimulatedMice.setForeground(true);
            SimulatedMice.fail(2, "SetCooperativeLevel", 0x80070057, 1);
            rig.natives.gainedFocus();
            assertEquals(3, SimulatedMice.calls(2, "Acquire"), "acquired whatever the binding gave");
        });
        assertDiagnostics(r, "Invalid parameter when setting cooperative level");
    }

    // Mice plugged and unplugged while others move, and gainedFocus and settings on other
    // threads: every callback on the pump thread, nothing used after release (the simulation
    // aborts the process on that), nothing leaked.
    @Test
    void hotPlugBesideFocusAndSettings() {
        Child.run(() -> {
            Rig rig = Rig.running(4);
            AtomicBoolean stop = new AtomicBoolean();
            List<Thread> others = new ArrayList<>();
            for (int t = 0; t < 2; t++) {
                Thread th = new Thread(() -> {
                    for (int i = 0; !stop.get(); i++) {
                        rig.natives.gainedFocus();
                        rig.natives.setMotionConstraint(-100, 100, -100, 100, 0, 0);
                        rig.natives.setLocation(i % 4, i % 7, 0, 0);
                        rig.natives.unsetMotionConstraint();
                        Thread.yield();
                    }
                });
                th.start();
                others.add(th);
            }
            List<Integer> plugged = new ArrayList<>(List.of(0, 1, 2, 3));
            for (int round = 0; round < 30; round++) {
                if (round % 3 == 0) {
                    plugged.add(SimulatedMice.plugIn());
                } else if (plugged.size() > 2) {
                    SimulatedMice.unplug(plugged.remove(1 + round % (plugged.size() - 1)));
                }
                SimulatedMice.advanceClock(INTERVAL + 1);
                for (int m : plugged) {
                    SimulatedMice.move(m, 1, -1, 0);
                    SimulatedMice.setButtons(m, round & 1);
                }
                Rig.awaitIdle();
            }
            stop.set(true);
            for (Thread th : others) th.join();
            rig.natives.terminate();
            rig.joinPump();
            assertEquals(List.of(), rig.offPumpCalls());
            int created = 0, released = 0;
            for (int m = 0; m < 20; m++) {
                created += SimulatedMice.calls(m, "CreateDevice");
                released += SimulatedMice.calls(m, "Release");
            }
            assertEquals(created, released, "every device object is released");
            assertEquals(SimulatedMice.calls(-1, "CreateEvent"), SimulatedMice.calls(-1, "CloseHandle"));
            assertFalse(rig.takeCalls().isEmpty());
        });
    }

    private static String hwnd(Child.Result r) {
        for (String line : r.diagnostics()) {
            if (line.startsWith("hwnd is ")) return line;
        }
        return "hwnd is <none>";
    }
}
