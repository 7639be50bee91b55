package ovenna.tarnix.mouse;

/** Loads the native library, after the runtime's AWT native interface that it looks up. */
final class NativeLibrary {
    private NativeLibrary() {}

    static void load() {
        try {
            System.loadLibrary("jawt");
        } catch (UnsatisfiedLinkError headless) {
            // A runtime without AWT: init will report that no window can be had.
        }
        System.loadLibrary("tarnixmouse");
    }
}
