package ovenna.tarnix.mouse.bench;

/**
 * The X side of {@link JavaPathBench}, in libtarnixxbench: master pointers added to the display
 * that {@code DISPLAY} names, their XTEST slaves driven through XTest, and bare xcb readers of the
 * same stream in this process.
 */
final class XStream {
    static {
        System.loadLibrary("tarnixxbench");
    }

    private XStream() {}

    /** A new master pointer; the id of its XTEST slave, -1 on failure. */
    static native int addPointer(String name);

    /** One more bare reader, connected now. */
    static native boolean addBareReader();

    /** {reports of the slowest reader, button changes, CPU ns of all readers, mean last arrival ns}. */
    static native void bare(long[] out);

    /** Drives the first {@code devices} pointers together; out: {reports, button changes} sent. */
    static native void drive(int devices, int rate, double seconds, long[] out);

    /** One motion of the first pointer; when it was sent, on System.nanoTime's clock. */
    static native long ping();
}
