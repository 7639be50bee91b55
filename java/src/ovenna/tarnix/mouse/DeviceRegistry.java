package ovenna.tarnix.mouse;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;

/**
 * The mice that a source knows now, each a {@link MouseDevice} kept for as long as its mouse stays
 * attached, and how many of them the listeners have heard of. Changed on the pump thread (and by
 * the set-up before the pump starts), read on any thread.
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
    Change update(Identities natives, int maxMice) {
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
        devices = after;
        return new Change(kept, added);
    }

    /** Every mouse gone with the source. */
    void clear() {
        MouseDevice[] before = devices;
        devices = NONE;
        for (MouseDevice d : before) d.setIndex(-1);
    }
}
