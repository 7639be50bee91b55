package ovenna.tarnix.mouse.bench;

/** The natives of libtarnixbench: drivers of the simulated mice and the bare upcall loop. */
final class BenchNatives {
    static {
        System.loadLibrary("tarnixbench");
    }

    private BenchNatives() {}

    /** The calling thread's kernel thread id. */
    static native int threadId();

    /** CLOCK_MONOTONIC in nanoseconds, as the native side reads it. */
    static native long nanoTime();

    /** The upcall forms of {@link #bareUpcalls}. */
    static final int CALL_VOID_METHOD_A = 0;
    static final int CALL_VOID_METHOD = 1;
    static final int CALL_NONVIRTUAL_VOID_METHOD_A = 2;
    /** CallVoidMethodA of generateMouseEventDetail, the callback the pump calls on this API's host. */
    static final int DETAIL_CALLBACK = 3;

    /**
     * Calls {@code target.generateMouseEvent} {@code count} times from native code with moved
     * events of {@code mice} mice in turn; answers the nanoseconds taken.
     */
    static native long bareUpcalls(Object target, int mice, long count, int form);

    /** Moves one mouse by (1, 0, 0). */
    static native void move(int mouse);

    /** Moves every mouse {@code rateHz} times a second, in step or spread out; answers the moves. */
    static native long movePaced(int first, int count, long durationNs, int rateHz, boolean inStep);

    /**
     * The schedule of {@link #movePaced} against a bare wait on a thread of its own, with no work;
     * fills {@code out} with that thread's CPU nanoseconds, wakes and sleeps; answers the sets.
     */
    static native long floorPaced(int count, long durationNs, int rateHz, boolean inStep, long[] out);

    /**
     * Plugs in {@code count} mice, each with an acquired device object that no pump reads, bound
     * to {@code window}; answers the first one's id, -1 on failure.
     */
    static native int plugInUnread(int count, long window);

    /** Moves one mouse once; answers {@link #nanoTime} taken just before. */
    static native long moveStamped(int mouse);
}
