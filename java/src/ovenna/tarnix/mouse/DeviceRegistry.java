package ovenna.tarnix.mouse;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

/**
 * The mice that a source knows now, each a {@link MouseDevice} kept for as long as its mouse stays
 * attached, and how many of them the listeners have heard of. Changed on the pump thread (and by
 * the set-up before the pump starts), read on any thread.
 *
 * <p>It also deals the seats: a mouse that arrives takes the seat assigned to its id, else the seat
 * it last had with this source, if that seat is free, else the lowest free one; it keeps it while
 * it stays attached, whatever its index does.
 */
final class DeviceRegistry {
    /** What one look at the attached mice changed: the mice that went, and those that came. */
    static final class Change {
        final List<MouseDevice> removed;
        final List<MouseDevice> added;

        Change(List<MouseDevice> removed, List<MouseDevice> added) {
            this.removed = removed;
            this.added = added;
        }
    }

    /** What the natives say of one mouse index; null when the index names no mouse. */
    interface Identities {
        MouseDevice identityOf(int index);
    }

    private static final MouseDevice[] NONE = new MouseDevice[0];

    private volatile MouseDevice[] devices = NONE;
    // Guarded by the registry: the seats that ids were given and were assigned, for their return.
    private final Map<String, Integer> lastSeats = new HashMap<>();
    private final Map<String, Integer> assignedSeats = new HashMap<>();
    private volatile int mouseCount;
    // The count as it stood at the announcement that a device listener is being called for.
    private final ThreadLocal<Integer> announced = new ThreadLocal<>();

    int mouseCount() {
        Integer during = announced.get();
        return during != null ? during : mouseCount;
    }

    void setMouseCount(int count) {
        mouseCount = count;
    }

    // The count after one more mouse.
    int added() {
        int count = mouseCount + 1;
        mouseCount = count;
        return count;
    }

    // The count after one mouse less. A rebuild in which a mouse fails its setup changes the
    // count without a callback, so it never goes below 0.
    int removed() {
        int count = Math.max(0, mouseCount - 1);
        mouseCount = count;
        return count;
    }

    /** Runs a device listener's call with getMouseCount() answering the count of its announcement. */
    void during(int count, Runnable call) {
        Integer before = announced.get();
        announced.set(count);
        try {
            call.run();
        } finally {
            if (before == null) {
                announced.remove();
            } else {
                announced.set(before);
            }
        }
    }

    MouseDevice deviceAt(int index) {
        MouseDevice[] now = devices;
        return index >= 0 && index < now.length ? now[index] : null;
    }

    List<MouseDevice> mice() {
        return Collections.unmodifiableList(Arrays.asList(devices.clone()));
    }

    /**
     * Reads the mice attached now, index by index until one names no mouse, and matches them by
     * id with those known: a mouse that stays keeps its object, with its new index.
     */
    synchronized Change update(Identities natives, int maxMice) {
        List<MouseDevice> now = new ArrayList<>();
        for (int i = 0; i < maxMice; i++) {
            MouseDevice d = natives.identityOf(i);
            if (d == null) break;
            now.add(d);
        }
        MouseDevice[] before = devices;
        List<MouseDevice> kept = new ArrayList<>(Arrays.asList(before));
        MouseDevice[] after = new MouseDevice[now.size()];
        List<MouseDevice> added = new ArrayList<>();
        for (int i = 0; i < after.length; i++) {
            MouseDevice fresh = now.get(i);
            MouseDevice known = null;
            for (MouseDevice k : kept) {
                if (k.getId().equals(fresh.getId())) {
                    known = k;
                    break;
                }
            }
            if (known != null) {
                kept.remove(known);
                known.setIndex(i);
                after[i] = known;
            } else {
                after[i] = fresh;
                added.add(fresh);
            }
        }
        for (MouseDevice gone : kept) gone.setIndex(-1);
        seat(after, added);
        devices = after;
        return new Change(kept, added);
    }

    // The newcomers that want a free seat take it first, so that one arriving beside them cannot
    // take it from them; the others then fill the lowest seats free.
    private void seat(MouseDevice[] attached, List<MouseDevice> arrived) {
        boolean[] taken = new boolean[attached.length + assignedSeats.size() + 1];
        for (MouseDevice d : attached) {
            if (!arrived.contains(d)) taken = take(taken, d.getSeat());
        }
        List<MouseDevice> unseated = new ArrayList<>();
        for (MouseDevice d : arrived) {
            Integer wanted = assignedSeats.get(d.getId());
            if (wanted == null) wanted = lastSeats.get(d.getId());
            if (wanted != null && !isTaken(taken, wanted)) {
                taken = take(taken, wanted);
                d.setSeat(wanted);
                lastSeats.put(d.getId(), wanted);
            } else {
                unseated.add(d);
            }
        }
        for (MouseDevice d : unseated) {
            int seat = 0;
            while (isTaken(taken, seat)) seat++;
            taken = take(taken, seat);
            d.setSeat(seat);
            lastSeats.put(d.getId(), seat);
        }
    }

    private static boolean isTaken(boolean[] taken, int seat) {
        return seat < taken.length && taken[seat];
    }

    private static boolean[] take(boolean[] taken, int seat) {
        boolean[] t = seat < taken.length ? taken : Arrays.copyOf(taken, seat + 1);
        t[seat] = true;
        return t;
    }

    /**
     * Gives the seat to the mouse with this id, from its next arrival on and now if it is attached;
     * an attached mouse that holds the seat takes the one the mouse leaves.
     */
    synchronized void assignSeat(String id, int seat) {
        assignedSeats.put(id, seat);
        MouseDevice[] now = devices;
        MouseDevice mover = null;
        MouseDevice holder = null;
        for (MouseDevice d : now) {
            if (d.getId().equals(id)) mover = d;
            else if (d.getSeat() == seat) holder = d;
        }
        if (mover == null) return;
        if (holder != null) {
            holder.setSeat(mover.getSeat());
            lastSeats.put(holder.getId(), mover.getSeat());
        }
        mover.setSeat(seat);
        lastSeats.put(id, seat);
    }

    /** The attached mouse that holds a seat, or null. */
    MouseDevice atSeat(int seat) {
        for (MouseDevice d : devices) {
            if (d.getSeat() == seat) return d;
        }
        return null;
    }

    /** Every mouse gone with the source. */
    synchronized void clear() {
        MouseDevice[] before = devices;
        devices = NONE;
        for (MouseDevice d : before) d.setIndex(-1);
    }
}
