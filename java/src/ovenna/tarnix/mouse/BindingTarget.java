package ovenna.tarnix.mouse;

import java.awt.Canvas;
import java.awt.Component;
import java.awt.Container;
import java.awt.LayoutManager;
import java.awt.Window;

import javax.swing.JLayeredPane;
import javax.swing.RootPaneContainer;

/**
 * The component whose native window leads the library to the top-level window that the mice are
 * bound to. The library binds the parent that the window system names for the component's window,
 * or the window itself where it names none: on Windows the parent of a top-level window is its
 * owner, and the parent of a component's window the top-level window it sits in; in the X window
 * tree a top-level window has the root (or a window manager's frame) above it, never its owner,
 * while components sit in a content window inside it. So the window itself is handed over, except
 * on Windows for a window that has an owner (a dialog, or a Swing dialog or window without one,
 * which Swing gives a hidden shared owner frame): there a heavyweight component whose window is a
 * direct child of it, one of its own or, where it has none, a probe added for the time of
 * {@code init} in a place that disturbs no layout.
 *
 * <p>On the event dispatch thread only: a probe changes the component tree.
 */
final class BindingTarget {
    private final Component component;
    private final Container probeParent;
    private final LayoutManager probeParentLayout;

    private BindingTarget(Component component, Container probeParent, LayoutManager probeParentLayout) {
        this.component = component;
        this.probeParent = probeParent;
        this.probeParentLayout = probeParentLayout;
    }

    /** The target for a displayable window, on this platform. */
    static BindingTarget of(Window window) {
        return of(window, InputSystem.onWindows());
    }

    static BindingTarget of(Window window, boolean ownerIsParent) {
        if (!ownerIsParent || window.getOwner() == null) return new BindingTarget(window, null, null);
        Component child = directHeavyweightChild(window);
        if (child != null) return new BindingTarget(child, null, null);
        Canvas probe = new Canvas();
        probe.setBounds(0, 0, 1, 1);
        if (window instanceof RootPaneContainer) {
            // The layered pane has no layout manager: nothing moves for the probe.
            JLayeredPane layers = ((RootPaneContainer) window).getLayeredPane();
            layers.add(probe, JLayeredPane.FRAME_CONTENT_LAYER);
            return new BindingTarget(probe, layers, null);
        }
        // Without a layout manager, adding and removing the probe leaves the manager's own record
        // of the children as it was (a border layout, say, would take the probe as its centre).
        LayoutManager layout = window.getLayout();
        window.setLayout(null);
        window.add(probe);
        return new BindingTarget(probe, window, layout);
    }

    /** What to hand to init. */
    Component component() {
        return component;
    }

    /** Takes a probe out again; the bound window is its parent and stays. */
    void release() {
        if (probeParent == null) return;
        probeParent.remove(component);
        if (probeParent instanceof Window) probeParent.setLayout(probeParentLayout);
    }

    // A heavyweight component's window is a child of the window of its nearest heavyweight
    // ancestor; lightweight containers (Swing's panes) have no window in between.
    private static Component directHeavyweightChild(Container parent) {
        for (Component c : parent.getComponents()) {
            if (c instanceof Window || !c.isDisplayable()) continue;
            if (!c.isLightweight()) return c;
            if (c instanceof Container) {
                Component found = directHeavyweightChild((Container) c);
                if (found != null) return found;
            }
        }
        return null;
    }
}
