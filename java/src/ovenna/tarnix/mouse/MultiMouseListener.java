package ovenna.tarnix.mouse;

import java.util.EventListener;

/** Receives the events of every mouse. */
public interface MultiMouseListener extends EventListener {
    /** One event of one mouse. */
    void mouseEvent(MultiMouseEvent event);
}
