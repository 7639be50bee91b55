package ovenna.tarnix.mouse;

import java.util.EventListener;

/**
 * Learns of mice plugged in or out, and of the mice found when they are set up after the source was
 * opened (see {@link TarnixMultiMouseEventSource}). The library only knows how many mice there are:
 * after a change every mouse starts again at (0, 0, 0), the indices follow the new enumeration
 * order, and of the motion constraints only the one for all mice is applied again. A listener on
 * the {@linkplain Delivery#PUMP_THREAD pump thread} can set positions and boxes of single mice
 * again before any mouse moves.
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
