package ovenna.tarnix.mouse;

import java.util.EventListener;

/**
 * Learns of mice plugged in or out. The library only knows how many mice there are: after a change
 * every mouse starts again at (0, 0, 0) without a motion constraint, and the indices follow the new
 * enumeration order. A listener on the {@linkplain Delivery#PUMP_THREAD pump thread} can set the
 * positions and constraints again before any mouse moves.
 */
public interface MouseDeviceListener extends EventListener {
    /**
     * One mouse more.
     *
     * @param mouseCount the number of mice now
     */
    default void mouseAdded(int mouseCount) {}

    /**
     * One mouse less.
     *
     * @param mouseCount the number of mice now
     */
    default void mouseRemoved(int mouseCount) {}
}
