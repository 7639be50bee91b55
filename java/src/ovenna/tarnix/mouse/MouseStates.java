package ovenna.tarnix.mouse;

import java.lang.invoke.MethodHandles;
import java.lang.invoke.VarHandle;

/**
 * The state of every mouse as its events leave it, written by the pump thread alone and read by
 * any thread. Each mouse has a cell with a sequence number, odd while the pump writes it: a reader
 * takes a copy and keeps it if the number was even and the same before and after. The pump never
 * waits and allocates nothing; a reader allocates its snapshot.
 */
final class MouseStates {
    /** As many mice as the library tells apart. */
    static final int CAPACITY = 24;

    private static final VarHandle SEQ;

    static {
        try {
            SEQ = MethodHandles.lookup().findVarHandle(Cell.class, "seq", int.class);
        } catch (ReflectiveOperationException e) {
            throw new ExceptionInInitializerError(e);
        }
    }

    private static final class Cell {
        @SuppressWarnings("unused") // through SEQ
        int seq;
        int x;
        int y;
        int z;
        int buttonsDown;
        long when;
    }

    private final Cell[] cells = new Cell[CAPACITY];

    MouseStates() {
        for (int i = 0; i < CAPACITY; i++) cells[i] = new Cell();
    }

    /** On the pump thread only. */
    void record(int mouse, int x, int y, int z, int buttonsDown, long when) {
        if (mouse < 0 || mouse >= CAPACITY) return;
        Cell c = cells[mouse];
        int s = (int) SEQ.getOpaque(c);
        SEQ.setOpaque(c, s + 1);
        VarHandle.storeStoreFence();
        c.x = x;
        c.y = y;
        c.z = z;
        c.buttonsDown = buttonsDown;
        c.when = when;
        SEQ.setRelease(c, s + 2);
    }

    /** On the pump thread only: the mice were set up afresh, at (0, 0, 0) with no button down. */
    /**
     * After the mice changed, on the pump thread: each mouse that stayed takes its state to its new
     * index, and every other index starts empty. {@code before} holds the mice as they were, with
     * the indices they had; {@code after} the same objects, whose indices have moved.
     */
    void follow(java.util.List<MouseDevice> before, java.util.List<MouseDevice> after) {
        MultiMouseState[] old = new MultiMouseState[Math.min(before.size(), CAPACITY)];
        for (int i = 0; i < old.length; i++) old[i] = read(i);
        MultiMouseState[] next = new MultiMouseState[CAPACITY];
        for (int i = 0; i < old.length; i++) {
            int now = before.get(i).getIndex();
            if (now < 0 || now >= CAPACITY || now >= after.size() || after.get(now) != before.get(i)) continue;
            next[now] = old[i];
        }
        // Each cell written once, straight to its new state: a reader (a cursor drawn once a
        // frame) never finds a mouse that stays at the origin between a clearing and its state.
        for (int i = 0; i < CAPACITY; i++) {
            MultiMouseState s = next[i];
            if (s == null) {
                record(i, 0, 0, 0, 0, 0);
            } else {
                record(i, s.getX(), s.getY(), s.getZ(), s.getButtonsDown(), s.getWhen());
            }
        }
    }

    void clear() {
        for (int i = 0; i < CAPACITY; i++) record(i, 0, 0, 0, 0, 0);
    }

    MultiMouseState read(int mouse) {
        Cell c = cells[mouse];
        for (int spins = 0;; spins++) {
            int before = (int) SEQ.getAcquire(c);
            if ((before & 1) == 0) {
                int x = c.x;
                int y = c.y;
                int z = c.z;
                int buttonsDown = c.buttonsDown;
                long when = c.when;
                VarHandle.loadLoadFence();
                if ((int) SEQ.getOpaque(c) == before) return new MultiMouseState(mouse, x, y, z, buttonsDown, when);
            }
            if (spins > 64) Thread.yield();
        }
    }
}
