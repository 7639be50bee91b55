package ovenna.tarnix.mouse.api;

import java.awt.Dialog;
import java.awt.Frame;
import java.awt.Window;
import java.awt.event.WindowEvent;

import javax.swing.JDialog;

import ovenna.tarnix.mouse.sim.SimulatedMice;
import ovenna.tarnix.mouse.testing.Rig;

/**
 * Windows whose focus the test gives and takes, as a window system would. The X server is shared
 * with the scenarios that run beside this one, so a test window never takes the real focus: it
 * answers {@link Window#isFocused()} and tells its focus listeners as the test says. The
 * simulated input system's foreground goes with the focus of the window the mice are bound to, as
 * on Windows, where the window that has the focus is the foreground window.
 */
final class TestWindows {
    private TestWindows() {}

    /** A window of a test whose focus the test moves. */
    interface Focus {
        /** Sets what isFocused answers and hands the focus event to the window's listeners. */
        void focusEvent(boolean gained);
    }

    /**
     * The window of the mice gains or loses the focus: the foreground changes first, then Java
     * hears of it, as when the window system moves the focus.
     */
    static void focus(Focus window, boolean gained) {
        Rig.onEdt(() -> {
            SimulatedMice.setForeground(gained);
            window.focusEvent(gained);
        });
    }

    /** Another window gains or loses the focus; the foreground is not the mice's window's. */
    static void focusElsewhere(Focus window, boolean gained) {
        Rig.onEdt(() -> {
            if (gained) SimulatedMice.setForeground(false);
            window.focusEvent(gained);
        });
    }

    static WindowEvent event(Window w, boolean gained) {
        return new WindowEvent(w, gained ? WindowEvent.WINDOW_GAINED_FOCUS : WindowEvent.WINDOW_LOST_FOCUS);
    }

    static final class AwtFrame extends Frame implements Focus {
        private static final long serialVersionUID = 1L;
        private volatile boolean focused;

        AwtFrame(String title) {
            super(title);
            setFocusableWindowState(false);
        }

        @Override
        public boolean isFocused() {
            return focused;
        }

        @Override
        public void focusEvent(boolean gained) {
            focused = gained;
            processWindowFocusEvent(event(this, gained));
        }
    }

    static final class AwtDialog extends Dialog implements Focus {
        private static final long serialVersionUID = 1L;
        private volatile boolean focused;

        AwtDialog(Frame owner, String title) {
            super(owner, title);
            setFocusableWindowState(false);
        }

        @Override
        public boolean isFocused() {
            return focused;
        }

        @Override
        public void focusEvent(boolean gained) {
            focused = gained;
            processWindowFocusEvent(event(this, gained));
        }
    }

    /** A Swing dialog without an owner: Swing gives it its hidden shared owner frame. */
    static final class SwingDialog extends JDialog implements Focus {
        private static final long serialVersionUID = 1L;
        private volatile boolean focused;

        SwingDialog(String title) {
            setTitle(title);
            setFocusableWindowState(false);
        }

        @Override
        public boolean isFocused() {
            return focused;
        }

        @Override
        public void focusEvent(boolean gained) {
            focused = gained;
            processWindowFocusEvent(event(this, gained));
        }
    }
}
