package ovenna.tarnix.mouse;

import java.util.EventListener;

/**
 * Receives the events of every mouse of a {@link TarnixMultiMouseEventSource}; tell the mice apart
 * by {@link MultiMouseEvent#getMouse()}. Extend {@link MultiMouseAdapter} for one method per kind
 * of event.
 */
@FunctionalInterface
public interface MultiMouseListener extends EventListener {
    /**
     * One event of one mouse.
     *
     * @param event what happened, lent for this call only: the source fills the same object with
     *     its next event, so keep {@link MultiMouseEvent#copy()} to use it later or on another
     *     thread
     */
    void mouseEvent(MultiMouseEvent event);
}
