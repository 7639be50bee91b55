package ovenna.tarnix.mouse.xinput2;

import java.awt.Canvas;
import java.awt.Frame;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.TimeUnit;
import java.util.logging.Handler;
import java.util.logging.Level;
import java.util.logging.LogRecord;
import java.util.logging.Logger;
import java.util.stream.Collectors;

import org.junit.jupiter.api.Test;

import ovenna.tarnix.mouse.Delivery;
import ovenna.tarnix.mouse.MotionConstraint;
import ovenna.tarnix.mouse.MouseDevice;
import ovenna.tarnix.mouse.MouseDeviceListener;
import ovenna.tarnix.mouse.MultiMouseEvent;
import ovenna.tarnix.mouse.MultiMouseListener;
import ovenna.tarnix.mouse.TarnixMultiMouseEventSource;
import ovenna.tarnix.mouse.testing.Child;
import ovenna.tarnix.mouse.testing.Natives;
import ovenna.tarnix.mouse.testing.PrivateXServer;
import ovenna.tarnix.mouse.testing.Rig;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static ovenna.tarnix.mouse.testing.Rig.event;

/**
 * The X Input 2 input system from Java to the X server and back: a real JVM, a real AWT frame bound
 * through the real JAWT, and real X devices on an Xvfb of the test's own, two master pointers
 * that xi_devices adds and whose XTEST slaves it drives.
 */
class XInput2Test {
    private static final int MOVED = 1, DRAGGED = 2, CLICKED = 4, RELEASED = 8, PRESSED = 16, WHEEL = 32;
    private static final int PRIMARY = 1, SECONDARY = 2;
    private static final String[] X_INPUT_2 = {
        "-Djava.awt.headless=false",
        "-Dovenna.tarnix.mouse.input=xinput2",
        "-Dovenna.tarnix.mouse.xtest=true",
        "-Dtarnix.test.xiDevices=" + System.getProperty("tarnix.test.xiDevices", ""),
    };

    // The line said when the library finds a device's grab held by someone else (the test's own
    // look at a grab holds it for a moment) and tries again: it may come in any story here.
    private static List<String> withoutRetriedHolds(List<String> lines) {
        return lines.stream()
                .filter(l -> !l.matches("Could not hold X input device \\d+ for the window \\(status 1\\); trying again"))
                .collect(Collectors.toList());
    }

    // One story, in one process, because the library starts once per process and every rescan
    // needs more than five seconds of real time.
    @Test
    void twoMastersFromInitToTerminate() throws Exception {
        try (PrivateXServer x = PrivateXServer.forTest()) {
            Child.Result r = Child.runIn(null, PrivateXServer.environment(x), null, XInput2Test::story, X_INPUT_2);
            // The rebuilds of the two rescans, of five mice and then four: one line each. Two
            // kinds of line may come besides, as it happens: the test's own look at a grab holds
            // it for a moment, which the library can run into; and the pump, woken by the focus
            // loss, may re-acquire a mouse once the focus is back before gainedFocus comes to it,
            // which then refuses the cooperative level of an acquired device, as DirectInput does.
            List<String> lines = new ArrayList<>(withoutRetriedHolds(r.diagnostics()));
            long refused = lines.stream().filter("Error when setting cooperative level"::equals).count();
            assertTrue(refused <= 5, r.toString());
            lines.removeIf("Error when setting cooperative level"::equals);
            assertTrue(!lines.isEmpty() && lines.get(0).matches("hwnd is \\d+"), r.toString());
            assertEquals(Collections.nCopies(5 + 4, lines.get(0)), lines, r.toString());
        }
    }

    // The Java API over real devices while masters come and go: the mouse that stays keeps its
    // MouseDevice, its position and its box whatever index it gets; the listener names the device
    // that went and the one that came, without any mouse moving.
    @Test
    void aMouseStaysItselfWhileOthersComeAndGo() throws Exception {
        try (PrivateXServer x = PrivateXServer.forTest()) {
            Child.Result r = Child.runIn(null, PrivateXServer.environment(x), null, XInput2Test::apiStory, X_INPUT_2);
            List<String> lines = withoutRetriedHolds(r.diagnostics()).stream()
                    .filter(l -> !l.matches("hwnd is \\d+"))
                    .collect(Collectors.toList());
            assertEquals(List.of(), lines, r.toString());
        }
    }

    private static void apiStory() throws Exception {
        try (XDevices x = new XDevices()) {
            XDevices.Master alpha = x.add("alpha");
            XDevices.Master beta = x.add("beta");
            Scene scene = new Scene();
            scene.awaitFocus(x);
            LinkedBlockingQueue<String> calls = new LinkedBlockingQueue<>();
            LinkedBlockingQueue<String> logged = new LinkedBlockingQueue<>();
            Logger.getLogger("ovenna.tarnix.mouse").addHandler(new Handler() {
                @Override
                public void publish(LogRecord r) {
                    logged.add((r.getLevel().intValue() <= Level.FINE.intValue() ? "DEBUG " : r.getLevel().getName() + " ")
                            + r.getMessage());
                }

                @Override
                public void flush() {
                }

                @Override
                public void close() {
                }
            });
            TarnixMultiMouseEventSource source = TarnixMultiMouseEventSource.open(scene.frame);
            source.addMouseDeviceListener(new MouseDeviceListener() {
                @Override
                public void mouseAdded(MouseDevice d) {
                    calls.add("added " + d.getName() + " at " + d.getIndex());
                }

                @Override
                public void mouseRemoved(MouseDevice d) {
                    calls.add("removed " + d.getName());
                }
            }, Delivery.PUMP_THREAD);
            source.addMultiMouseListener(e -> calls.add(event(e.getKind(), e.getButtons(), e.getX(), e.getY(), e.getZ(),
                    e.getClickCount(), e.getMouse()) + " " + e.getDevice().getName()), Delivery.PUMP_THREAD);
            // The core pointer's XTEST slave, Xvfb's mouse, alpha's and beta's: mice 0 .. 3.
            assertEquals(4, source.getMouseCount());
            MouseDevice b = source.getMice().get(3);
            assertEquals("beta XTEST pointer", b.getName());
            source.setMotionConstraint(3, MotionConstraint.area(100, 100));
            x.move(beta.slave, 0, 60);
            expect(calls, event(MOVED, 0, 0, 60, 0, 0, 3) + " beta XTEST pointer");

            x.remove(alpha);
            expect(calls, "removed alpha XTEST pointer");
            assertEquals(3, source.getMouseCount());
            assertEquals(2, b.getIndex());
            x.move(beta.slave, 200, 2);
            expect(calls, event(MOVED, 0, 99, 62, 0, 0, 2) + " beta XTEST pointer");

            // The server may give the new slave the id that alpha's had, which sorts it first.
            logged.clear();
            XDevices.Master delta = x.add("delta");
            String added = calls.poll(Rig.PATIENCE_MS, TimeUnit.MILLISECONDS);
            assertNotNull(added, "delta was not announced");
            assertTrue(added.startsWith("added delta XTEST pointer at "), added);
            // What the rebuild said reaches the logger while the source runs, not at its close.
            for (String line = ""; !line.startsWith("DEBUG window is ");) {
                line = logged.poll(Rig.PATIENCE_MS, TimeUnit.MILLISECONDS);
                assertNotNull(line, "the rebuild's lines did not reach the logger while the source was open");
            }
            assertTrue(b.isAttached());
            assertSame(b, source.getMice().get(b.getIndex()));
            x.move(beta.slave, 1, 1);
            expect(calls, event(MOVED, 0, 99, 63, 0, 0, b.getIndex()) + " beta XTEST pointer");

            source.close();
            x.remove(beta);
            x.remove(delta);
            scene.dispose();
        }
    }

    private static void expect(LinkedBlockingQueue<String> calls, String wanted) throws InterruptedException {
        String call = calls.poll(Rig.PATIENCE_MS, TimeUnit.MILLISECONDS);
        assertEquals(wanted, call);
    }

    // A process that has not loaded the simulation gets the X server's devices without asking.
    @Test
    void withoutTheSimulationXInput2IsTheDefault() throws Exception {
        try (PrivateXServer server = PrivateXServer.forTest()) {
            Child.Result r = Child.runIn(null, PrivateXServer.environment(server), null, () -> {
                try (XDevices x = new XDevices()) {
                    Scene scene = new Scene();
                    scene.awaitFocus(x);
                    // The core pointer's XTEST slave and Xvfb's mouse.
                    assertEquals(2, scene.natives.init(scene.canvas), "init");
                    scene.natives.terminate();
                    scene.dispose();
                }
            }, "-Djava.awt.headless=false", "-Dovenna.tarnix.mouse.xtest=true",
                    "-Dtarnix.test.xiDevices=" + System.getProperty("tarnix.test.xiDevices", ""));
            assertEquals(List.of(), r.diagnostics(), r.toString());
        }
    }

    // What X says beyond the standard format: the fourth and fifth buttons (X's 8 and 9), both
    // wheels (4 to 7) in AWT's sign, each event's time, and a device's buttons as the user mapped
    // them.
    @Test
    void fiveButtonsBothWheelsTheTimeAndTheUsersMap() throws Exception {
        try (PrivateXServer x = PrivateXServer.forTest()) {
            Child.Result r = Child.runIn(null, PrivateXServer.environment(x), null, XInput2Test::detailStory, X_INPUT_2);
            // The story's own look at gamma's grab may hold it for a moment, as in the others.
            assertEquals(List.of(), withoutRetriedHolds(r.diagnostics()), r.toString());
            Child.assertNoJniWarnings(r);
        }
    }

    private static void detailStory() throws Exception {
        try (XDevices x = new XDevices()) {
            XDevices.Master gamma = x.add("gamma");
            x.leftHanded(gamma.slave);
            Scene scene = new Scene();
            scene.awaitFocus(x);
            LinkedBlockingQueue<MultiMouseEvent> events = new LinkedBlockingQueue<>();
            scene.natives.source.addMultiMouseListener(e -> events.add(e.copy()), ovenna.tarnix.mouse.Delivery.PUMP_THREAD);
            // The core pointer's XTEST slave, Xvfb's mouse, gamma's XTEST slave.
            assertEquals(3, scene.natives.init(scene.canvas), "init");
            scene.natives.setClickCountTimeSpan(60_000);
            scene.startPump();
            awaitGrab(x, gamma.slave, true);
            final int g = 2;
            String[][] steps = {
                // action, then the events: kind button buttonsDown x y z dx dy wheel hwheel clicks
                {"click 1", "16 2 2 0 0 0 0 0 0 0 0", "8 2 0 0 0 0 0 0 0 0 0", "4 2 0 0 0 0 0 0 0 0 1"},
                {"click 3", "16 1 1 0 0 0 0 0 0 0 0", "8 1 0 0 0 0 0 0 0 0 0", "4 1 0 0 0 0 0 0 0 0 1"},
                {"click 8", "16 8 8 0 0 0 0 0 0 0 0", "8 8 0 0 0 0 0 0 0 0 0", "4 8 0 0 0 0 0 0 0 0 1"},
                {"click 8", "16 8 8 0 0 0 0 0 0 0 0", "8 8 0 0 0 0 0 0 0 0 0", "4 8 0 0 0 0 0 0 0 0 2"},
                {"down 9", "16 16 16 0 0 0 0 0 0 0 0"},
                {"move 5 -2", "2 16 16 5 -2 0 5 -2 0 0 0"},
                {"up 9", "8 16 0 5 -2 0 0 0 0 0 0"},
                {"click 4", "32 0 0 5 -2 120 0 0 -120 0 0"},
                {"click 5", "32 0 0 5 -2 0 0 0 120 0 0"},
                {"click 6", "32 0 0 5 -2 0 0 0 0 -120 0"},
                {"click 7", "32 0 0 5 -2 0 0 0 0 120 0"},
            };
            long last = 0;
            for (String[] step : steps) {
                String[] a = step[0].split(" ");
                long before = System.nanoTime();
                switch (a[0]) {
                    case "click": x.click(gamma.slave, Integer.parseInt(a[1])); break;
                    case "down": x.button(gamma.slave, Integer.parseInt(a[1]), true); break;
                    case "up": x.button(gamma.slave, Integer.parseInt(a[1]), false); break;
                    case "move": x.move(gamma.slave, Integer.parseInt(a[1]), Integer.parseInt(a[2])); break;
                    default: throw new IllegalArgumentException(step[0]);
                }
                List<String> got = new ArrayList<>();
                for (int i = 1; i < step.length; i++) {
                    MultiMouseEvent e = events.poll(Rig.PATIENCE_MS, TimeUnit.MILLISECONDS);
                    assertNotNull(e, step[0] + ": waited for " + List.of(step).subList(1, step.length) + ", got " + got);
                    assertEquals(g, e.getMouse(), step[0]);
                    got.add(e.getKind() + " " + e.getButtons() + " " + e.getButtonsDown() + " " + e.getX() + " " + e.getY()
                            + " " + e.getZ() + " " + e.getDx() + " " + e.getDy() + " " + e.getWheelDelta() + " "
                            + e.getHorizontalWheelDelta() + " " + e.getClickCount());
                    long now = System.nanoTime();
                    assertTrue(e.getWhen() >= before && e.getWhen() <= now && e.getWhen() >= last,
                            step[0] + ": the time " + e.getWhen() + " is not within " + before + " .. " + now);
                    last = e.getWhen();
                }
                assertEquals(List.of(step).subList(1, step.length), got, step[0]);
            }
            scene.natives.terminate();
            scene.joinPump();
        }
    }

    private static void story() throws Exception {
        try (XDevices x = new XDevices()) {
            XDevices.Master alpha = x.add("alpha");
            XDevices.Master beta = x.add("beta");
            // With XTEST slaves taken in every slave pointer of the server is a mouse, by device
            // id: the core pointer's XTEST slave, Xvfb's own mouse, then those of the two masters.
            List<XDevices.Slave> slaves = x.slaves();
            assertEquals(List.of("Virtual core XTEST pointer", "Xvfb mouse", "alpha XTEST pointer", "beta XTEST pointer"),
                    slaves.stream().map(s -> s.name).collect(Collectors.toList()));
            assertTrue(slaves.get(2).id == alpha.slave && slaves.get(3).id == beta.slave, "slave ids");
            final int a = 2, b = 3;

            Scene scene = new Scene();
            long focus = scene.awaitFocus(x);
            assertEquals(4, scene.natives.init(scene.canvas), "init");
            scene.natives.setClickCountTimeSpan(60_000);
            scene.startPump();
            // Acquired devices are grabbed, by the library's own thread.
            awaitGrab(x, alpha.slave, true);
            awaitGrab(x, beta.slave, true);
            int[] cursor = x.pointer(alpha.master);

            // Motion, a click, a double click, a drag and the wheel, each device with its own
            // index and position.
            x.move(alpha.slave, 10, 5);
            scene.expect(event(MOVED, 0, 10, 5, 0, 0, a));
            x.move(beta.slave, 3, 4);
            scene.expect(event(MOVED, 0, 3, 4, 0, 0, b));
            x.click(alpha.slave, 1);
            scene.expect(event(PRESSED, PRIMARY, 10, 5, 0, 0, a), event(RELEASED, PRIMARY, 10, 5, 0, 0, a),
                    event(CLICKED, PRIMARY, 10, 5, 0, 1, a));
            x.click(beta.slave, 3);
            x.click(beta.slave, 3);
            scene.expect(event(PRESSED, SECONDARY, 3, 4, 0, 0, b), event(RELEASED, SECONDARY, 3, 4, 0, 0, b),
                    event(CLICKED, SECONDARY, 3, 4, 0, 1, b), event(PRESSED, SECONDARY, 3, 4, 0, 0, b),
                    event(RELEASED, SECONDARY, 3, 4, 0, 0, b), event(CLICKED, SECONDARY, 3, 4, 0, 2, b));
            x.button(alpha.slave, 1, true);
            scene.expect(event(PRESSED, PRIMARY, 10, 5, 0, 0, a));
            x.move(alpha.slave, 20, -5);
            scene.expect(event(DRAGGED, PRIMARY, 30, 0, 0, 0, a));
            x.button(alpha.slave, 1, false);
            scene.expect(event(RELEASED, PRIMARY, 30, 0, 0, 0, a));
            x.click(beta.slave, 4);
            scene.expect(event(WHEEL, 0, 3, 4, 120, 0, b));
            // Wheel steps are motion: two that one read takes come as one event.
            x.click(beta.slave, 5);
            scene.expect(event(WHEEL, 0, 3, 4, 0, 0, b));
            x.click(beta.slave, 5);
            scene.expect(event(WHEEL, 0, 3, 4, -120, 0, b));
            // The grabbed devices moved no cursor.
            assertEquals(List.of(cursor[0], cursor[1]), List.of(x.pointer(alpha.master)[0], x.pointer(alpha.master)[1]),
                    "alpha's cursor");

            // Focus on another window: the grabs go, and nothing that the devices do arrives.
            long other = x.window();
            x.focus(other);
            awaitGrab(x, alpha.slave, false);
            awaitGrab(x, beta.slave, false);
            x.move(alpha.slave, 5, 5);
            x.click(alpha.slave, 1);
            x.move(beta.slave, 1, 1);
            // Focus back and gainedFocus, as the host class does: events again, and only the new ones.
            x.focus(focus);
            scene.natives.gainedFocus();
            awaitGrab(x, alpha.slave, true);
            x.move(alpha.slave, 7, 0);
            scene.expect(event(MOVED, 0, 37, 0, 0, 0, a));
            x.move(beta.slave, 0, 2);
            scene.expect(event(MOVED, 0, 3, 6, -120, 0, b));

            // A device added, then removed: each is told at the end of the first poll more than
            // five seconds after the rescan before it; alpha moves until then.
            XDevices.Master gamma = x.add("gamma");
            scene.moveUntil(x, alpha.slave, "addDevice");
            x.remove(gamma);
            scene.moveUntil(x, alpha.slave, "removeDevice");

            scene.natives.terminate();
            scene.joinPump();
            // Released devices are let go.
            awaitGrab(x, alpha.slave, false);
            awaitGrab(x, beta.slave, false);
            x.remove(alpha);
            x.remove(beta);
            scene.dispose();
        }
    }

    private static void awaitGrab(XDevices x, int slave, boolean grabbed) throws Exception {
        long end = System.currentTimeMillis() + Rig.PATIENCE_MS;
        while (x.grabbed(slave) != grabbed) {
            assertTrue(System.currentTimeMillis() < end, "device " + slave + (grabbed ? " was not grabbed" : " stayed grabbed"));
            Thread.sleep(10);
        }
    }

    /** The frame, the natives on a bare host object, and every callback in the order it came. */
    private static final class Scene {
        final Natives natives = new Natives();
        final Frame frame;
        final Canvas canvas;
        private final LinkedBlockingQueue<String> calls = new LinkedBlockingQueue<>();
        private Thread pump;

        Scene() {
            Frame[] f = new Frame[1];
            Canvas[] c = new Canvas[1];
            Rig.onEdt(() -> {
                f[0] = new Frame("tarnixmouse xinput2 test");
                f[0].setLayout(null);
                f[0].setSize(400, 300);
                c[0] = new Canvas();
                c[0].setBounds(40, 60, 123, 77);
                f[0].add(c[0]);
                f[0].setVisible(true);
            });
            frame = f[0];
            canvas = c[0];
            natives.source.addMultiMouseListener(new MultiMouseListener() {
                @Override
                public void mouseEvent(MultiMouseEvent e) {
                    calls.add(event(e.getKind(), e.getButtons(), e.getX(), e.getY(), e.getZ(), e.getClickCount(),
                            e.getMouse()));
                }
            });
            natives.source.addMouseDeviceListener(new MouseDeviceListener() {
                @Override
                public void mouseAdded(int count) {
                    calls.add("addDevice");
                }

                @Override
                public void mouseRemoved(int count) {
                    calls.add("removeDevice");
                }
            });
        }

        /** Waits until the X focus is in the frame, which AWT gives it when shown; returns that window. */
        long awaitFocus(XDevices x) throws Exception {
            long end = System.currentTimeMillis() + Rig.PATIENCE_MS;
            while (!frame.isFocused() || x.focused() <= 1) {
                assertTrue(System.currentTimeMillis() < end, "the frame did not get the focus");
                Thread.sleep(10);
            }
            return x.focused();
        }

        void startPump() {
            pump = new Thread(natives::getEvents, Rig.PUMP_THREAD);
            pump.setDaemon(true);
            pump.start();
        }

        void joinPump() throws InterruptedException {
            pump.join(Rig.PATIENCE_MS);
            assertFalse(pump.isAlive(), "getEvents did not return");
        }

        /** The next callbacks are these, in this order. */
        void expect(String... wanted) throws InterruptedException {
            List<String> got = new ArrayList<>();
            for (int i = 0; i < wanted.length; i++) {
                String call = calls.poll(Rig.PATIENCE_MS, TimeUnit.MILLISECONDS);
                assertNotNull(call, "waited for " + List.of(wanted) + ", got " + got);
                got.add(call);
            }
            assertEquals(List.of(wanted), got);
        }

        /** Moves the device a step at a time until the callback comes; other callbacks are events. */
        void moveUntil(XDevices x, int slave, String wanted) throws Exception {
            long end = System.currentTimeMillis() + Rig.PATIENCE_MS;
            List<String> got = new ArrayList<>();
            for (;;) {
                assertTrue(System.currentTimeMillis() < end, "no " + wanted + " after " + got);
                x.move(slave, 1, 0);
                String call = calls.poll(100, TimeUnit.MILLISECONDS);
                while (call != null) {
                    if (call.equals(wanted)) return;
                    assertFalse(call.equals("addDevice") || call.equals("removeDevice"), "got " + call + " before " + wanted);
                    got.add(call);
                    call = calls.poll();
                }
            }
        }

        void dispose() {
            Rig.onEdt(frame::dispose);
        }
    }
}
