package ovenna.tarnix.mouse.api;

import java.util.ArrayList;
import java.util.List;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

import ovenna.tarnix.mouse.Delivery;
import ovenna.tarnix.mouse.MotionConstraint;
import ovenna.tarnix.mouse.MouseDevice;
import ovenna.tarnix.mouse.MouseDeviceListener;
import ovenna.tarnix.mouse.MultiMouseEvent;
import ovenna.tarnix.mouse.sim.SimulatedMice;
import ovenna.tarnix.mouse.testing.Child;
import ovenna.tarnix.mouse.testing.Rig;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertTrue;

/**
 * Mice plugged in or out while others are used: each mouse stays itself (its MouseDevice, position,
 * box and held buttons), the listeners name the mouse that came or went, and nothing is lost while
 * the window is behind another.
 */
class ApiHotPlugTest {
    /** Records device changes with the count that getMouseCount answers during each. */
    static final class Devices implements MouseDeviceListener {
        final List<String> calls = new ArrayList<>();
        final List<MouseDevice> added = new ArrayList<>();
        final List<MouseDevice> removed = new ArrayList<>();
        private final Scene scene;

        Devices(Scene scene) {
            this.scene = scene;
        }

        @Override
        public synchronized void mouseAdded(MouseDevice device) {
            added.add(device);
            calls.add("added " + device.getName() + " at " + device.getIndex() + ", count " + scene.source.getMouseCount());
        }

        @Override
        public synchronized void mouseRemoved(MouseDevice device) {
            removed.add(device);
            calls.add("removed " + device.getName() + " at " + device.getIndex() + ", count " + scene.source.getMouseCount());
        }

        synchronized List<String> take() {
            List<String> out = new ArrayList<>(calls);
            calls.clear();
            return out;
        }
    }

    /** The events of every mouse, with the device each names. */
    static final class Events {
        final List<String> calls = new ArrayList<>();

        synchronized void on(MultiMouseEvent e) {
            MouseDevice d = e.getDevice();
            calls.add(Rig.event(e.getKind(), e.getButtons(), e.getX(), e.getY(), e.getZ(), e.getClickCount(), e.getMouse())
                    + " " + (d == null ? "no device" : d.getName()));
        }

        synchronized List<String> take() {
            List<String> out = new ArrayList<>(calls);
            calls.clear();
            return out;
        }
    }

    // One mouse unplugged, another plugged in: the one that stays keeps its MouseDevice, its
    // position, its own box and the button it holds, though its index changes; the new one starts
    // at (0, 0, 0) inside the box for all mice; the listeners name both.
    @ParameterizedTest
    @ValueSource(strings = {"PUMP_THREAD", "EVENT_DISPATCH_THREAD"})
    void aMouseThatStaysIsTheSameMouseThroughHotPlug(String deliveryName) {
        Child.Result r = Child.run(deliveryName, () -> {
            Delivery delivery = Delivery.valueOf(deliveryName);
            Scene s = Scene.open(4);  // simulated mice 1, 2, 3 are mice 0, 1, 2
            Devices devices = new Devices(s);
            Events events = new Events();
            s.source.addMouseDeviceListener(devices, delivery);
            s.source.addMultiMouseListener(events::on, delivery);
            List<MouseDevice> before = s.source.getMice();
            assertEquals(3, before.size());
            MouseDevice survivor = before.get(2);
            assertEquals("Simulated mouse 3", survivor.getName());
            s.source.setMotionConstraint(MotionConstraint.area(100, 100));
            s.source.setMotionConstraint(2, MotionConstraint.area(10, 10));
            Scene.move(2, 4, 5, 0);
            Scene.buttons(2, 1);
            events.take();

            SimulatedMice.unplug(2);
            int added = SimulatedMice.plugIn();
            Scene.rescan();
            Scene.flushEdt();
            assertEquals(List.of("removed Simulated mouse 2 at -1, count 2",
                    "added Simulated mouse " + added + " at 2, count 3"), devices.take());
            assertEquals(List.of(before.get(1)), devices.removed);
            assertEquals(List.of(survivor, before.get(0), devices.added.get(0)), reorder(s.source.getMice(), survivor));
            assertEquals(1, survivor.getIndex(), "the survivor moved up");
            assertTrue(survivor.isAttached());
            assertEquals(-1, before.get(1).getIndex());

            SimulatedMice.move(3, 50, 50, 0);
            Rig.awaitIdle();
            SimulatedMice.setButtons(3, 0);
            Rig.awaitIdle();
            SimulatedMice.move(added, 500, 500, 0);
            Rig.awaitIdle();
            Scene.flushEdt();
            List<String> seen = events.take();
            assertEquals(List.of(
                    "2 1 9 9 0 0 1 Simulated mouse 3",  // still held, in its own box: a drag, no press
                    "8 1 9 9 0 0 1 Simulated mouse 3",
                    "1 0 99 99 0 0 2 Simulated mouse " + added), seen.subList(seen.size() - 3, seen.size()));
        });
        assertOnlyRebuilds(r);
    }

    // Seats stay while indices move: beta keeps seat 1 when alpha goes and its index falls to 0,
    // a mouse plugged in takes alpha's free seat 0, events carry their mouse's seat, and a seat
    // assigned by id moves the mouse there at once, the holder taking the seat it left.
    @Test
    void seatsStayWithTheirMiceWhileIndicesMove() {
        Child.Result r = Child.run(() -> {
            Scene s = Scene.open(4);  // alpha, beta, gamma: simulated mice 1, 2, 3
            List<MouseDevice> mice = s.source.getMice();
            MouseDevice beta = mice.get(1);
            MouseDevice gamma = mice.get(2);
            assertEquals(List.of(0, 1, 2), seats(mice));
            List<String> events = new ArrayList<>();
            s.source.addMultiMouseListener(e -> events.add(e.getMouse() + "@" + e.getSeat()), Delivery.PUMP_THREAD);

            SimulatedMice.unplug(1);
            rescanBy(2);
            assertEquals(List.of(beta, gamma), s.source.getMice());
            assertEquals(List.of(1, 2), seats(s.source.getMice()), "after alpha went");
            int delta = SimulatedMice.plugIn();
            rescanBy(2);
            MouseDevice deltaDevice = s.source.getMice().get(2);
            assertEquals("Simulated mouse " + delta, deltaDevice.getName());
            assertEquals(List.of(1, 2, 0), seats(s.source.getMice()), "after delta came");
            events.clear();
            SimulatedMice.move(2, 0, 1, 0);
            Rig.awaitIdle();
            SimulatedMice.move(delta, 0, 1, 0);
            Rig.awaitIdle();
            assertEquals(List.of("0@1", "2@0"), events, "the events of beta and delta");

            s.source.assignSeat(gamma.getId(), 0);
            assertEquals(List.of(1, 0, 2), seats(s.source.getMice()), "after gamma was given seat 0");
            assertSame(gamma, s.source.getMouseAtSeat(0));
            assertSame(deltaDevice, s.source.getMouseAtSeat(2));
        });
        assertOnlyRebuilds(r);
    }

    private static List<Integer> seats(List<MouseDevice> mice) {
        List<Integer> out = new ArrayList<>();
        for (MouseDevice d : mice) out.add(d.getSeat());
        return out;
    }

    // The rescan that is due at the next poll, started by a motion of a simulated mouse.
    private static void rescanBy(int simulated) {
        SimulatedMice.advanceClock(Scene.RESCAN_INTERVAL_MS + 1);
        SimulatedMice.move(simulated, 1, 0, 0);
        Rig.awaitIdle();
    }

    // A rebuild says the window it binds, once per mouse it sets up; nothing else may be said.
    private static void assertOnlyRebuilds(Child.Result r) {
        for (String line : r.diagnostics()) assertTrue(line.startsWith("hwnd is "), r.toString());
    }

    private static List<MouseDevice> reorder(List<MouseDevice> mice, MouseDevice first) {
        List<MouseDevice> out = new ArrayList<>();
        out.add(first);
        for (MouseDevice d : mice) if (d != first) out.add(d);
        return out;
    }

    // Unplugged and plugged in while the window is behind another: the count is right once the
    // rescan has run, and after the window is back every mouse that is attached delivers.
    @ParameterizedTest
    @ValueSource(strings = {"unplug", "plug"})
    void hotPlugBehindAnotherWindowLosesNoMouse(String change) {
        Child.Result r = Child.run(change, () -> {
            Scene s = Scene.open(4);
            Devices devices = new Devices(s);
            s.source.addMouseDeviceListener(devices, Delivery.PUMP_THREAD);
            List<Integer> movers = new ArrayList<>(List.of(1, 2, 3));
            if (change.equals("unplug")) {
                SimulatedMice.unplug(2);
                movers.remove(Integer.valueOf(2));
            } else {
                movers.add(SimulatedMice.plugIn());
            }
            SimulatedMice.advanceClock(Scene.RESCAN_INTERVAL_MS + 1);
            // The focus loss wakes the pump, whose poll runs the due rescan behind the other window.
            TestWindows.focus(s.frame, false);
            Rig.awaitIdle();
            assertEquals(movers.size(), s.source.getMouseCount());
            assertEquals(1, devices.take().size());
            TestWindows.focus(s.frame, true);
            Events events = new Events();
            s.source.addMultiMouseListener(events::on, Delivery.PUMP_THREAD);
            for (int m : movers) {
                SimulatedMice.move(m, 0, 1, 0);
                Rig.awaitIdle();
            }
            List<String> seen = events.take();
            assertEquals(movers.size(), seen.size(), seen.toString());
            for (int i = 0; i < movers.size(); i++) {
                assertTrue(seen.get(i).endsWith(" " + i + " Simulated mouse " + movers.get(i)), seen.toString());
            }
        });
        assertOnlyRebuilds(r);
    }

    // Mice set up when the window first gains the focus after open are announced one by one, and
    // during each announcement the count is the count of that step.
    @ParameterizedTest
    @ValueSource(strings = {"PUMP_THREAD", "EVENT_DISPATCH_THREAD"})
    void theCountGrowsWithEachFirstAnnouncement(String deliveryName) {
        Child.Result r = Child.run(deliveryName, () -> {
            Scene s = Scene.open(4, Scene.Target.CANVAS, false);
            Devices devices = new Devices(s);
            s.source.addMouseDeviceListener(devices, Delivery.valueOf(deliveryName));
            assertEquals(0, s.source.getMouseCount());
            TestWindows.focus(s.frame, true);
            Scene.awaitMouseCount(s, 3);
            Scene.flushEdt();
            assertEquals(List.of("added Simulated mouse 1 at 0, count 1", "added Simulated mouse 2 at 1, count 2",
                    "added Simulated mouse 3 at 2, count 3"), devices.take());
            assertEquals(devices.added, s.source.getMice());
        });
        assertOnlyRebuilds(r);
    }

    // Identity as the natives give it: ids stable across a rebuild and distinct between mice.
    @Test
    void idsAreStableAndDistinct() {
        Child.Result r = Child.run(() -> {
            Scene s = Scene.open(3);
            List<MouseDevice> mice = s.source.getMice();
            assertNotEquals(mice.get(0).getId(), mice.get(1).getId());
            assertTrue(mice.get(0).getId().matches("\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}"), mice.get(0).getId());
            assertEquals(0, mice.get(0).getVendorId());
            String id = mice.get(1).getId();
            SimulatedMice.plugIn();
            Scene.rescan();
            assertSame(mice.get(1), s.source.getMice().get(1));
            assertEquals(id, s.source.getMice().get(1).getId());
            s.source.close();
            assertEquals(List.of(), s.source.getMice());
            assertEquals(-1, mice.get(0).getIndex());
        });
        assertOnlyRebuilds(r);
    }
}
