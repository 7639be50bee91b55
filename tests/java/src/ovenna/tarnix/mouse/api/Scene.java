package ovenna.tarnix.mouse.api;

import java.awt.BorderLayout;
import java.awt.Canvas;
import java.awt.Component;
import java.awt.Dimension;
import java.awt.EventQueue;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.atomic.AtomicReference;

import javax.swing.JFrame;
import javax.swing.JPanel;

import ovenna.tarnix.mouse.MouseDeviceListener;
import ovenna.tarnix.mouse.MultiMouseEvent;
import ovenna.tarnix.mouse.MultiMouseListener;
import ovenna.tarnix.mouse.TarnixMultiMouseEventSource;
import ovenna.tarnix.mouse.sim.SimulatedMice;
import ovenna.tarnix.mouse.testing.Rig;

import static org.junit.jupiter.api.Assertions.fail;

/**
 * A scenario of the public API inside a child JVM: simulated mice, a window, and a source opened
 * for it as a program would. Java's mouse m is simulated mouse m + 1: the first one plugged in
 * takes the reserved slot.
 */
final class Scene {
    static {
        System.loadLibrary("tarnixsim");
    }

    /** The library counts the mice again at a poll more than this long after the last count. */
    static final long RESCAN_INTERVAL_MS = 5000;

    /** What the source is opened for. */
    enum Target { CANVAS, FRAME, SWING_PANEL }

    /** A frame whose focus the test gives and takes (see {@link TestWindows}). */
    static final class TestFrame extends JFrame implements TestWindows.Focus {
        private static final long serialVersionUID = 1L;
        private volatile boolean focused;

        TestFrame() {
            this("tarnixmouse api test");
        }

        TestFrame(String title) {
            super(title);
            setFocusableWindowState(false);
        }

        @Override
        public boolean isFocused() {
            return focused;
        }

        @Override
        public void focusEvent(boolean gained) {
            focused = gained;
            processWindowFocusEvent(TestWindows.event(this, gained));
        }
    }

    final TestFrame frame;
    final Component component;
    final TarnixMultiMouseEventSource source;

    private Scene(TestFrame frame, Component component, boolean open) {
        this.frame = frame;
        this.component = component;
        this.source = open ? new TarnixMultiMouseEventSource(component) : null;
    }

    /** {@code attached} simulated mice and a shown frame with a canvas, for a source the test opens. */
    static Scene unopened(int attached) {
        return open(attached, Target.CANVAS, false, false);
    }

    /** {@code attached} simulated mice, and a source for a canvas in a shown frame. */
    static Scene open(int attached) {
        return open(attached, Target.CANVAS);
    }

    static Scene open(int attached, Target target) {
        return open(attached, target, true);
    }

    /** {@code attached} simulated mice and a shown frame, focused or not when the source opens. */
    static Scene open(int attached, Target target, boolean focused) {
        return open(attached, target, focused, true);
    }

    private static Scene open(int attached, Target target, boolean focused, boolean open) {
        Rig.plugIn(attached);
        AtomicReference<TestFrame> frame = new AtomicReference<>();
        AtomicReference<Component> component = new AtomicReference<>();
        Rig.onEdt(() -> {
            TestFrame f = new TestFrame();
            component.set(build(f, target));
            f.pack();
            f.setVisible(true);
            frame.set(f);
        });
        if (focused) TestWindows.focus(frame.get(), true);
        return new Scene(frame.get(), component.get(), open);
    }

    private static Component build(TestFrame f, Target target) {
        switch (target) {
            case CANVAS: {
                Canvas c = new Canvas();
                c.setPreferredSize(new Dimension(160, 120));
                f.getContentPane().add(c, BorderLayout.CENTER);
                return c;
            }
            case FRAME:
                f.getContentPane().setPreferredSize(new Dimension(160, 120));
                return f;
            case SWING_PANEL: {
                JPanel outer = new JPanel(new BorderLayout());
                JPanel inner = new JPanel();
                inner.setPreferredSize(new Dimension(160, 120));
                outer.add(inner, BorderLayout.CENTER);
                f.getContentPane().add(outer, BorderLayout.CENTER);
                return inner;
            }
            default:
                throw new AssertionError(target);
        }
    }

    /** A frame with a canvas that has no native window yet. */
    static Canvas undisplayedCanvas() {
        AtomicReference<Canvas> c = new AtomicReference<>();
        Rig.onEdt(() -> {
            JFrame f = new JFrame();
            Canvas canvas = new Canvas();
            f.getContentPane().add(canvas);
            c.set(canvas);
        });
        return c.get();
    }

    /** Waits until the source has set up {@code count} mice; a bound on a hang. */
    static void awaitMouseCount(Scene s, int count) throws InterruptedException {
        for (int i = 0; i < 6000 && s.source.getMouseCount() < count; i++) Thread.sleep(10);
        if (s.source.getMouseCount() < count) fail("the source set up " + s.source.getMouseCount() + " mice");
        Rig.awaitIdle();
    }

    /** Motion of Java's mouse {@code mouse}, and the pump done with it. */
    static void move(int mouse, int dx, int dy, int dz) {
        SimulatedMice.move(mouse + 1, dx, dy, dz);
        Rig.awaitIdle();
    }

    /** The buttons of Java's mouse {@code mouse}, and the pump done with them. */
    static void buttons(int mouse, int mask) {
        SimulatedMice.setButtons(mouse + 1, mask);
        Rig.awaitIdle();
    }

    /** Lets the library count the mice again, at the poll that a motion of mouse 0 starts. */
    static void rescan() {
        SimulatedMice.advanceClock(RESCAN_INTERVAL_MS + 1);
        move(0, 1, 0, 0);
    }

    /** Waits until the event dispatch thread has run everything queued so far. */
    static void flushEdt() {
        Rig.onEdt(() -> {});
    }

    static boolean pumpAlive() {
        for (Thread t : Thread.getAllStackTraces().keySet()) {
            if (t.getName().equals(TarnixMultiMouseEventSource.PUMP_THREAD_NAME) && t.isAlive()) return true;
        }
        return false;
    }

    /** Waits for the pump thread to end; a bound on a hang, not a measure of speed. */
    static void awaitPumpEnd() throws InterruptedException {
        long end = System.nanoTime() + Rig.PATIENCE_MS * 1_000_000L;
        while (pumpAlive() && System.nanoTime() - end < 0) Thread.sleep(10);
        if (pumpAlive()) fail("the pump thread did not end");
    }

    /** Records every call it gets, as Rig.event writes events, with the thread it came on. */
    static final class Recorder implements MultiMouseListener, MouseDeviceListener {
        private final List<String> calls = new ArrayList<>();
        private final List<String> threads = new ArrayList<>();

        @Override
        public void mouseEvent(MultiMouseEvent e) {
            record(Rig.event(e.getKind(), e.getButtons(), e.getX(), e.getY(), e.getZ(), e.getClickCount(), e.getMouse()));
        }

        @Override
        public void mouseAdded(int count) {
            record("added " + count);
        }

        @Override
        public void mouseRemoved(int count) {
            record("removed " + count);
        }

        synchronized void record(String call) {
            calls.add(call);
            threads.add(EventQueue.isDispatchThread() ? "EDT" : Thread.currentThread().getName());
        }

        /** Every call so far, those queued for the event dispatch thread included. */
        List<String> calls() {
            if (!EventQueue.isDispatchThread()) flushEdt();
            synchronized (this) {
                return new ArrayList<>(calls);
            }
        }

        /** The distinct threads the calls came on, as far as {@link #calls()} has seen them. */
        synchronized List<String> threads() {
            List<String> out = new ArrayList<>();
            for (String t : threads) if (!out.contains(t)) out.add(t);
            return out;
        }
    }
}
