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

    /**
     * Calls {@code target.generateMouseEvent} {@code count} times from native code with moved
     * events of {@code mice} mice in turn; answers the nanoseconds taken.
     */
    static native long bareUpcalls(Object target, int mice, long count, int form);

    /** Moves one mouse by (1, 0, 0). */
    static native void move(int mouse);

    /** Moves every mouse {@code rateHz} times a second, in step or spread out; answers the moves. */
    static native long movePaced(int first, int count, long durationNs, int rateHz, boolean inStep);

    /** Moves one mouse once; answers {@link #nanoTime} taken just before. */
    static native long moveStamped(int mouse);
}
