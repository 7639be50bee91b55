package ovenna.tarnix.mouse.testing;

import java.awt.Canvas;
import java.awt.EventQueue;
import java.awt.Frame;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicReference;

import ovenna.tarnix.mouse.Delivery;
import ovenna.tarnix.mouse.MouseDeviceListener;
import ovenna.tarnix.mouse.MultiMouseEvent;
import ovenna.tarnix.mouse.MultiMouseListener;
import ovenna.tarnix.mouse.sim.SimulatedMice;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

/**
 * A scenario's world inside a child JVM: simulated mice, a real AWT frame with a canvas, the
 * natives on a bare host object, and a record of every callback with the thread it came on.
 */
public final class Rig {
    static {
        System.loadLibrary("tarnixsim");
    }

    public static final String PUMP_THREAD = "tarnix pump";
    /** An odd size, so that the canvas's X window is told from every other by its geometry. */
    public static final int CANVAS_WIDTH = 123;
    public static final int CANVAS_HEIGHT = 77;

    public final Natives natives;
    private Frame frame;
    private Canvas canvas;
    private Thread pump;
    private final LinkedBlockingQueue<String> calls = new LinkedBlockingQueue<>();
    private final List<String> offPumpCalls = new ArrayList<>();

    /** A rig whose library is loaded, with no mouse plugged in yet. */
    public Rig() {
        this(true);
    }

    /** A rig that loads the library only when asked to. */
    public Rig(boolean loadLibrary) {
        if (!loadLibrary) {
            natives = null;
            return;
        }
        natives = new Natives();
        natives.source.addMultiMouseListener(new MultiMouseListener() {
            @Override
            public void mouseEvent(MultiMouseEvent e) {
                record(e.getKind() + " " + e.getButtons() + " " + e.getX() + " " + e.getY() + " " + e.getZ()
                        + " " + e.getClickCount() + " " + e.getMouse());
            }
        }, Delivery.PUMP_THREAD);
        natives.source.addMouseDeviceListener(new MouseDeviceListener() {
            @Override
            public void mouseAdded(int count) {
                record("addDevice");
            }

            @Override
            public void mouseRemoved(int count) {
                record("removeDevice");
            }
        }, Delivery.PUMP_THREAD);
    }

    private void record(String call) {
        if (!Thread.currentThread().getName().equals(PUMP_THREAD)) {
            synchronized (offPumpCalls) {
                offPumpCalls.add(call);
            }
        }
        calls.add(call);
    }

    private static int plugged;

    /** Plugs in n simulated mice; returns the id of the first. */
    public static synchronized int plugIn(int n) {
        int first = -1;
        for (int i = 0; i < n; i++) {
            int id = SimulatedMice.plugIn();
            if (first < 0) first = id;
            plugged = id + 1;
        }
        return first;
    }

    /** Shows a frame with a canvas and returns the canvas, once it has its native window. */
    public Canvas canvas() {
        if (canvas == null) {
            onEdt(() -> {
                frame = new Frame("tarnixmouse test");
                // The X server is shared: a scenario that needs the real focus (the demo's) keeps it.
                frame.setFocusableWindowState(false);
                frame.setLayout(null);
                frame.setSize(CANVAS_WIDTH + 200, CANVAS_HEIGHT + 150);
                canvas = new Canvas();
                canvas.setBounds(40, 60, CANVAS_WIDTH, CANVAS_HEIGHT);
                frame.add(canvas);
                frame.setVisible(true);
            });
        }
        return canvas;
    }

    /**
     * A rig with {@code mice} simulated mice set up by init (which must answer mice - 1: the first
     * takes the reserved slot) and the pump waiting.
     */
    public static Rig running(int mice) {
        plugIn(mice);
        Rig rig = new Rig();
        assertEquals(mice - 1, rig.init(), "init");
        rig.startPump();
        return rig;
    }

    /** init with the canvas. */
    public int init() {
        return natives.init(canvas());
    }

    /**
     * Starts getEvents on a thread of its own, as the host class does, and returns once it waits:
     * a change of every mouse, which reports nothing, is left for it to take in first, so that
     * awaitIdle cannot answer before the pump runs.
     */
    public Thread startPump() {
        pump = new Thread(natives::getEvents, PUMP_THREAD);
        pump.setDaemon(true);
        pump.start();
        int mice;
        synchronized (Rig.class) {
            mice = plugged;
        }
        for (int m = 0; m < mice; m++) SimulatedMice.move(m, 0, 0, 0);
        awaitIdle();
        return pump;
    }

    public Thread pump() {
        return pump;
    }

    /** Bounds the waits of a scenario: a hang fails it, a loaded machine does not. */
    public static final long PATIENCE_MS = 60_000;

    /** Waits until the pump has dealt with everything that is pending. */
    public static void awaitIdle() {
        assertTrue(SimulatedMice.awaitIdle(PATIENCE_MS), "the pump did not become idle");
    }

    /** Every callback recorded so far, removed from the record. */
    public List<String> takeCalls() {
        List<String> out = new ArrayList<>();
        calls.drainTo(out);
        return out;
    }

    /** Callbacks that came on a thread other than the pump. */
    public List<String> offPumpCalls() {
        synchronized (offPumpCalls) {
            return new ArrayList<>(offPumpCalls);
        }
    }

    /** A callback as recorded: kind, buttons, x, y, z, click count, mouse. */
    public static String event(int kind, int buttons, int x, int y, int z, int clicks, int mouse) {
        return kind + " " + buttons + " " + x + " " + y + " " + z + " " + clicks + " " + mouse;
    }

    /** Waits for the pump thread to end. */
    public void joinPump() throws InterruptedException {
        pump.join(PATIENCE_MS);
        assertTrue(!pump.isAlive(), "getEvents did not return");
    }

    public static void onEdt(Runnable r) {
        AtomicReference<Throwable> failure = new AtomicReference<>();
        try {
            EventQueue.invokeAndWait(() -> {
                try {
                    r.run();
                } catch (Throwable t) {
                    failure.set(t);
                }
            });
        } catch (Exception e) {
            throw new AssertionError(e);
        }
        if (failure.get() != null) throw new AssertionError(failure.get());
    }

    /** Holds the pump inside its next event callback until the test opens it. */
    public static final class Hold {
        private final java.util.concurrent.CountDownLatch entered = new java.util.concurrent.CountDownLatch(1);
        private final java.util.concurrent.CountDownLatch open = new java.util.concurrent.CountDownLatch(1);

        /** Waits until the pump is held. */
        public void awaitHeld() throws InterruptedException {
            assertTrue(entered.await(PATIENCE_MS, TimeUnit.MILLISECONDS), "the pump was not held");
        }

        /** Lets the pump go on. */
        public void release() {
            open.countDown();
        }
    }

    /** Holds the pump in the next event callback of this rig's source. */
    public Hold holdPumpInNextEvent() {
        Hold hold = new Hold();
        natives.source.addMultiMouseListener(e -> {
            if (hold.entered.getCount() == 0) return;
            hold.entered.countDown();
            try {
                hold.open.await();
            } catch (InterruptedException ex) {
                throw new AssertionError(ex);
            }
        }, Delivery.PUMP_THREAD);
        return hold;
    }
}
