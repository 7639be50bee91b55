package ovenna.tarnix.mouse.api;

import java.awt.Window;

import ovenna.tarnix.mouse.testing.Rig;

/**
 * Windows whose focus the test gives and takes, as a window system would. The X server is shared
 * with the scenarios that run beside this one, so a test window never takes the real focus: it
 * answers {@link Window#isFocused()} and tells its focus listeners as the test says.
 */
final class TestWindows {
    private TestWindows() {}

    /** A window of a test whose focus the test moves. */
    interface Focus {
        /** Sets what isFocused answers and hands the focus event to the window's listeners. */
        void focusEvent(boolean gained);
    }

    /** The window gains or loses the focus. */
    static void focus(Focus window, boolean gained) {
        Rig.onEdt(() -> {
            window.focusEvent(gained);
        });
    }
}
