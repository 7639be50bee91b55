package ovenna.tarnix.mouse;

import java.awt.Component;
import java.awt.EventQueue;
import java.awt.Window;
import java.awt.event.WindowEvent;
import java.awt.event.WindowFocusListener;
import java.util.ArrayList;
import java.util.List;
import java.util.Objects;
import java.util.concurrent.CopyOnWriteArrayList;
import java.util.concurrent.atomic.AtomicBoolean;

/**
 * Mouse events from several physical mice, told apart: the one entry point of the library.
 *
 * <p>Open a source for a component of your window once the component is displayable (after the
 * window's {@code pack()} or {@code setVisible(true)}): every mouse is then bound exclusively to
 * that window, and each keeps a virtual position of its own. AWT and Swing components alike will
 * do; the window is that of the component's nearest heavyweight ancestor. Add listeners, and close the source
 * when done:
 *
 * <pre>{@code
 * TarnixMultiMouseEventSource mice = TarnixMultiMouseEventSource.open(frame);
 * mice.addMultiMouseListener(e -> System.out.println(e), Delivery.EVENT_DISPATCH_THREAD);
 * ...
 * mice.close();
 * }</pre>
 *
 * <p>Events are read on a daemon thread of the source's own, named {@value #PUMP_THREAD_NAME}.
 * Listeners are called there by default, or on the AWT event dispatch thread if added with
 * {@link Delivery#EVENT_DISPATCH_THREAD}. A {@link RuntimeException} that a listener throws is
 * reported once per listener to the uncaught-exception handler of the thread and does not stop the
 * other listeners or later events; an {@link Error} is not caught.
 *
 * <p>The source watches the focus of the component's window and re-acquires the mice whenever the
 * window regains it, as exclusive mice need.
 *
 * <p>The native library keeps one state for the whole process and can be started only once:
 * <b>only one source can ever be opened in a process</b>. A second one is refused while the first
 * is open, and also after it has been closed. All methods are thread-safe.
 */
public final class TarnixMultiMouseEventSource implements AutoCloseable {
    static {
        NativeLibrary.load();
    }

    /** The name of the thread that reads the mice and calls the pump-thread listeners. */
    public static final String PUMP_THREAD_NAME = "tarnix pump";

    private static final long CLOSE_WAIT_MS = 2000;

    private static final Object PROCESS_LOCK = new Object();
    private static boolean started;
    private static TarnixMultiMouseEventSource openSource;

    private final CopyOnWriteArrayList<Registration<MultiMouseListener>> mouseListeners = new CopyOnWriteArrayList<>();
    private final CopyOnWriteArrayList<Registration<MouseDeviceListener>> deviceListeners = new CopyOnWriteArrayList<>();
    private volatile int mouseCount;

    // Held across each native setting and terminate, so that no native method follows terminate.
    private final Object nativeLock = new Object();
    private volatile boolean closed;
    private long clickSpanAtClose;
    private final Window window;
    private final WindowFocusListener focusWatch;
    private final Thread pump;

    /** A bare object for driving the natives directly; it has no window, pump or focus watch. */
    private TarnixMultiMouseEventSource() {
        window = null;
        focusWatch = null;
        pump = null;
    }

    /**
     * Opens the source for a component: binds every attached mouse to the component's window and
     * starts reading them. May be called on any thread, the event dispatch thread included.
     *
     * @param component a displayable component of the window that receives the mice, or the window
     * @throws NullPointerException if {@code component} is null
     * @throws IllegalStateException if the component is not displayable yet, or a source has already
     *     been opened in this process (see the class description)
     * @throws UnsatisfiedLinkError if the native library cannot be loaded
     */
    public TarnixMultiMouseEventSource(Component component) {
        Objects.requireNonNull(component, "component");
        if (!component.isDisplayable()) {
            throw new IllegalStateException("the component is not displayable yet: open the source after its window's "
                    + "pack() or setVisible(true), when it has a native window");
        }
        synchronized (PROCESS_LOCK) {
            if (openSource != null) {
                throw new IllegalStateException("a TarnixMultiMouseEventSource is already open in this process: the native "
                        + "library serves one source per process, use that one");
            }
            if (started) {
                throw new IllegalStateException("a TarnixMultiMouseEventSource was already opened and closed in this "
                        + "process: the native library can be started only once per process");
            }
            started = true;
            openSource = this;
        }
        mouseCount = Math.max(0, init(heavyweight(component)));
        window = component instanceof Window ? (Window) component : windowAncestor(component);
        if (window != null) {
            focusWatch = new WindowFocusListener() {
                @Override
                public void windowGainedFocus(WindowEvent e) {
                    synchronized (nativeLock) {
                        if (!closed) gainedFocus();
                    }
                }

                @Override
                public void windowLostFocus(WindowEvent e) {}
            };
            window.addWindowFocusListener(focusWatch);
        } else {
            focusWatch = null;
        }
        pump = new Thread(this::getEvents, PUMP_THREAD_NAME);
        pump.setDaemon(true);
        pump.start();
    }

    /**
     * Opens the source for a component; the same as the constructor.
     *
     * @param component a displayable component of the window that receives the mice, or the window
     * @return the open source
     * @throws NullPointerException if {@code component} is null
     * @throws IllegalStateException if the component is not displayable yet, or a source has already
     *     been opened in this process
     * @throws UnsatisfiedLinkError if the native library cannot be loaded
     */
    public static TarnixMultiMouseEventSource open(Component component) {
        return new TarnixMultiMouseEventSource(component);
    }

    /**
     * Loads the native library now if it is not loaded yet, as opening a source does: from the
     * library path ({@code java.library.path}) where it is found there, else from the jar. The Linux
     * build's simulated mice ({@link ovenna.tarnix.mouse.sim.SimulatedMice}) can be used after it.
     *
     * @throws UnsatisfiedLinkError if the library cannot be loaded
     */
    public static void loadNativeLibrary() {
        NativeLibrary.load();
    }

    // The native window interface knows only components with a native peer of their own; a Swing
    // component draws into its nearest heavyweight ancestor's window, which is the one to bind.
    private static Component heavyweight(Component c) {
        Component h = c;
        while (h.isLightweight() && h.getParent() != null) h = h.getParent();
        return h;
    }

    private static Window windowAncestor(Component c) {
        for (Component p = c.getParent(); p != null; p = p.getParent()) {
            if (p instanceof Window) return (Window) p;
        }
        return null;
    }

    /**
     * Adds a listener for the events of every mouse, called on the pump thread.
     *
     * @param listener the listener; null is ignored
     */
    public void addMultiMouseListener(MultiMouseListener listener) {
        addMultiMouseListener(listener, Delivery.PUMP_THREAD);
    }

    /**
     * Adds a listener for the events of every mouse, called on the thread that {@code delivery}
     * names. A listener added twice is called twice.
     *
     * @param listener the listener; null is ignored
     * @param delivery where it is called
     * @throws NullPointerException if {@code delivery} is null
     */
    public void addMultiMouseListener(MultiMouseListener listener, Delivery delivery) {
        Objects.requireNonNull(delivery, "delivery");
        if (listener != null) mouseListeners.add(new Registration<>(listener, delivery));
    }

    /**
     * Removes a listener added before (its first registration, if added more than once). A
     * listener on the event dispatch thread still gets what happened while it was registered.
     *
     * @param listener the listener; null or one not added is ignored
     */
    public void removeMultiMouseListener(MultiMouseListener listener) {
        remove(mouseListeners, listener);
    }

    /**
     * Adds a listener for mice plugged in or out, called on the pump thread.
     *
     * @param listener the listener; null is ignored
     */
    public void addMouseDeviceListener(MouseDeviceListener listener) {
        addMouseDeviceListener(listener, Delivery.PUMP_THREAD);
    }

    /**
     * Adds a listener for mice plugged in or out, called on the thread that {@code delivery} names.
     *
     * @param listener the listener; null is ignored
     * @param delivery where it is called
     * @throws NullPointerException if {@code delivery} is null
     */
    public void addMouseDeviceListener(MouseDeviceListener listener, Delivery delivery) {
        Objects.requireNonNull(delivery, "delivery");
        if (listener != null) deviceListeners.add(new Registration<>(listener, delivery));
    }

    /**
     * Removes a listener added before (its first registration, if added more than once). A
     * listener on the event dispatch thread still gets what happened while it was registered.
     *
     * @param listener the listener; null or one not added is ignored
     */
    public void removeMouseDeviceListener(MouseDeviceListener listener) {
        remove(deviceListeners, listener);
    }

    private static <L> void remove(CopyOnWriteArrayList<Registration<L>> list, L listener) {
        for (Registration<L> r : list) {
            if (r.listener == listener && list.remove(r)) return;
        }
    }

    /**
     * The number of mice that can be told apart now, indexed 0 .. count - 1. The library reserves
     * the first mouse it finds (on Windows the system's combined mouse), so this is one less than
     * the mice attached, and never below 0.
     *
     * @return the mouse count as of the last mouse plugged in or out
     */
    public int getMouseCount() {
        return mouseCount;
    }

    /**
     * Moves a mouse's virtual position; its next motion goes on from there. A mouse index that does
     * not name a mouse is ignored. After {@link #close()} this does nothing.
     *
     * @param mouse the index of the mouse
     * @param x the new x
     * @param y the new y
     * @param z the new wheel position
     */
    public void setMouseLocation(int mouse, int x, int y, int z) {
        synchronized (nativeLock) {
            if (!closed) setLocation(mouse, x, y, z);
        }
    }

    /**
     * Holds every mouse attached now inside a box, from its next sample on. Mice plugged in later
     * have no constraint; nor do the mice after a change of the attached mice, so set it again in
     * a {@link MouseDeviceListener}. After {@link #close()} this does nothing.
     *
     * @param box the box
     * @throws NullPointerException if {@code box} is null
     */
    public void setMotionConstraint(MotionConstraint box) {
        Objects.requireNonNull(box, "box");
        synchronized (nativeLock) {
            if (!closed) setMotionConstraint(box.minX(), box.maxX(), box.minY(), box.maxY(), box.minZ(), box.maxZ());
        }
    }

    /**
     * Holds one mouse inside a box, from its next sample on. A mouse index that does not name a
     * mouse is ignored. After {@link #close()} this does nothing.
     *
     * @param mouse the index of the mouse
     * @param box the box
     * @throws NullPointerException if {@code box} is null
     */
    public void setMotionConstraint(int mouse, MotionConstraint box) {
        Objects.requireNonNull(box, "box");
        synchronized (nativeLock) {
            if (!closed) {
                setMotionConstraint(mouse, box.minX(), box.maxX(), box.minY(), box.maxY(), box.minZ(), box.maxZ());
            }
        }
    }

    /** Lets every mouse move freely again. After {@link #close()} this does nothing. */
    public void clearMotionConstraint() {
        synchronized (nativeLock) {
            if (!closed) unsetMotionConstraint();
        }
    }

    /**
     * Lets one mouse move freely again. A mouse index that does not name a mouse is ignored. After
     * {@link #close()} this does nothing.
     *
     * @param mouse the index of the mouse
     */
    public void clearMotionConstraint(int mouse) {
        synchronized (nativeLock) {
            if (!closed) unsetMotionConstraint(mouse);
        }
    }

    /**
     * Sets the click span: a click counts as the next of a series (a double click, a triple click)
     * when it comes less than this long after the previous click of the same button. After
     * {@link #close()} this does nothing.
     *
     * @param millis the span in milliseconds, 0 .. {@link Integer#MAX_VALUE}; 500 at start
     * @throws IllegalArgumentException if {@code millis} is out of range
     */
    public void setClickSpan(long millis) {
        if (millis < 0 || millis > Integer.MAX_VALUE) {
            throw new IllegalArgumentException("click span out of range 0 .. " + Integer.MAX_VALUE + ": " + millis);
        }
        synchronized (nativeLock) {
            if (!closed) setClickCountTimeSpan(millis);
        }
    }

    /**
     * The click span, see {@link #setClickSpan(long)}; after {@link #close()} the span it had then.
     *
     * @return the span in milliseconds
     */
    public long getClickSpan() {
        synchronized (nativeLock) {
            return closed ? clickSpanAtClose : getClickCountTimeSpan();
        }
    }

    /**
     * Stops reading the mice and releases them; no listener is called after it, except one that is
     * running already, and events still queued for the event dispatch thread are dropped. Waits up
     * to two seconds for the pump thread to end, unless called on that thread by a listener.
     * Calling it again does nothing more. A new source cannot be opened afterwards in this process.
     */
    @Override
    public void close() {
        boolean first = false;
        synchronized (nativeLock) {
            if (!closed) {
                first = true;
                clickSpanAtClose = getClickCountTimeSpan();
                closed = true;
                terminate();
            }
        }
        if (first) {
            if (window != null) window.removeWindowFocusListener(focusWatch);
            synchronized (PROCESS_LOCK) {
                if (openSource == this) openSource = null;
            }
        }
        if (pump != null && Thread.currentThread() != pump) {
            try {
                pump.join(CLOSE_WAIT_MS);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            }
        }
    }

    private native int init(Component component);

    private native void getEvents();

    private native void gainedFocus();

    private native void terminate();

    private native void setLocation(int mouse, int x, int y, int z);

    private native void setMotionConstraint(int minX, int maxX, int minY, int maxY, int minZ, int maxZ);

    private native void setMotionConstraint(int mouse, int minX, int maxX, int minY, int maxY, int minZ, int maxZ);

    private native void unsetMotionConstraint();

    private native void unsetMotionConstraint(int mouse);

    private native void setClickCountTimeSpan(long span);

    private native long getClickCountTimeSpan();

    // The callbacks of the native library, all on the pump thread.

    private void generateMouseEvent(int kind, int buttons, int x, int y, int z, int clickCount, int mouse) {
        if (closed) return;
        MultiMouseEvent event = new MultiMouseEvent(kind, buttons, x, y, z, clickCount, mouse);
        deliver(mouseListeners, l -> l.mouseEvent(event));
    }

    private void addDevice() {
        if (closed) return;
        int count = ++mouseCount;
        deliver(deviceListeners, l -> l.mouseAdded(count));
    }

    private void removeDevice() {
        if (closed) return;
        // A rebuild in which a mouse fails its setup changes the count without a callback.
        int count = Math.max(0, mouseCount - 1);
        mouseCount = count;
        deliver(deviceListeners, l -> l.mouseRemoved(count));
    }

    private interface Call<L> {
        void on(L listener);
    }

    private <L> void deliver(CopyOnWriteArrayList<Registration<L>> listeners, Call<L> call) {
        List<Registration<L>> onEdt = null;
        for (Registration<L> r : listeners) {
            if (r.delivery == Delivery.PUMP_THREAD) {
                r.call(call);
            } else {
                if (onEdt == null) onEdt = new ArrayList<>();
                onEdt.add(r);
            }
        }
        if (onEdt == null) return;
        // The listeners registered when the event happened get it, whenever the event dispatch
        // thread comes to it. Never invokeAndWait: close() on that thread would wait for this one.
        List<Registration<L>> receivers = onEdt;
        EventQueue.invokeLater(() -> {
            for (Registration<L> r : receivers) {
                if (closed) return;
                r.call(call);
            }
        });
    }

    private static final class Registration<L> {
        final L listener;
        final Delivery delivery;
        private final AtomicBoolean reported = new AtomicBoolean();

        Registration(L listener, Delivery delivery) {
            this.listener = listener;
            this.delivery = delivery;
        }

        // An Error passes: on the pump thread the native side clears it and says so once.
        void call(Call<L> call) {
            try {
                call.on(listener);
            } catch (RuntimeException e) {
                if (reported.compareAndSet(false, true)) {
                    Thread t = Thread.currentThread();
                    t.getUncaughtExceptionHandler().uncaughtException(t, e);
                }
            }
        }
    }
}
