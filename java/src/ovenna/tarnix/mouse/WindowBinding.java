package ovenna.tarnix.mouse;

import java.awt.Component;
import java.awt.Dimension;

/**
 * What the source needs of the window that the mice are bound to, whatever kind of window it is:
 * the native window for the library, whether it has the focus now, its focus changes, and its
 * client size. Each kind of window (AWT, a native handle, a toolkit that has one behind its
 * widgets) is an adapter behind it.
 */
interface WindowBinding {
    /** Who hears the window's focus changes. */
    interface FocusChanges {
        void gained();

        void lost();
    }

    /** The natives that bind the library, one per kind of handle. */
    interface Natives {
        int init(Component component);

        int bindWindow(long handle);
    }

    /**
     * Runs the task on the thread that the window's focus is told on, so that no change comes
     * between a look at the focus and the watch on it, and waits for it; its exception is thrown
     * here.
     */
    void onWindowThread(Runnable task);

    /** On the window's thread: starts telling the focus changes; whether the window has the focus now. */
    boolean watchFocus(FocusChanges changes);

    /**
     * On the window's thread: closes the source once the window is gone for good (disposed), where
     * the toolkit says so; {@link #unwatchFocus()} ends this watch too.
     */
    default void watchDisposal(Runnable close) {
    }

    /** From any thread: tells no more focus changes (nor the window's disposal), now or soon. */
    void unwatchFocus();

    /** On the window's thread: binds the library to the window; what the natives answer. */
    int bind(Natives natives);

    /** The size of the window's client area, or null when the window is gone. */
    Dimension clientSize();

    /** The window, as messages name it. */
    String describe();
}
