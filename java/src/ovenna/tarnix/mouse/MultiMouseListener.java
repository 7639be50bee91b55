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
     * @param event what happened
     */
    void mouseEvent(MultiMouseEvent event);
}
