package ovenna.tarnix.mouse;

import java.awt.AWTEvent;
import java.awt.ActiveEvent;
import java.awt.Toolkit;

/**
 * What the pump thread hands to the event dispatch thread, in order: mouse events as plain values
 * in a ring, and the rare device announcements as calls beside them. The pump appends; a task of
 * the source's own is queued on the event dispatch thread whenever entries wait and no turn of it
 * is queued yet, and each turn delivers what the ring held when it began: a burst of events costs
 * one task, and an event allocates nothing. What comes during a turn goes to the next, queued
 * when it came, so the event dispatch thread's other events keep their places among the mice's:
 * what the program queues there runs after the entries that came before it and before those that
 * came after, and a stream that never pauses, or listeners slower than it, leave the window's
 * painting and input their turns. A listener that runs an event loop of its own (a modal dialog)
 * gets there the entries that come meanwhile, as AWT's own events come there. Every entry keeps
 * the listeners registered when it happened.
 *
 * <p>The ring starts small and grows while the event dispatch thread falls behind, up to
 * {@link #MAX_ENTRIES}; beyond that the pump waits for it, so that nothing is dropped and the
 * input system's own buffers hold what comes meanwhile (the library's reader, then the input
 * system, wait as they do for a slow pump-thread listener).
 */
final class EventDispatchQueue {
    /** Entries the ring holds at most: some 5 MB, eight seconds of a mouse at 8000 reports a second. */
    static final int MAX_ENTRIES = 1 << 16;
    private static final int FIRST_ENTRIES = 1 << 10;

    // An entry's values, in ints.
    static final int KIND = 0;
    static final int BUTTON = 1;
    static final int BUTTONS_DOWN = 2;
    static final int X = 3;
    static final int Y = 4;
    static final int Z = 5;
    static final int DX = 6;
    static final int DY = 7;
    static final int WHEEL = 8;
    static final int HWHEEL = 9;
    static final int CLICKS = 10;
    static final int MOUSE = 11;
    static final int WHEN_LOW = 12;
    static final int WHEN_HIGH = 13;
    private static final int SHIFT = 4;  // 16 ints an entry
    // An entry's objects: the receivers (an array of registrations, or a device call), the mouse.
    private static final int REFS = 2;

    /** What the event dispatch thread does with the entries. */
    interface Receiver {
        /** Before a run of entries; false when none may be delivered any more (the source closed). */
        boolean begin();

        /**
         * One entry: its values at {@code values[0 ..]}, its receivers and mouse. depth: 1, or
         * more inside a listener's own event loop (a modal dialog) that runs the task again.
         */
        boolean deliver(int[] values, Object receivers, MouseDevice device, int depth);

        void end();

        /** Whether entries are dropped now rather than delivered. */
        boolean closed();
    }

    private final Receiver receiver;
    private final Turn turn = new Turn(this);

    // Guards the ring, its indices and whether a task is queued. head and tail count entries from
    // the start; an entry's place is its count modulo the capacity.
    private final Object lock = new Object();
    private int[] values = new int[FIRST_ENTRIES << SHIFT];
    private Object[] refs = new Object[FIRST_ENTRIES * REFS];
    private long head;
    private long tail;
    // Whether a turn of the task is queued and has not begun: entries that come now are its.
    private boolean turnQueued;
    private boolean pumpWaits;
    // On the event dispatch thread only: the turns running, one inside another's listener.
    private int draining;
    private final int[] entry = new int[1 << SHIFT];

    EventDispatchQueue(Receiver receiver) {
        this.receiver = receiver;
    }

    /**
     * Appends a mouse event; on the pump thread only. Returns false, having dropped it, when the
     * source closed while the pump waited for room.
     */
    boolean addMouseEvent(int kind, int button, int buttonsDown, int x, int y, int z, int dx, int dy, int wheel,
            int hwheel, int clicks, int mouse, long when, Object receivers, MouseDevice device) {
        synchronized (lock) {
            if (!makeRoom()) return false;
            int capacity = refs.length / REFS;
            int at = (int) (tail & (capacity - 1));
            int b = at << SHIFT;
            int[] v = values;
            v[b + KIND] = kind;
            v[b + BUTTON] = button;
            v[b + BUTTONS_DOWN] = buttonsDown;
            v[b + X] = x;
            v[b + Y] = y;
            v[b + Z] = z;
            v[b + DX] = dx;
            v[b + DY] = dy;
            v[b + WHEEL] = wheel;
            v[b + HWHEEL] = hwheel;
            v[b + CLICKS] = clicks;
            v[b + MOUSE] = mouse;
            v[b + WHEN_LOW] = (int) when;
            v[b + WHEN_HIGH] = (int) (when >>> 32);
            refs[at * REFS] = receivers;
            refs[at * REFS + 1] = device;
            tail++;
        }
        return true;
    }

    /** Appends a call of other listeners, in its place among the events; on the pump thread only. */
    boolean addCall(Object call) {
        synchronized (lock) {
            if (!makeRoom()) return false;
            int capacity = refs.length / REFS;
            int at = (int) (tail & (capacity - 1));
            refs[at * REFS] = call;
            refs[at * REFS + 1] = null;
            tail++;
        }
        return true;
    }

    /**
     * Queues a turn of the task if entries wait and none is queued: once after each run of entries
     * the pump appended, so that the event dispatch thread is asked once per batch at most.
     */
    void publish() {
        synchronized (lock) {
            if (head == tail || !takeTurn()) return;
        }
        post();
    }

    // With lock held: whether a turn is to be queued now, noted as queued.
    private boolean takeTurn() {
        if (turnQueued) return false;
        turnQueued = true;
        return true;
    }

    // The task is one event of this queue's own, posted again each time: an invokeLater makes an
    // InvocationEvent and an access context each time, more than the few events a task carries
    // cost. The event holds no state of a post: the queue wraps each post in an item of its own
    // and never merges an event whose source is no Component, so every post runs the task once,
    // in the order of posting, even one made while an earlier turn still runs.
    private void post() {
        Toolkit.getDefaultToolkit().getSystemEventQueue().postEvent(turn);
    }

    /** The task: dispatched by the event dispatch thread as any active event is. */
    @SuppressWarnings("serial")  // never serialised: it lives only in the event queue
    private static final class Turn extends AWTEvent implements ActiveEvent {
        // Beyond the identifiers AWT reserves, and beyond those a modal dialog's filter looks at.
        static final int ID = AWTEvent.RESERVED_ID_MAX + 0x7a5;
        private final transient EventDispatchQueue queue;

        Turn(EventDispatchQueue queue) {
            // The source is no Component: AWT then never coalesces the event with another.
            super(queue, ID);
            this.queue = queue;
        }

        @Override
        public void dispatch() {
            queue.drain();
        }
    }

    /** The source closed: a pump waiting for room goes on, and drops. */
    void wakePump() {
        synchronized (lock) {
            lock.notifyAll();
        }
    }

    // With lock held. Grows a full ring, or, at its bound, waits for the event dispatch thread.
    private boolean makeRoom() {
        int capacity = refs.length / REFS;
        if (tail - head < capacity) return true;
        if (capacity < MAX_ENTRIES) {
            grow(capacity * 2);
            return true;
        }
        // The ring is full: a turn is queued or running, or is queued here.
        boolean interrupted = false;
        pumpWaits = true;
        try {
            while (tail - head >= capacity && !receiver.closed()) {
                if (takeTurn()) post();
                try {
                    lock.wait();
                } catch (InterruptedException e) {
                    interrupted = true;
                }
            }
        } finally {
            pumpWaits = false;
            if (interrupted) Thread.currentThread().interrupt();
        }
        return !receiver.closed();
    }

    private void grow(int capacity) {
        int[] v = new int[capacity << SHIFT];
        Object[] r = new Object[capacity * REFS];
        int old = refs.length / REFS;
        for (long n = head; n < tail; n++) {
            int from = (int) (n & (old - 1));
            int to = (int) (n & (capacity - 1));
            System.arraycopy(values, from << SHIFT, v, to << SHIFT, 1 << SHIFT);
            r[to * REFS] = refs[from * REFS];
            r[to * REFS + 1] = refs[from * REFS + 1];
        }
        values = v;
        refs = r;
    }

    // A turn, on the event dispatch thread: what the ring held when it began, an entry at a time.
    // Each entry is taken out before its listeners run, so that a turn run inside one of them (by a
    // modal dialog's event loop) goes on with the next, in order; the turn outside then stops at
    // what it had, or at where the one inside got to.
    private void drain() {
        int depth = ++draining;
        int[] v = depth == 1 ? entry : new int[1 << SHIFT];
        try {
            boolean open = receiver.begin();
            try {
                long end;
                synchronized (lock) {
                    turnQueued = false;
                    end = tail;
                }
                while (true) {
                    Object receivers;
                    MouseDevice device;
                    synchronized (lock) {
                        if (!open || receiver.closed()) {
                            // Closed: what is left is dropped.
                            while (head != tail) clearAt(head++);
                            if (pumpWaits) lock.notifyAll();
                            return;
                        }
                        if (head - end >= 0) return;
                        int capacity = refs.length / REFS;
                        int at = (int) (head & (capacity - 1));
                        System.arraycopy(values, at << SHIFT, v, 0, 1 << SHIFT);
                        receivers = refs[at * REFS];
                        device = (MouseDevice) refs[at * REFS + 1];
                        clearAt(head++);
                        if (pumpWaits) lock.notifyAll();
                    }
                    receiver.deliver(v, receivers, device, depth);
                }
            } finally {
                if (open) receiver.end();
            }
        } finally {
            draining--;
        }
    }

    // With lock held.
    private void clearAt(long n) {
        int capacity = refs.length / REFS;
        int at = (int) (n & (capacity - 1));
        refs[at * REFS] = null;
        refs[at * REFS + 1] = null;
    }
}
