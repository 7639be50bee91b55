package ovenna.tarnix.mouse;

import java.awt.EventQueue;
import java.awt.SecondaryLoop;
import java.awt.Toolkit;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.atomic.AtomicBoolean;

/**
 * The listeners of one source and their calls: on the pump thread at once, or on the event
 * dispatch thread later; a failing listener reported once; and the close, after which no listener
 * is called, with its wait for the listeners that still run elsewhere.
 */
final class ListenerDelivery {
    interface Call<L> {
        void on(L listener);
    }

    private static final Registration<?>[] NONE = new Registration<?>[0];

    // Every registration in the order of its adding, under registrations; the four snapshots that
    // the deliveries read change only when a listener is added or removed.
    private final Object registrations = new Object();
    private final List<Registration<MultiMouseListener>> mouseListeners = new ArrayList<>();
    private final List<Registration<MouseDeviceListener>> deviceListeners = new ArrayList<>();
    private volatile Registration<MultiMouseListener>[] mouseOnPump = none();
    private volatile Registration<MultiMouseListener>[] mouseOnEdt = none();
    private volatile Registration<MouseDeviceListener>[] deviceOnPump = none();
    private volatile Registration<MouseDeviceListener>[] deviceOnEdt = none();

    // The events that the pump and the event dispatch thread hand to their listeners, each filled
    // anew for every event on its own thread.
    private final MultiMouseEvent pumpEvent = new MultiMouseEvent();
    private final MultiMouseEvent edtEvent = new MultiMouseEvent();
    private final EventDispatchQueue toEdt = new EventDispatchQueue(new EdtReceiver());

    /** Told, under the registrations' lock, whether any mouse listener runs on the pump thread now. */
    interface PumpListeners {
        void changed(boolean any);
    }

    private final PumpListeners pumpListeners;
    private final long closeWaitMs;
    // An Error from a listener closes the source, which then comes back here through close().
    private final Runnable closeSource;

    // Guards closed and the record of the threads that are inside a listener or inside close, so
    // that close returns only when no listener runs elsewhere, and no listener starts after it.
    private final Object gate = new Object();
    private volatile boolean closed;
    // Listeners run on two threads only: the pump, and the event dispatch thread.
    private final ListenerCalls onPump = new ListenerCalls();
    private final ListenerCalls onEventDispatchThread = new ListenerCalls();
    private final List<Thread> closing = new ArrayList<>();

    ListenerDelivery(long closeWaitMs, Runnable closeSource, PumpListeners pumpListeners) {
        this.closeWaitMs = closeWaitMs;
        this.closeSource = closeSource;
        this.pumpListeners = pumpListeners;
    }

    boolean closed() {
        return closed;
    }

    // From here no listener starts.
    void markClosed() {
        synchronized (gate) {
            closed = true;
        }
        toEdt.wakePump();
    }

    @SuppressWarnings("unchecked")
    private static <L> Registration<L>[] none() {
        return (Registration<L>[]) NONE;
    }

    void addMouseListener(MultiMouseListener listener, Delivery delivery) {
        if (listener == null) return;
        synchronized (registrations) {
            mouseListeners.add(new Registration<>(listener, delivery));
            mouseSnapshots();
        }
    }

    void removeMouseListener(MultiMouseListener listener) {
        synchronized (registrations) {
            if (!removeFirst(mouseListeners, listener)) return;
            mouseSnapshots();
        }
    }

    // With registrations held.
    private void mouseSnapshots() {
        boolean before = mouseOnPump.length > 0;
        mouseOnPump = snapshot(mouseListeners, Delivery.PUMP_THREAD);
        mouseOnEdt = snapshot(mouseListeners, Delivery.EVENT_DISPATCH_THREAD);
        boolean now = mouseOnPump.length > 0;
        if (now != before) pumpListeners.changed(now);
    }

    void addDeviceListener(MouseDeviceListener listener, Delivery delivery) {
        if (listener == null) return;
        synchronized (registrations) {
            deviceListeners.add(new Registration<>(listener, delivery));
            deviceOnPump = snapshot(deviceListeners, Delivery.PUMP_THREAD);
            deviceOnEdt = snapshot(deviceListeners, Delivery.EVENT_DISPATCH_THREAD);
        }
    }

    void removeDeviceListener(MouseDeviceListener listener) {
        synchronized (registrations) {
            if (!removeFirst(deviceListeners, listener)) return;
            deviceOnPump = snapshot(deviceListeners, Delivery.PUMP_THREAD);
            deviceOnEdt = snapshot(deviceListeners, Delivery.EVENT_DISPATCH_THREAD);
        }
    }

    private static <L> boolean removeFirst(List<Registration<L>> list, L listener) {
        for (int i = 0; i < list.size(); i++) {
            if (list.get(i).listener == listener) {
                list.remove(i);
                return true;
            }
        }
        return false;
    }

    @SuppressWarnings("unchecked")
    private static <L> Registration<L>[] snapshot(List<Registration<L>> list, Delivery delivery) {
        List<Registration<L>> of = new ArrayList<>();
        for (Registration<L> r : list) {
            if (r.delivery == delivery) of.add(r);
        }
        return of.isEmpty() ? none() : of.toArray((Registration<L>[]) new Registration<?>[0]);
    }

    /**
     * Starts a run of mouse events on the pump thread, which {@link #endEvents()} ends: the
     * pump-thread listeners are called inside it, and the event dispatch thread is asked once, at
     * its end. False when the source is closed: then nothing is delivered, and no end follows.
     */
    boolean beginEvents() {
        return enter(onPump);
    }

    /** One mouse event, on the pump thread, inside a run of them. */
    void mouseEvent(int kind, int button, int buttonsDown, int x, int y, int z, int dx, int dy, int wheel, int hwheel,
            int clicks, int mouse, long when, MouseDevice device) {
        if (closed) return;
        Registration<MultiMouseListener>[] pump = mouseOnPump;
        if (pump.length > 0) {
            MultiMouseEvent e = pumpEvent;
            for (Registration<MultiMouseListener> r : pump) {
                e.fill(kind, button, buttonsDown, x, y, z, dx, dy, wheel, hwheel, clicks, mouse, when, device);
                callMouseListener(r, e);
                if (closed) return;
            }
        }
        Registration<MultiMouseListener>[] edt = mouseOnEdt;
        if (edt.length > 0) {
            toEdt.addMouseEvent(kind, button, buttonsDown, x, y, z, dx, dy, wheel, hwheel, clicks, mouse, when, edt,
                    device);
        }
    }

    /** Ends a run of mouse events: what it left for the event dispatch thread goes there now. */
    void endEvents() {
        leave(onPump);
        toEdt.publish();
    }

    /** A call of every device listener, on the pump thread; those on the event dispatch thread in order with the events. */
    void deviceCall(Call<MouseDeviceListener> call) {
        Registration<MouseDeviceListener>[] pump = deviceOnPump;
        if (pump.length > 0) {
            if (!enter(onPump)) return;
            try {
                for (Registration<MouseDeviceListener> r : pump) {
                    callListener(r, call);
                    if (closed) return;
                }
            } finally {
                leave(onPump);
            }
        }
        Registration<MouseDeviceListener>[] edt = deviceOnEdt;
        if (edt.length > 0 && !closed) {
            toEdt.addCall(new DeviceCall(edt, call));
            toEdt.publish();
        }
    }

    private static final class DeviceCall {
        final Registration<MouseDeviceListener>[] receivers;
        final Call<MouseDeviceListener> call;

        DeviceCall(Registration<MouseDeviceListener>[] receivers, Call<MouseDeviceListener> call) {
            this.receivers = receivers;
            this.call = call;
        }
    }

    /**
     * An entry whose listeners the event dispatch thread is calling, and the next of them to call.
     * Each listener is called once for it, by whichever run of the queue gets there first.
     */
    private static final class InDelivery {
        int[] values;
        Object receivers;
        MouseDevice device;
        int next;

        void set(int[] values, Object receivers, MouseDevice device) {
            this.values = values;
            this.receivers = receivers;
            this.device = device;
            next = 0;
        }
    }

    /** The event dispatch thread's side of the queue. */
    private final class EdtReceiver implements EventDispatchQueue.Receiver {
        // On the event dispatch thread only: the entries in delivery, the outermost first; more
        // than one only inside a listener's own event loop.
        private final List<InDelivery> inDelivery = new ArrayList<>();
        private final InDelivery outermost = new InDelivery();

        @Override
        public boolean begin() {
            return enter(onEventDispatchThread);
        }

        @Override
        public boolean deliver(int[] v, Object receivers, MouseDevice device, int depth) {
            InDelivery d = inDelivery.isEmpty() ? outermost : new InDelivery();
            d.set(v, receivers, device);
            // In delivery from here: a loop entered by a listener called below goes on with it.
            inDelivery.add(d);
            try {
                // Inside a listener's own event loop, the listeners after it hear the rest of the
                // entries it is inside first, so that each hears the entries in their order.
                for (int i = 0; i < inDelivery.size() - 1; i++) {
                    if (!callRest(inDelivery.get(i), null)) return false;
                }
                // Inside a listener's own event loop the outer event is still in use.
                return callRest(d, depth == 1 ? edtEvent : null);
            } finally {
                inDelivery.remove(inDelivery.size() - 1);
                d.set(null, null, null);
            }
        }

        // The listeners of the entry not called yet; e: the event to lend them, null for one of
        // their own (the outer event may still be in use).
        @SuppressWarnings("unchecked")
        private boolean callRest(InDelivery d, MultiMouseEvent e) {
            if (d.receivers instanceof DeviceCall) {
                DeviceCall c = (DeviceCall) d.receivers;
                while (d.next < c.receivers.length) {
                    callListener(c.receivers[d.next++], c.call);
                    if (closed) return false;
                }
                return true;
            }
            Registration<MultiMouseListener>[] receivers = (Registration<MultiMouseListener>[]) d.receivers;
            if (d.next >= receivers.length) return true;
            if (e == null) e = new MultiMouseEvent();
            int[] v = d.values;
            long when = (v[EventDispatchQueue.WHEN_LOW] & 0xFFFFFFFFL) | ((long) v[EventDispatchQueue.WHEN_HIGH] << 32);
            while (d.next < receivers.length) {
                Registration<MultiMouseListener> r = receivers[d.next++];
                e.fill(v[EventDispatchQueue.KIND], v[EventDispatchQueue.BUTTON], v[EventDispatchQueue.BUTTONS_DOWN],
                        v[EventDispatchQueue.X], v[EventDispatchQueue.Y], v[EventDispatchQueue.Z],
                        v[EventDispatchQueue.DX], v[EventDispatchQueue.DY], v[EventDispatchQueue.WHEEL],
                        v[EventDispatchQueue.HWHEEL], v[EventDispatchQueue.CLICKS], v[EventDispatchQueue.MOUSE], when,
                        d.device);
                callMouseListener(r, e);
                if (closed) return false;
            }
            return true;
        }

        @Override
        public void end() {
            leave(onEventDispatchThread);
        }

        @Override
        public boolean closed() {
            return closed;
        }
    }

    // False once the source is closed: no listener is called then. calls: the record of the
    // thread this runs on.
    private boolean enter(ListenerCalls calls) {
        Thread self = Thread.currentThread();
        synchronized (gate) {
            if (closed) return false;
            calls.thread = self;
            calls.depth++;
        }
        return true;
    }

    private void leave(ListenerCalls calls) {
        synchronized (gate) {
            calls.depth--;
            if (!closing.isEmpty()) gate.notifyAll();
        }
    }

    // Exception, not RuntimeException only: the code of other languages (Kotlin, Scala) throws a
    // checked one as freely, and one that got past here would cut the delivery short.
    private void callMouseListener(Registration<MultiMouseListener> r, MultiMouseEvent e) {
        try {
            r.listener.mouseEvent(e);
        } catch (Exception x) {
            failed(r, x);
        } catch (Error x) {
            closeSource.run();
            report(x);
        }
    }

    private <L> void callListener(Registration<L> r, Call<L> call) {
        try {
            call.on(r.listener);
        } catch (Exception x) {
            failed(r, x);
        } catch (Error x) {
            closeSource.run();
            report(x);
        }
    }

    private static void failed(Registration<?> r, Exception e) {
        if (r.reported.compareAndSet(false, true)) report(e);
    }

    private static void report(Throwable e) {
        Thread t = Thread.currentThread();
        t.getUncaughtExceptionHandler().uncaughtException(t, e);
    }

    // Returns when no listener runs on another thread (but one that is closing too) and the pump
    // has ended or the wait for it is over.
    void awaitListenersAndPump(Thread pump) {
        // In a shutdown hook a listener may be the very thread inside System.exit, waiting for
        // the hooks to end: waiting for it would keep the program from ever ending.
        if (shuttingDown()) return;
        Thread self = Thread.currentThread();
        synchronized (gate) {
            closing.add(self);
            // A closer waiting for this thread's listener need wait no more: this thread is closing.
            gate.notifyAll();
        }
        try {
            if (onEventDispatchThread()) {
                SecondaryLoop loop = Toolkit.getDefaultToolkit().getSystemEventQueue().createSecondaryLoop();
                Thread waiter = new Thread(() -> {
                    try {
                        awaitOthers(self, pump);
                    } finally {
                        // Run by the loop itself, so never before it was entered.
                        EventQueue.invokeLater(loop::exit);
                    }
                }, "tarnix close");
                waiter.setDaemon(true);
                waiter.start();
                loop.enter();
            } else {
                awaitOthers(self, pump);
            }
        } finally {
            synchronized (gate) {
                closing.remove(self);
                gate.notifyAll();
            }
        }
    }

    // The runtime refuses a new shutdown hook once its shutdown has begun, and says so only thus.
    private static boolean shuttingDown() {
        Thread probe = new Thread(() -> { });
        try {
            Runtime.getRuntime().addShutdownHook(probe);
        } catch (IllegalStateException e) {
            return true;
        } catch (SecurityException e) {
            return false;
        }
        Runtime.getRuntime().removeShutdownHook(probe);
        return false;
    }

    // Without starting AWT's toolkit where nothing has: a program whose window is another
    // toolkit's (GTK's, under SWT or JavaFX) may never have started it, and starting it there
    // puts a second X error handler beside the toolkit's own. A thread of that class exists only
    // once the toolkit runs.
    private static boolean onEventDispatchThread() {
        return Thread.currentThread().getClass().getName().equals("java.awt.EventDispatchThread")
                && EventQueue.isDispatchThread();
    }

    private void awaitOthers(Thread closer, Thread p) {
        boolean interrupted = false;
        synchronized (gate) {
            while (listenerRunsElsewhere(closer)) {
                try {
                    gate.wait();
                } catch (InterruptedException e) {
                    interrupted = true;
                }
            }
        }
        boolean pumpCloses;
        synchronized (gate) {
            pumpCloses = closing.contains(p);
        }
        if (p != null && p != closer && !pumpCloses) {
            long deadline = System.nanoTime() + closeWaitMs * 1_000_000L;
            for (long left = closeWaitMs; p.isAlive() && left > 0;
                    left = (deadline - System.nanoTime()) / 1_000_000L) {
                try {
                    p.join(left);
                } catch (InterruptedException e) {
                    interrupted = true;
                }
            }
        }
        if (interrupted) Thread.currentThread().interrupt();
    }

    // With gate held.
    private boolean listenerRunsElsewhere(Thread closer) {
        return onPump.runsElsewhere(closer, closing) || onEventDispatchThread.runsElsewhere(closer, closing);
    }

    /** The listener calls in progress on one thread; guarded by the gate. */
    private static final class ListenerCalls {
        Thread thread;
        int depth;

        boolean runsElsewhere(Thread closer, List<Thread> closing) {
            return depth > 0 && thread != closer && !closing.contains(thread);
        }
    }

    static final class Registration<L> {
        final L listener;
        final Delivery delivery;
        final AtomicBoolean reported = new AtomicBoolean();

        Registration(L listener, Delivery delivery) {
            this.listener = listener;
            this.delivery = delivery;
        }
    }
}
