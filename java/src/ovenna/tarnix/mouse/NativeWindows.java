package ovenna.tarnix.mouse;

/**
 * The natives of the library's own for windows that are not AWT's, beside the contract's: a
 * window bound by its native handle (an HWND on Windows, an X window id on X11), its focus watched
 * natively, and the mice shared with the desktop or taken. The library must be loaded.
 */
final class NativeWindows {
    private NativeWindows() {
    }

    /** As init, for a native handle: the mice visible, -1 with none, -2 when it names no window. */
    static native int bindWindow(long handle);

    /** Before init: how the mice are bound, as the ordinal of {@link Access} (the order is the natives'). */
    static native void setAccess(int access);

    /** Width and height of the window's client area into size; false when the window is gone. */
    static native boolean clientSize(long handle, int[] size);

    /** A watch on the window's focus, 0 when it cannot be watched; one thread uses and closes it. */
    static native long openFocusWatch(long handle);

    static native boolean hasFocus(long watch);

    /** 1 or 0 once the focus differs from had, -1 when woken or failed. */
    static native int awaitFocusChange(long watch, boolean had);

    /** From any thread while the watch is open. */
    static native void wakeFocusWatch(long watch);

    static native void closeFocusWatch(long watch);
}
