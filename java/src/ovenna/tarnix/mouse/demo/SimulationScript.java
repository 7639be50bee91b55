package ovenna.tarnix.mouse.demo;

import java.awt.EventQueue;
import java.awt.event.WindowAdapter;
import java.awt.event.WindowEvent;
import java.awt.event.WindowFocusListener;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.atomic.AtomicReference;

import ovenna.tarnix.mouse.Delivery;
import ovenna.tarnix.mouse.MouseDeviceListener;
import ovenna.tarnix.mouse.TarnixMultiMouseEventSource;
import ovenna.tarnix.mouse.sim.SimulatedMice;

/**
 * Drives simulated mice along scripted paths, with clicks, a drag and a mouse plugged in and out
 * again, one step at a time: after every step it waits until the pump has read everything.
 *
 * <p>The library's clock moves only when told to. Live, the script sleeps between steps and moves
 * the clock by the time that really passed, so that a double click is one; for a picture it does
 * not sleep and moves the clock by the time it would have slept, which gives the same events.
 */
final class SimulationScript {
    // A wheel's turn of one notch, in the units of move's dz.
    private static final int WHEEL_NOTCH = 120;

    /** The library counts the mice again at a poll more than this long after the previous count. */
    private static final long RESCAN_INTERVAL_MS = 5000;
    private static final long STEP_MS = 16;
    /** Bounds every wait of the script: a hang ends the demo, a loaded machine does not. */
    private static final long PATIENCE_MS = 60_000;
    private static final long ASK_AGAIN_MS = 1000;

    private final TarnixMultiMouseEventSource source;
    private final DemoWindow window;
    private final List<Integer> mice;
    private final boolean live;
    private long lastNanos = System.nanoTime();
    private long carriedNanos;
    private int dragging;

    private SimulationScript(TarnixMultiMouseEventSource source, DemoWindow window, List<Integer> mice, boolean live) {
        this.source = source;
        this.window = window;
        this.mice = mice;
        this.live = live;
    }

    /**
     * Plugs in the simulated mice, before the source enumerates them: first the one that stands for
     * the system's own mouse, which the library reserves, then the {@code count} that it tells apart.
     */
    static List<Integer> plugIn(int count) {
        SimulatedMice.plugIn();
        List<Integer> ids = new ArrayList<>();
        for (int i = 0; i < count; i++) ids.add(SimulatedMice.plugIn());
        return ids;
    }

    static SimulationScript forWindow(DemoWindow window, List<Integer> mice, boolean live) {
        return new SimulationScript(window.source(), window, mice, live);
    }

    /** One round: wander, a mouse plugged in and out, wander, a click, a double click, a drag. */
    void runOnce() throws InterruptedException {
        runToDrag();
        endDrag();
    }

    /**
     * The round up to its drag, the button held and the mouse moved: the moment the picture of
     * the demo shows.
     */
    void runToDrag() throws InterruptedException {
        int n = mice.size();
        awaitSetUp(n);
        wander(mice, 60, 0);

        int extra = SimulatedMice.plugIn();
        rescanUntil(n + 1);
        List<Integer> withExtra = new ArrayList<>(mice);
        withExtra.add(extra);
        wander(withExtra, 50, 1);
        click(extra, 1);

        SimulatedMice.unplug(extra);
        rescanUntil(n);
        wander(mice, 60, 2);

        click(mice.get(0), 1);
        click(mice.get(1 % n), 2);
        drag(mice.get(2 % n));
    }

    /** Rounds until the thread is interrupted. */
    void runForever() throws InterruptedException {
        while (!Thread.currentThread().isInterrupted()) {
            runOnce();
            pause(1500);
        }
    }

    // Closed loops around where each mouse is, a different figure for each.
    private void wander(List<Integer> ids, int steps, int round) throws InterruptedException {
        int n = ids.size();
        double ax = Math.max(8, Math.min(90, window.areaWidth() / (2.0 * (n + 1)) - 30));
        double ay = Math.max(8, Math.min(70, window.areaHeight() / 6.0));
        int[][] last = new int[n][2];
        for (int s = 1; s <= steps; s++) {
            double t = 2 * Math.PI * s / steps;
            for (int i = 0; i < n; i++) {
                int fx = 1 + (i + round) % 2;
                int fy = 1 + (i + round + 1) % 3;
                int x = (int) Math.round(ax * Math.sin(fx * t));
                int y = (int) Math.round(ay * Math.sin(fy * t) * (i % 2 == 0 ? 1 : -1));
                SimulatedMice.move(ids.get(i), x - last[i][0], y - last[i][1], i == 2 && s % 10 == 0 ? WHEEL_NOTCH : 0);
                last[i][0] = x;
                last[i][1] = y;
            }
            step(STEP_MS);
        }
    }

    // Three quarters of a circle, the button held: the release (endDrag) is away from the press,
    // so no click.
    private void drag(int mouse) throws InterruptedException {
        dragging = mouse;
        SimulatedMice.setButtons(mouse, 1);
        step(60);
        int steps = 48;
        double r = Math.max(10, Math.min(55, window.areaHeight() / 8.0));
        int lastX = 0;
        int lastY = 0;
        for (int s = 1; s <= steps; s++) {
            double t = 1.5 * Math.PI * s / steps;
            int x = (int) Math.round(r * Math.sin(t));
            int y = (int) Math.round(r * (1 - Math.cos(t)));
            SimulatedMice.move(mouse, x - lastX, y - lastY, 0);
            lastX = x;
            lastY = y;
            step(STEP_MS);
        }
    }

    /** Releases the button of the drag that the round ends with. */
    void endDrag() throws InterruptedException {
        SimulatedMice.setButtons(dragging, 0);
        step(200);
    }

    private void click(int mouse, int times) throws InterruptedException {
        for (int i = 0; i < times; i++) {
            SimulatedMice.setButtons(mouse, 1);
            step(70);
            SimulatedMice.setButtons(mouse, 0);
            step(110);
        }
        step(300);
    }

    // The source sets the mice up once its window has the focus, which an X server without a
    // window manager can leave unanswered at the first request: asked again until it comes. The
    // focus is the moment to know whether the library reads these mice at all (another input
    // system chosen by its property reads others): then the demo ends at once, not at the bound.
    // Live, the user may give the window the focus whenever they like.
    void awaitSetUp(int count) throws InterruptedException {
        Object news = new Object();
        AtomicReference<String> failure = new AtomicReference<>();
        MouseDeviceListener added = new MouseDeviceListener() {
            @Override
            public void mouseAdded(int n) {
                synchronized (news) {
                    news.notifyAll();
                }
            }

            @Override
            public void mouseRemoved(int n) {}
        };
        // Added after the source's own, so it runs once the source has set the mice up.
        WindowFocusListener focus = new WindowAdapter() {
            @Override
            public void windowGainedFocus(WindowEvent e) {
                if (!simulationTaken()) failure.compareAndSet(null, notTaken());
                synchronized (news) {
                    news.notifyAll();
                }
            }
        };
        source.addMouseDeviceListener(added, Delivery.PUMP_THREAD);
        EventQueue.invokeLater(() -> {
            window.addFocusListener(focus);
            if (window.isFocused() && !simulationTaken()) failure.compareAndSet(null, notTaken());
        });
        try {
            long deadline = System.nanoTime() + PATIENCE_MS * 1_000_000L;
            while (source.getMouseCount() < count) {
                if (failure.get() != null) throw new IllegalStateException(failure.get());
                long left = live ? ASK_AGAIN_MS : (deadline - System.nanoTime()) / 1_000_000L;
                if (left <= 0) throw new IllegalStateException("the window never had the focus, so no mouse was set up");
                EventQueue.invokeLater(window::askForFocus);
                synchronized (news) {
                    news.wait(Math.min(left, ASK_AGAIN_MS));
                }
            }
        } finally {
            source.removeMouseDeviceListener(added);
            EventQueue.invokeLater(() -> window.removeFocusListener(focus));
        }
    }

    // The source binds every simulated mouse to its window when it sets them up.
    private boolean simulationTaken() {
        for (int id : mice) {
            if (SimulatedMice.window(id) == 0) return false;
        }
        return true;
    }

    private static String notTaken() {
        return "the window has the focus, but the library does not read the simulated mice (is "
                + MultiMouseDemo.INPUT_PROPERTY + "=" + System.getProperty(MultiMouseDemo.INPUT_PROPERTY)
                + " choosing another input system?)";
    }

    // The library notices a change only at a poll, which a motion starts, once the interval is over.
    void rescanUntil(int count) throws InterruptedException {
        for (int attempt = 0; attempt < 5 && source.getMouseCount() != count; attempt++) {
            SimulatedMice.advanceClock(RESCAN_INTERVAL_MS + 1);
            SimulatedMice.move(mice.get(0), 1, 0, 0);
            step(STEP_MS);
            SimulatedMice.move(mice.get(0), -1, 0, 0);
            step(STEP_MS);
        }
        if (source.getMouseCount() != count) {
            throw new IllegalStateException("the library did not see " + count + " mice but " + source.getMouseCount());
        }
    }

    private void step(long ms) throws InterruptedException {
        if (!SimulatedMice.awaitIdle(PATIENCE_MS)) {
            throw new IllegalStateException("the library did not read the simulated mice");
        }
        pause(ms);
    }

    private void pause(long ms) throws InterruptedException {
        if (!live) {
            SimulatedMice.advanceClock(ms);
            return;
        }
        Thread.sleep(ms);
        long now = System.nanoTime();
        long elapsed = now - lastNanos + carriedNanos;
        lastNanos = now;
        long whole = elapsed / 1_000_000;
        carriedNanos = elapsed - whole * 1_000_000;
        SimulatedMice.advanceClock(whole);
    }
}
