package ovenna.tarnix.mouse;

import java.awt.Window;
import java.awt.event.HierarchyEvent;
import java.awt.event.HierarchyListener;

/**
 * Closes a source when its window stops being displayable ({@code dispose()}): a window that is
 * gone can bind no mouse, and a source left open with it would refuse every later one in the
 * process. The hierarchy event comes inside {@code dispose()} on the event dispatch thread, so the
 * source is closed by the time {@code dispose()} returns, and a source opened after it is not
 * refused.
 */
final class DisposalWatch implements HierarchyListener {
    private final Window window;
    private final Runnable close;

    private DisposalWatch(Window window, Runnable close) {
        this.window = window;
        this.close = close;
    }

    /** Watches the window from now on; on the event dispatch thread. */
    static DisposalWatch watch(Window window, Runnable close) {
        DisposalWatch w = new DisposalWatch(window, close);
        window.addHierarchyListener(w);
        return w;
    }

    void stop() {
        window.removeHierarchyListener(this);
    }

    @Override
    public void hierarchyChanged(HierarchyEvent e) {
        if ((e.getChangeFlags() & HierarchyEvent.DISPLAYABILITY_CHANGED) != 0 && !window.isDisplayable()) {
            close.run();
        }
    }
}
