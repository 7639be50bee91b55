package ovenna.tarnix.mouse.xinput2;

import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicReference;
import java.util.function.Consumer;
import java.util.function.Supplier;
import java.util.stream.Collectors;

import ovenna.tarnix.mouse.Access;
import ovenna.tarnix.mouse.Delivery;
import ovenna.tarnix.mouse.MouseDevice;
import ovenna.tarnix.mouse.MouseWindow;
import ovenna.tarnix.mouse.MultiMouseEvent;
import ovenna.tarnix.mouse.TarnixMultiMouseEventSource;
import ovenna.tarnix.mouse.testing.Child;
import ovenna.tarnix.mouse.testing.Rig;
import ovenna.tarnix.mouse.testing.PrivateXServer;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

/**
 * One story for a window of another toolkit than AWT, on an X server of the test's own with a real
 * X Input 2 master pointer: shared, the toolkit's own widget gets the mouse's click and the
 * listener gets the mouse's event; exclusive, the listener gets it and the toolkit nothing, the
 * mice are let go when the window loses the focus and taken again when it comes back, and given
 * back at close.
 */
final class ToolkitStory {
    /** The toolkit's window, with a widget that fills it and says what it got. */
    interface ToolkitWindow extends AutoCloseable {
        /** The window's X id, as the X server names the top-level window. */
        long xid() throws Exception;

        /** The window for the source, made as a user of the toolkit makes it. */
        MouseWindow mouseWindow() throws Exception;

        /**
         * What the toolkit's widget got next, as "press primary", "press secondary" or, for a
         * widget that is a button, "select" once its action runs; null after the patience.
         */
        String next() throws InterruptedException;
    }

    static final String[] JVM_OPTIONS = {
        "-Djava.awt.headless=false",
        "-Dovenna.tarnix.mouse.input=xinput2",
        "-Dovenna.tarnix.mouse.xtest=true",
        "-Dtarnix.test.xiDevices=" + System.getProperty("tarnix.test.xiDevices", ""),
    };

    private ToolkitStory() {
    }

    /** The child JVM's options: X Input 2 over the XTEST devices, and the toolkit's own. */
    static String[] options(String... moreOptions) {
        List<String> options = new ArrayList<>(List.of(JVM_OPTIONS));
        options.addAll(List.of(moreOptions));
        return options.toArray(new String[0]);
    }

    /**
     * The child's environment for a GTK toolkit: GLib sets SIGPIPE aside, which -Xcheck:jni
     * reports on standard output unless the runtime's signal chaining (libjsig) is preloaded, as
     * the runtime's own warning advises.
     */
    static Map<String, String> gtkEnvironment(PrivateXServer x) {
        Map<String, String> env = new HashMap<>(PrivateXServer.environment(x));
        env.put("LD_PRELOAD", System.getProperty("java.home") + "/lib/libjsig.so");
        return env;
    }

    /** What the child that told the story said: nothing but what a look at a grab can cause. */
    static void check(Child.Result r) {
        // A look at a grab holds the device for a moment, which the library can run into.
        List<String> lines = r.diagnostics().stream()
                .filter(l -> !l.matches("Could not hold X input device \\d+ for the window \\(status 1\\); trying again"))
                .collect(Collectors.toList());
        assertEquals(List.of(), lines, r.toString());
        Child.assertNoJniWarnings(r);
    }

    static void tell(Supplier<ToolkitWindow> toolkit, boolean buttonSelects) throws Exception {
        try (XDevices x = new XDevices(); ToolkitWindow window = toolkit.get()) {
            XDevices.Master alpha = x.add("alpha");
            // Into the window, away from the helper's own window, which a focus change maps.
            x.move(alpha.slave, -4000, -4000);
            x.move(alpha.slave, 60, 60);
            long xid = window.xid();
            x.focus(xid);

            // Shared: the toolkit's own widget works with the mouse, and the mouse is told apart.
            LinkedBlockingQueue<MultiMouseEvent> events = new LinkedBlockingQueue<>();
            TarnixMultiMouseEventSource shared = TarnixMultiMouseEventSource.open(window.mouseWindow(), Access.SHARED);
            int a = indexOf(shared, "alpha XTEST pointer");
            shared.addMultiMouseListener(e -> events.add(e.copy()), Delivery.PUMP_THREAD);
            x.click(alpha.slave, 1);
            assertEquals("press primary", window.next(), "shared: the toolkit's widget got the click");
            if (buttonSelects) assertEquals("select", window.next(), "shared: the toolkit's button ran its action");
            expect(events, MultiMouseEvent.MOUSE_PRESSED, MultiMouseEvent.PRIMARY_BUTTON, a);
            assertFalse(x.grabbed(alpha.slave), "shared: the device is grabbed");
            shared.close();

            // Exclusive: the mouse is the library's alone while the window has the focus.
            events.clear();
            TarnixMultiMouseEventSource exclusive = TarnixMultiMouseEventSource.open(window.mouseWindow());
            a = indexOf(exclusive, "alpha XTEST pointer");
            exclusive.addMultiMouseListener(e -> events.add(e.copy()), Delivery.PUMP_THREAD);
            awaitGrab(x, alpha.slave, true);
            x.click(alpha.slave, 3);
            expect(events, MultiMouseEvent.MOUSE_PRESSED, MultiMouseEvent.SECONDARY_BUTTON, a);

            // The focus away: let go; back: taken again, and the mouse's events come again.
            long other = x.window();
            x.focus(other);
            awaitGrab(x, alpha.slave, false);
            x.focus(xid);
            awaitGrab(x, alpha.slave, true);
            events.clear();
            x.move(alpha.slave, 3, 0);
            MultiMouseEvent moved = nextOf(events, a);
            assertEquals(MultiMouseEvent.MOUSE_MOVED, moved.getKind(), moved.toString());
            assertEquals(3, moved.getDx(), moved.toString());

            // Closed: given back. The toolkit's next press is this primary one: the secondary
            // click made while the library held the mouse never reached it.
            exclusive.close();
            awaitGrab(x, alpha.slave, false);
            x.click(alpha.slave, 1);
            assertEquals("press primary", window.next(), "exclusive: the toolkit got the held mouse's click");
            // The master stays until the server goes: GTK still sets cursors on it as it closes.
        }
        // AWT's toolkit never started: beside a GTK toolkit its X error handler is a second one.
        for (Thread t : Thread.getAllStackTraces().keySet()) {
            assertFalse(t.getName().startsWith("AWT-"), "the source started AWT: " + t.getName());
        }
    }

    /**
     * Shared in the background: the mice are read while another window has the focus, set up at
     * open, and the toolkit's widget still gets its clicks.
     */
    static void tellInBackground(Supplier<ToolkitWindow> toolkit) throws Exception {
        try (XDevices x = new XDevices(); ToolkitWindow window = toolkit.get()) {
            XDevices.Master alpha = x.add("alpha");
            x.move(alpha.slave, -4000, -4000);
            x.move(alpha.slave, 60, 60);
            long xid = window.xid();
            long other = x.window();
            x.focus(other);
            LinkedBlockingQueue<MultiMouseEvent> events = new LinkedBlockingQueue<>();
            TarnixMultiMouseEventSource source =
                    TarnixMultiMouseEventSource.open(window.mouseWindow(), Access.SHARED_IN_BACKGROUND);
            int a = indexOf(source, "alpha XTEST pointer");
            source.addMultiMouseListener(e -> events.add(e.copy()), Delivery.PUMP_THREAD);
            x.click(alpha.slave, 1);
            expect(events, MultiMouseEvent.MOUSE_PRESSED, MultiMouseEvent.PRIMARY_BUTTON, a);
            assertEquals("press primary", window.next(), "the toolkit's widget got the click");
            // The window's focus comes and goes: the mice are read throughout.
            x.focus(xid);
            x.focus(other);
            events.clear();
            x.move(alpha.slave, 2, 0);
            MultiMouseEvent moved = nextOf(events, a);
            assertEquals(MultiMouseEvent.MOUSE_MOVED, moved.getKind(), moved.toString());
            assertEquals(2, moved.getDx(), moved.toString());
            source.close();
        }
    }

    private static int indexOf(TarnixMultiMouseEventSource source, String name) {
        for (MouseDevice d : source.getMice()) {
            if (d.getName().equals(name)) return d.getIndex();
        }
        throw new AssertionError(name + " is not among the mice " + source.getMice()
                + " (the window had the focus, so they were set up at open)");
    }

    private static MultiMouseEvent nextOf(LinkedBlockingQueue<MultiMouseEvent> events, int mouse)
            throws InterruptedException {
        while (true) {
            MultiMouseEvent e = events.poll(Rig.PATIENCE_MS, TimeUnit.MILLISECONDS);
            assertNotNull(e, "no event of mouse " + mouse);
            if (e.getMouse() == mouse) return e;
        }
    }

    private static void expect(LinkedBlockingQueue<MultiMouseEvent> events, int kind, int button, int mouse)
            throws InterruptedException {
        MultiMouseEvent e = nextOf(events, mouse);
        assertEquals(kind, e.getKind(), e.toString());
        assertEquals(button, e.getButtons(), e.toString());
    }

    static void awaitGrab(XDevices x, int slave, boolean grabbed) throws Exception {
        long end = System.currentTimeMillis() + Rig.PATIENCE_MS;
        while (x.grabbed(slave) != grabbed) {
            assertTrue(System.currentTimeMillis() < end, "device " + slave + (grabbed ? " was not grabbed" : " stayed grabbed"));
            Thread.sleep(10);
        }
    }

    /**
     * task's result, run on the toolkit's own thread through post (Platform::runLater,
     * Display::syncExec), with what it throws thrown here.
     */
    static <T> T onToolkitThread(Consumer<Runnable> post, Supplier<T> task) {
        AtomicReference<T> result = new AtomicReference<>();
        AtomicReference<RuntimeException> failure = new AtomicReference<>();
        CountDownLatch done = new CountDownLatch(1);
        post.accept(() -> {
            try {
                result.set(task.get());
            } catch (RuntimeException e) {
                failure.set(e);
            } finally {
                done.countDown();
            }
        });
        try {
            assertTrue(done.await(Rig.PATIENCE_MS, TimeUnit.MILLISECONDS), "the toolkit's thread did not answer");
        } catch (InterruptedException e) {
            throw new AssertionError(e);
        }
        if (failure.get() != null) throw failure.get();
        return result.get();
    }

    /** Lines of a toolkit's widget, as next() hands them on. */
    static final class Lines {
        private final LinkedBlockingQueue<String> lines = new LinkedBlockingQueue<>();

        void add(String line) {
            lines.add(line);
        }

        String next() throws InterruptedException {
            return lines.poll(Rig.PATIENCE_MS, TimeUnit.MILLISECONDS);
        }
    }
}
