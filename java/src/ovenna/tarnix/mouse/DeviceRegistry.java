package ovenna.tarnix.mouse;

/**
 * The mice that a source knows now: how many there are, as of the last mouse plugged in or out
 * that the pump thread has handed on. Changed on the pump thread (and by the set-up before the
 * pump starts), read on any thread.
 */
final class DeviceRegistry {
    private volatile int mouseCount;

    int mouseCount() {
        return mouseCount;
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
}
