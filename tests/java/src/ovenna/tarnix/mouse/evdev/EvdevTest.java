package ovenna.tarnix.mouse.evdev;

import java.awt.Frame;
import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.RandomAccessFile;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.List;
import java.util.Map;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.TimeUnit;
import java.util.logging.Handler;
import java.util.logging.Level;
import java.util.logging.LogRecord;
import java.util.logging.Logger;
import java.util.stream.Stream;

import org.junit.jupiter.api.Test;

import ovenna.tarnix.mouse.InputSystem;
import ovenna.tarnix.mouse.MouseDevice;
import ovenna.tarnix.mouse.MouseDeviceListener;
import ovenna.tarnix.mouse.MultiMouseEvent;
import ovenna.tarnix.mouse.MultiMouseListener;
import ovenna.tarnix.mouse.TarnixMultiMouseEventSource;
import ovenna.tarnix.mouse.testing.Child;
import ovenna.tarnix.mouse.testing.Rig;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static ovenna.tarnix.mouse.testing.Rig.event;

/**
 * A real source in a real JVM over the evdev input system: the library reads a root folder of the
 * test's own for /dev/input and /sys (TARNIX_EVDEV_ROOT), whose event device node is a FIFO that
 * carries real struct input_event records; the frame's focus comes from an Xvfb of the test's own.
 * The kernel's ioctls are the real ones here, which a FIFO refuses: the grab cannot be had, and
 * the library says so once.
 */
class EvdevTest {
    private static final String ROOT = "TARNIX_EVDEV_ROOT";
    private static final int MOVED = 1, CLICKED = 4, RELEASED = 8, PRESSED = 16;
    private static final int PRIMARY = 1;
    private static final int EV_SYN = 0, EV_KEY = 1, EV_REL = 2;
    private static final int REL_X = 0, REL_Y = 1, BTN_LEFT = 0x110;

    @Test
    void aSourceReadsAMouseThroughEvdev() throws Exception {
        if (Child.inChild()) {
            // The child runs the body and ends there.
            Child.run(() -> story(Path.of(System.getenv(ROOT))));
            return;
        }
        Path root = Files.createTempDirectory("tarnix-evdev");
        Process xvfb = new ProcessBuilder("Xvfb", "-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0", "800x600x24")
                .redirectError(ProcessBuilder.Redirect.DISCARD).start();
        try {
            String number = new BufferedReader(new InputStreamReader(xvfb.getInputStream(), StandardCharsets.UTF_8))
                    .readLine();
            assertNotNull(number, "Xvfb did not start");
            Child.Result r = Child.runIn(null, Map.of("DISPLAY", ":" + number.trim(), ROOT, root.toString()), null,
                    () -> story(Path.of(System.getenv(ROOT))), "-Djava.awt.headless=false");
            // The source's logger gets the library's lines; standard output stays the host's.
            assertEquals(List.of(), r.diagnostics(), r.toString());
            // Each refusal once, also across the rebuilds that the hot-plug brings (each of which
            // says its "window is" line at DEBUG), and the one line of the open, which names evdev.
            assertEquals(List.of("INFO Mice read through evdev for java.awt.Frame \"tarnixmouse evdev test\": 1 mouse",
                    "WARNING Could not hold the mouse /dev/input/event3 for the window (Inappropriate ioctl for device)",
                    "WARNING Could not hold the mouse /dev/input/event4 for the window (Inappropriate ioctl for device)"),
                    // Each mouse is held on its own, in whichever order the reader comes to them.
                    r.logged().stream().filter(l -> !l.startsWith("DEBUG window is ")).map(EvdevTest::withoutMice).sorted().toList(), r.toString());
        } finally {
            xvfb.destroy();
            xvfb.waitFor();
            try (Stream<Path> paths = Files.walk(root)) {
                paths.sorted(Comparator.reverseOrder()).forEach(p -> p.toFile().delete());
            }
        }
    }

    private static void story(Path root) throws Exception {
        try (RandomAccessFile node = plugMouse(root, "event3", "input3", "Test USB Mouse", "usb-0000:00:14.0-1/input0",
                "046d", "c077")) {
            Frame[] f = new Frame[1];
            Rig.onEdt(() -> {
                f[0] = new Frame("tarnixmouse evdev test");
                f[0].setSize(300, 200);
                f[0].setVisible(true);
            });
            long end = System.currentTimeMillis() + Rig.PATIENCE_MS;
            while (!f[0].isFocused()) {
                assertTrue(System.currentTimeMillis() < end, "the frame did not get the focus");
                Thread.sleep(10);
            }
            LinkedBlockingQueue<String> logged = new LinkedBlockingQueue<>();
            Logger library = Logger.getLogger("ovenna.tarnix.mouse");
            library.addHandler(new Handler() {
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
            TarnixMultiMouseEventSource source = TarnixMultiMouseEventSource.open(f[0], InputSystem.EVDEV);
            LinkedBlockingQueue<String> calls = new LinkedBlockingQueue<>();
            source.addMultiMouseListener(new MultiMouseListener() {
                @Override
                public void mouseEvent(MultiMouseEvent e) {
                    calls.add(event(e.getKind(), e.getButtons(), e.getX(), e.getY(), e.getZ(), e.getClickCount(),
                            e.getMouse()));
                }
            });
            assertEquals(1, source.getMouseCount(), "the event device, beside the reserved system mouse");
            // What sysfs says of the device: its name and its ids.
            List<MouseDevice> mice = source.getMice();
            assertEquals(1, mice.size());
            MouseDevice first = mice.get(0);
            assertEquals("Test USB Mouse", first.getName());
            assertEquals(0x046d, first.getVendorId());
            assertEquals(0xc077, first.getProductId());
            assertFalse(first.isAbsolute());
            LinkedBlockingQueue<String> changes = new LinkedBlockingQueue<>();
            source.addMouseDeviceListener(new MouseDeviceListener() {
                @Override
                public void mouseAdded(MouseDevice d) {
                    changes.add("added " + d.getName() + String.format(" %04x:%04x at ", d.getVendorId(), d.getProductId())
                            + d.getIndex());
                }

                @Override
                public void mouseRemoved(MouseDevice d) {
                    changes.add("removed " + d.getName());
                }
            });

            send(node, EV_REL, REL_X, 5, EV_REL, REL_Y, 3, EV_SYN, 0, 0);
            expect(calls, event(MOVED, 0, 5, 3, 0, 0, 0));
            send(node, EV_KEY, BTN_LEFT, 1, EV_SYN, 0, 0, EV_KEY, BTN_LEFT, 0, EV_SYN, 0, 0);
            expect(calls, event(PRESSED, PRIMARY, 5, 3, 0, 0, 0), event(RELEASED, PRIMARY, 5, 3, 0, 0, 0),
                    event(CLICKED, PRIMARY, 5, 3, 0, 1, 0));

            // Plugged in while the first mouse rests: announced at once, and read.
            RandomAccessFile second = plugMouse(root, "event4", "input4", "Second Mouse", "usb-0000:00:14.0-2/input0",
                    "1532", "0016");
            expect(changes, "added Second Mouse 1532:0016 at 1");
            // The reader's refusal reaches the logger while the pump runs, not at the close.
            String refusal = "Could not hold the mouse /dev/input/event4 for the window (Inappropriate ioctl for device)";
            for (String line = null; !("WARNING " + refusal).equals(line);) {
                line = logged.poll(Rig.PATIENCE_MS, TimeUnit.MILLISECONDS);
                assertNotNull(line, "the refusal did not reach the logger while the source was open");
            }
            send(second, EV_REL, REL_X, -2, EV_SYN, 0, 0);
            expect(calls, event(MOVED, 0, -2, 0, 0, 0, 1));
            // Unplugged: the node and sysfs go, then the device's stream ends.
            Files.delete(root.resolve("dev/input/event4"));
            Files.delete(root.resolve("sys/class/input/event4/device"));
            Files.delete(root.resolve("sys/class/input/event4"));
            second.close();
            expect(changes, "removed Second Mouse");
            assertEquals(List.of(first), source.getMice(), "the first mouse stays itself");
            send(node, EV_REL, REL_X, 1, EV_SYN, 0, 0);
            expect(calls, event(MOVED, 0, 6, 3, 0, 0, 0));
            source.close();
            Rig.onEdt(f[0]::dispose);
        }
    }

    // A USB mouse's sysfs entries, and its node as a FIFO that the test holds open for writing.
    private static RandomAccessFile plugMouse(Path root, String name, String inputDevice, String deviceName, String phys,
            String vendor, String product) throws IOException, InterruptedException {
        Path device = root.resolve("sys/devices/virtual/input/" + inputDevice);
        Files.createDirectories(device.resolve("capabilities"));
        Files.createDirectories(device.resolve("id"));
        Files.writeString(device.resolve("name"), deviceName + "\n");
        Files.writeString(device.resolve("phys"), phys + "\n");
        Files.writeString(device.resolve("uniq"), "\n");
        Files.writeString(device.resolve("properties"), "0\n");
        Files.writeString(device.resolve("capabilities/ev"), "17\n");
        Files.writeString(device.resolve("capabilities/key"), "1f0000 0 0 0 0\n");
        Files.writeString(device.resolve("capabilities/rel"), "1943\n");
        Files.writeString(device.resolve("capabilities/abs"), "0\n");
        Files.writeString(device.resolve("id/vendor"), vendor + "\n");
        Files.writeString(device.resolve("id/product"), product + "\n");
        Path cls = root.resolve("sys/class/input/" + name);
        Files.createDirectories(cls);
        Files.createSymbolicLink(cls.resolve("device"), device);
        Path input = root.resolve("dev/input");
        Files.createDirectories(input);
        Path fifo = input.resolve(name);
        assertEquals(0, new ProcessBuilder("mkfifo", fifo.toString()).start().waitFor(), "mkfifo");
        // Read and write: opening a FIFO so waits for no reader.
        return new RandomAccessFile(fifo.toFile(), "rw");
    }

    // Events as the kernel hands them out: struct input_event of a 64-bit system, little endian.
    private static void send(RandomAccessFile node, int... typeCodeValue) throws IOException {
        ByteBuffer b = ByteBuffer.allocate(typeCodeValue.length / 3 * 24).order(ByteOrder.LITTLE_ENDIAN);
        for (int i = 0; i < typeCodeValue.length; i += 3) {
            b.putLong(0).putLong(0).putShort((short) typeCodeValue[i]).putShort((short) typeCodeValue[i + 1])
                    .putInt(typeCodeValue[i + 2]);
        }
        node.write(b.array());
    }

    private static void expect(LinkedBlockingQueue<String> calls, String... wanted) throws InterruptedException {
        List<String> got = new ArrayList<>();
        for (int i = 0; i < wanted.length; i++) {
            String call = calls.poll(Rig.PATIENCE_MS, TimeUnit.MILLISECONDS);
            assertNotNull(call, "waited for " + List.of(wanted) + ", got " + got);
            got.add(call);
        }
        assertEquals(List.of(wanted), got);
    }

    // The open's line without the mice's names, which the sysfs tree of the story gives.
    private static String withoutMice(String line) {
        return line.startsWith("INFO ") ? line.replaceAll(" \\(seat .*\\)$", "") : line;
    }
}
