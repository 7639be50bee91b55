package ovenna.tarnix.mouse;

import java.awt.EventQueue;
import java.awt.SecondaryLoop;
import java.awt.Toolkit;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CopyOnWriteArrayList;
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

    final CopyOnWriteArrayList<Registration<MultiMouseListener>> mouseListeners = new CopyOnWriteArrayList<>();
    final CopyOnWriteArrayList<Registration<MouseDeviceListener>> deviceListeners = new CopyOnWriteArrayList<>();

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

    ListenerDelivery(long closeWaitMs, Runnable closeSource) {
        this.closeWaitMs = closeWaitMs;
        this.closeSource = closeSource;
    }

    boolean closed() {
        return closed;
    }

    // From here no listener starts.
    void markClosed() {
        synchronized (gate) {
            closed = true;
        }
    }

    static <L> void add(CopyOnWriteArrayList<Registration<L>> list, L listener, Delivery delivery) {
        if (listener != null) list.add(new Registration<>(listener, delivery));
    }

    static <L> void remove(CopyOnWriteArrayList<Registration<L>> list, L listener) {
        for (Registration<L> r : list) {
            if (r.listener == listener && list.remove(r)) return;
        }
    }

    <L> void deliver(CopyOnWriteArrayList<Registration<L>> listeners, Call<L> call) {
        List<Registration<L>> onEdt = null;
        for (Registration<L> r : listeners) {
            if (r.delivery == Delivery.PUMP_THREAD) {
                if (!callListener(r, call, onPump)) return;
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
                if (!callListener(r, call, onEventDispatchThread)) return;
            }
        });
    }

    // False once the source is closed: no listener is called then. calls: the record of the
    // thread this runs on.
    private <L> boolean callListener(Registration<L> r, Call<L> call, ListenerCalls calls) {
        Thread self = Thread.currentThread();
        synchronized (gate) {
            if (closed) return false;
            calls.thread = self;
            calls.depth++;
        }
        try {
            call.on(r.listener);
        } catch (RuntimeException e) {
            if (r.reported.compareAndSet(false, true)) report(e);
        } catch (Error e) {
            closeSource.run();
            report(e);
        } finally {
            synchronized (gate) {
                calls.depth--;
                gate.notifyAll();
            }
        }
        return !closed;
    }

    private static void report(Throwable e) {
        Thread t = Thread.currentThread();
        t.getUncaughtExceptionHandler().uncaughtException(t, e);
    }

    // Returns when no listener runs on another thread (but one that is closing too) and the pump
    // has ended or the wait for it is over.
    void awaitListenersAndPump(Thread pump) {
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
