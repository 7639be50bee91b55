package ovenna.tarnix.mouse.evdev;

import java.awt.Frame;
import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.OutputStreamWriter;
import java.io.Writer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.TimeUnit;
import java.util.function.Predicate;

import org.junit.jupiter.api.MethodOrderer;
import org.junit.jupiter.api.Order;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestMethodOrder;

import ovenna.tarnix.mouse.InputSystem;
import ovenna.tarnix.mouse.MouseDevice;
import ovenna.tarnix.mouse.MouseDeviceListener;
import ovenna.tarnix.mouse.MultiMouseEvent;
import ovenna.tarnix.mouse.MultiMouseListener;
import ovenna.tarnix.mouse.TarnixMultiMouseEventSource;
import ovenna.tarnix.mouse.testing.Child;
import ovenna.tarnix.mouse.testing.Rig;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

/**
 * The evdev input system on a real kernel: run inside the guest of tests/kernel/rig, where qemu's
 * USB, tablet and virtio mice are the kernel's own event devices, udev runs, and the rig plugs,
 * unplugs, moves and clicks qemu's mice when asked on a serial line (TARNIX_RIG_CONTROL). A
 * mouse of uinput's (the rig's evprobe) gives what qemu's mice do not: both wheels with hi-res
 * fractions, and a flood that overflows a reader's buffer. Each scenario is a program run of its
 * own, as a user would start one.
 */
@TestMethodOrder(MethodOrderer.OrderAnnotation.class)
class KernelScenarios {
    private static final int MOVED = 1, DRAGGED = 2, CLICKED = 4, RELEASED = 8, PRESSED = 16, WHEEL = 32;
    private static final int PRIMARY = 1, SECONDARY = 2, FOURTH = 8, FIFTH = 16;
    private static final String USB_MOUSE = "QEMU QEMU USB Mouse";
    private static final int BTN_LEFT = 0x110, BTN_SIDE = 0x113, BTN_EXTRA = 0x114;
    private static final int REL_HWHEEL = 6, REL_WHEEL = 8, REL_WHEEL_HI_RES = 11, REL_HWHEEL_HI_RES = 12;
    /** Where the id of the mouse plugged in port 3 during one run is kept for the next. */
    private static final Path PORT3_ID = Path.of("/tmp/tarnix-rig-port3-id");

    // --- the rig's line to qemu ------------------------------------------------------------------

    /** Asks the rig on the host for something done to qemu's mice; returns once it is done. */
    static synchronized void ask(String request) throws IOException {
        Path line = Path.of(System.getenv("TARNIX_RIG_CONTROL"));
        try (var out = Files.newOutputStream(line); var in = Files.newInputStream(line)) {
            out.write((request + "\n").getBytes(StandardCharsets.US_ASCII));
            out.flush();
            StringBuilder reply = new StringBuilder();
            for (int c; (c = in.read()) != '\n';) {
                if (c < 0) throw new IOException("the rig's line ended after " + reply);
                reply.append((char) c);
            }
            assertEquals("ok", reply.toString(), request);
        }
    }

    // --- one program run: a focused frame and a source over evdev --------------------------------

    static final class Run implements AutoCloseable {
        final Frame frame;
        final TarnixMultiMouseEventSource source;
        final LinkedBlockingQueue<MultiMouseEvent> events = new LinkedBlockingQueue<>();
        final LinkedBlockingQueue<String> changes = new LinkedBlockingQueue<>();

        Run(String title) throws Exception {
            Frame[] f = new Frame[1];
            Rig.onEdt(() -> {
                f[0] = new Frame(title);
                f[0].setSize(300, 200);
                f[0].setVisible(true);
            });
            frame = f[0];
            awaitFocus(frame);
            source = TarnixMultiMouseEventSource.open(frame, InputSystem.EVDEV);
            source.addMultiMouseListener(new MultiMouseListener() {
                @Override
                public void mouseEvent(MultiMouseEvent e) {
                    events.add(e.copy());
                }
            });
            source.addMouseDeviceListener(new MouseDeviceListener() {
                @Override
                public void mouseAdded(MouseDevice d) {
                    changes.add("added " + d.getName() + " " + d.getId());
                }

                @Override
                public void mouseRemoved(MouseDevice d) {
                    changes.add("removed " + d.getName() + " " + d.getId());
                }
            });
        }

        List<MouseDevice> named(String name) {
            return source.getMice().stream().filter(d -> d.getName().equals(name)).toList();
        }

        /** The next event that matches, skipping the others; fails after the patience. */
        MultiMouseEvent next(Predicate<MultiMouseEvent> wanted, String what) throws InterruptedException {
            long end = System.currentTimeMillis() + Rig.PATIENCE_MS;
            for (;;) {
                long left = end - System.currentTimeMillis();
                MultiMouseEvent e = left > 0 ? events.poll(left, TimeUnit.MILLISECONDS) : null;
                assertNotNull(e, "waited for " + what);
                if (wanted.test(e)) return e;
            }
        }

        String change() throws InterruptedException {
            String c = changes.poll(Rig.PATIENCE_MS, TimeUnit.MILLISECONDS);
            assertNotNull(c, "waited for a mouse to come or go");
            return c;
        }

        /** The index that events of the qemu mouse {@code id} carry, found by moving it. */
        int indexOf(String id) throws Exception {
            events.clear();
            ask("move " + id + " 3 2");
            MultiMouseEvent e = next(x -> x.getKind() == MOVED, "motion of " + id);
            assertEquals(USB_MOUSE, e.getDevice().getName(), id + " is one of qemu's USB mice");
            return e.getMouse();
        }

        @Override
        public void close() {
            source.close();
            Rig.onEdt(frame::dispose);
        }
    }

    static void awaitFocus(Frame f) throws InterruptedException {
        long end = System.currentTimeMillis() + Rig.PATIENCE_MS;
        while (!f.isFocused()) {
            assertTrue(System.currentTimeMillis() < end, "the frame did not get the focus");
            Thread.sleep(10);
        }
    }

    // --- the scenarios ---------------------------------------------------------------------------

    @Test
    @Order(1)
    void qemusMiceAreToldApart() throws Exception {
        Child.run(() -> {
            try (Run run = new Run("tarnix rig told apart")) {
                List<MouseDevice> usb = run.named(USB_MOUSE);
                assertEquals(2, usb.size(), "qemu's two USB mice: " + run.source.getMice());
                assertEquals(1, run.named("QEMU QEMU USB Tablet").size(), "the tablet: " + run.source.getMice());
                assertTrue(run.named("QEMU QEMU USB Tablet").get(0).isAbsolute(), "the tablet is absolute");
                assertEquals(1, run.named("QEMU Virtio Mouse").size(), "the virtio mouse: " + run.source.getMice());
                assertNotEquals(usb.get(0).getId(), usb.get(1).getId(), "two mice, two ids");
                for (MouseDevice d : usb) {
                    assertEquals(0x0627, d.getVendorId(), d.toString());
                    assertEquals(0x0001, d.getProductId(), d.toString());
                }
                int first = run.indexOf("m1");
                int second = run.indexOf("m2");
                assertNotEquals(first, second, "the two USB mice report apart");
                // A click of one is that mouse's alone.
                run.events.clear();
                ask("buttons m2 2");
                ask("buttons m2 0");
                MultiMouseEvent press = run.next(e -> e.getKind() == PRESSED, "m2's press");
                assertEquals(second, press.getMouse());
                assertEquals(SECONDARY, press.getButtons());
                MultiMouseEvent release = run.next(e -> e.getKind() == RELEASED, "m2's release");
                assertEquals(second, release.getMouse());
                run.events.clear();
                ask("move m1 0 0 1");
                MultiMouseEvent wheel = run.next(e -> e.getKind() == WHEEL, "m1's wheel");
                assertEquals(first, wheel.getMouse());
            }
        });
    }

    @Test
    @Order(2)
    void aMousePluggedInIsAnnouncedAtOnceAndKeepsItsIdInItsPort() throws Exception {
        Child.run(() -> {
            try (Run run = new Run("tarnix rig hot-plug")) {
                List<MouseDevice> before = run.source.getMice();
                int other = run.indexOf("m1");
                ask("plug m3 usb-mouse 3");
                // While every mouse rests.
                String added = run.change();
                assertTrue(added.startsWith("added " + USB_MOUSE + " "), added);
                String id = added.substring(("added " + USB_MOUSE + " ").length());
                int index = run.indexOf("m3");
                assertNotEquals(other, index);
                ask("unplug m3");
                assertEquals("removed " + USB_MOUSE + " " + id, run.change());
                assertEquals(before, run.source.getMice(), "the others stay themselves");
                ask("plug m3 usb-mouse 3");
                assertEquals("added " + USB_MOUSE + " " + id, run.change(), "the same port, the same id");
                run.indexOf("m3");
                Files.writeString(PORT3_ID, id);
            }
        });
    }

    @Test
    @Order(3)
    void theIdHoldsThroughARestart() throws Exception {
        Child.run(() -> {
            String id = Files.readString(PORT3_ID);
            try (Run run = new Run("tarnix rig restart")) {
                List<String> ids = run.named(USB_MOUSE).stream().map(MouseDevice::getId).toList();
                assertEquals(3, ids.size(), ids.toString());
                assertTrue(ids.contains(id), "the mouse in port 3 at the next start: " + ids + ", before " + id);
            }
        });
    }

    @Test
    @Order(4)
    void theMiceAreHeldWithTheFocus() throws Exception {
        Child.run(() -> {
            List<String> nodes = usbMouseNodes();
            assertEquals(3, nodes.size(), nodes.toString());
            try (Run run = new Run("tarnix rig grab")) {
                run.indexOf("m1");
                awaitHeld(nodes, true);
                // The X window that has the focus while the frame has it, to give it back to.
                String focused = xdotool("getwindowfocus").trim();
                Frame[] other = new Frame[1];
                Rig.onEdt(() -> {
                    other[0] = new Frame("tarnix rig other window");
                    other[0].setSize(100, 100);
                    other[0].setLocation(400, 300);
                    other[0].setVisible(true);
                });
                xdotool("search", "--sync", "--name", "^tarnix rig other window$", "windowfocus", "--sync");
                awaitHeld(nodes, false);
                xdotool("windowfocus", "--sync", focused);
                awaitFocus(run.frame);
                awaitHeld(nodes, true);
                Rig.onEdt(other[0]::dispose);
            }
            awaitHeld(nodes, false);
        });
    }

    @Test
    @Order(5)
    void bothWheelsFractionsAndADroppedStream() throws Exception {
        Child.run(() -> {
            Process mouse = new ProcessBuilder(System.getenv("TARNIX_RIG_PROBE"), "mouse", "Rig uinput mouse",
                    "rig-uinput/input0").redirectError(ProcessBuilder.Redirect.INHERIT).start();
            BufferedReader said = new BufferedReader(new InputStreamReader(mouse.getInputStream(), StandardCharsets.US_ASCII));
            Writer tell = new OutputStreamWriter(mouse.getOutputStream(), StandardCharsets.US_ASCII);
            String node = said.readLine();
            assertNotNull(node, "the uinput mouse was not made");
            try (Run run = new Run("tarnix rig uinput")) {
                if (run.named("Rig uinput mouse").isEmpty()) {
                    assertTrue(run.change().startsWith("added Rig uinput mouse "), "the uinput mouse");
                }
                MouseDevice d = run.named("Rig uinput mouse").get(0);
                int index = d.getIndex();
                long sent = System.nanoTime();
                say(tell, said, "rel " + REL_WHEEL + " -1 " + REL_WHEEL_HI_RES + " -120");
                MultiMouseEvent notch = run.next(e -> e.getKind() == WHEEL && e.getMouse() == index, "a notch");
                long read = System.nanoTime();
                assertEquals(120, notch.getWheelDelta(), "a notch towards the user is +120, as AWT has it");
                // The kernel's time of the report, on the clock of System.nanoTime.
                assertTrue(sent <= notch.getWhen() && notch.getWhen() <= read,
                        notch.getWhen() + " not between " + sent + " and " + read);
                // The side and extra buttons, as the fourth and fifth.
                for (int[] button : new int[][] {{BTN_SIDE, FOURTH}, {BTN_EXTRA, FIFTH}}) {
                    say(tell, said, "key " + button[0] + " 1");
                    MultiMouseEvent down = run.next(e -> e.getKind() == PRESSED && e.getMouse() == index, "a press");
                    assertEquals(button[1], down.getButtons(), "button " + button[0]);
                    say(tell, said, "key " + button[0] + " 0");
                    MultiMouseEvent click = run.next(e -> e.getKind() == CLICKED && e.getMouse() == index, "a click");
                    assertEquals(button[1], click.getButtons(), "button " + button[0]);
                }
                say(tell, said, "rel " + REL_WHEEL_HI_RES + " -30");
                MultiMouseEvent fraction = run.next(e -> e.getKind() == WHEEL && e.getMouse() == index, "a quarter");
                assertEquals(30, fraction.getWheelDelta(), "a hi-res quarter notch");
                say(tell, said, "rel " + REL_HWHEEL + " 1 " + REL_HWHEEL_HI_RES + " 120");
                MultiMouseEvent side = run.next(e -> e.getKind() == WHEEL && e.getMouse() == index, "the other wheel");
                assertNotEquals(0, side.getHorizontalWheelDelta(), "the horizontal wheel");
                assertEquals(0, side.getWheelDelta());
                // More than the reader's buffer holds: the kernel drops what does not fit and says
                // SYN_DROPPED; the press in the middle, still held when the reader catches up, comes
                // all the same, once, and the release after it.
                run.events.clear();
                int xBefore = side.getX();
                say(tell, said, "flood 4000 " + BTN_LEFT);
                MultiMouseEvent press = run.next(e -> e.getMouse() == index && e.getKind() != MOVED && e.getKind() != DRAGGED,
                        "the press");
                assertEquals(PRESSED + " " + PRIMARY, press.getKind() + " " + press.getButtons());
                say(tell, said, "key " + BTN_LEFT + " 0");
                List<String> after = new ArrayList<>();
                MultiMouseEvent last = null;
                while (after.isEmpty()) {
                    MultiMouseEvent e = run.next(x -> x.getMouse() == index, "the release");
                    last = e;
                    if (e.getKind() != MOVED && e.getKind() != DRAGGED) after.add(e.getKind() + " " + e.getButtons());
                }
                // Let go where the flood dragged it, so no click.
                assertEquals(List.of(RELEASED + " " + PRIMARY), after);
                assertTrue(last.getX() - xBefore < 8000, "the kernel dropped part of the flood: x went from " + xBefore
                        + " to " + last.getX());
            } finally {
                tell.close();
                mouse.waitFor();
            }
        });
    }

    @Test
    @Order(6)
    void aUserWhoMayNotReadTheMiceIsToldInOneLine() throws Exception {
        Ran r = asUser("tarnixplain", "permissionsBody", "denied");
        List<String> warned = r.logged().stream().filter(l -> l.startsWith("WARNING ")).toList();
        assertEquals(1, warned.size(), r.toString());
        assertTrue(warned.get(0).contains("permission denied") && warned.get(0).contains("\"input\" group"), r.toString());
    }

    @Test
    @Order(7)
    void aUserInTheGroupInputReadsTheMice() throws Exception {
        Ran r = asUser("tarnixinput", "permissionsBody", "granted");
        assertEquals(List.of(), r.logged().stream().filter(l -> l.startsWith("WARNING ")).toList(), r.toString());
    }

    // The body of the two permission scenarios, in a child started as that user.
    void permissionsBody(String expected) throws Exception {
        Child.run(expected, () -> {
            try (Run run = new Run("tarnix rig " + expected)) {
                if (expected.equals("denied")) {
                    assertEquals(0, run.source.getMouseCount(), run.source.getMice().toString());
                } else {
                    assertEquals(3, run.named(USB_MOUSE).size(), run.source.getMice().toString());
                    int first = run.indexOf("m1");
                    assertTrue(first > 0, "read as that user");
                }
            }
        });
    }

    // --- helpers ---------------------------------------------------------------------------------

    private static void say(Writer tell, BufferedReader said, String line) throws IOException {
        tell.write(line + "\n");
        tell.flush();
        assertEquals("ok", said.readLine(), line);
    }

    // The event nodes of qemu's USB mice, as sysfs names them.
    private static List<String> usbMouseNodes() throws IOException {
        List<String> nodes = new ArrayList<>();
        try (var entries = Files.newDirectoryStream(Path.of("/sys/class/input"), "event*")) {
            for (Path e : entries) {
                if (Files.readString(e.resolve("device/name")).trim().equals(USB_MOUSE)) {
                    nodes.add("/dev/input/" + e.getFileName());
                }
            }
        }
        return nodes;
    }

    // Whether another file holds each node's grab, asked of the kernel until it is as wanted.
    private static void awaitHeld(List<String> nodes, boolean held) throws Exception {
        long end = System.currentTimeMillis() + Rig.PATIENCE_MS;
        for (String node : nodes) {
            for (;;) {
                Process p = new ProcessBuilder(System.getenv("TARNIX_RIG_PROBE"), "held", node)
                        .redirectErrorStream(true).start();
                String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
                int code = p.waitFor();
                assertTrue(code == 0 || code == 1, node + ": " + out);
                if ((code == 0) == held) break;
                assertTrue(System.currentTimeMillis() < end, node + (held ? " was never held" : " was never let go"));
                Thread.sleep(20);
            }
        }
    }

    private static String xdotool(String... args) throws Exception {
        List<String> cmd = new ArrayList<>(List.of("xdotool"));
        cmd.addAll(List.of(args));
        Process p = new ProcessBuilder(cmd).redirectErrorStream(true).start();
        String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertTrue(p.waitFor(Rig.PATIENCE_MS, TimeUnit.MILLISECONDS) && p.exitValue() == 0, cmd + ": " + out);
        return out;
    }

    // A child JVM as another user, as Child starts one.
    private static Ran asUser(String user, String method, String caseName) throws Exception {
        List<String> cmd = new ArrayList<>(List.of("setpriv", "--reuid=" + user, "--regid=users", "--init-groups", "--"));
        cmd.add(System.getProperty("java.home") + "/bin/java");
        cmd.addAll(List.of("-Xcheck:jni", "-XX:-UsePerfData", "-Djava.awt.headless=false", "-Dtarnix.test.child=true",
                "-Djava.library.path=" + System.getProperty("java.library.path"), "-cp",
                System.getProperty("java.class.path"), "ovenna.tarnix.mouse.testing.ChildMain",
                KernelScenarios.class.getName(), method, caseName));
        ProcessBuilder b = new ProcessBuilder(cmd);
        b.environment().putAll(Map.of("DISPLAY", System.getenv("DISPLAY"), "PATH", System.getenv("PATH"),
                "TARNIX_RIG_CONTROL", System.getenv("TARNIX_RIG_CONTROL")));
        Process p = b.start();
        p.getOutputStream().close();
        var out = java.util.concurrent.CompletableFuture.supplyAsync(() -> drain(p.getInputStream()));
        var err = java.util.concurrent.CompletableFuture.supplyAsync(() -> drain(p.getErrorStream()));
        assertTrue(p.waitFor(Rig.PATIENCE_MS * 2, TimeUnit.MILLISECONDS), "the child as " + user + " did not end");
        Ran r = new Ran(p.exitValue(), out.join(), err.join());
        assertEquals(0, r.exitCode, r.toString());
        assertTrue(!r.stdout.contains("in native method") && !r.stderr.contains("in native method")
                && !r.stderr.contains("JNI local refs"), "JNI warnings: " + r);
        return r;
    }

    // What a child as another user printed; its logger's records on standard error, as ChildMain writes them.
    record Ran(int exitCode, String stdout, String stderr) {
        List<String> logged() {
            return stderr.lines().filter(l -> l.startsWith("tarnix log: ")).map(l -> l.substring(12)).toList();
        }
    }

    private static String drain(java.io.InputStream in) {
        try (in) {
            return new String(in.readAllBytes(), StandardCharsets.UTF_8);
        } catch (IOException e) {
            return "";
        }
    }
}
