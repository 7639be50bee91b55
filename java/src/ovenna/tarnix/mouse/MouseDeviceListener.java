package ovenna.tarnix.mouse;

import java.util.EventListener;

/**
 * Learns of mice plugged in or out. The library only knows how many mice there are: after a change
 * every mouse starts again at (0, 0, 0) and the indices follow the new enumeration order.
 */
public interface MouseDeviceListener extends EventListener {
    /** One mouse more; {@code mouseCount} is the number of mice now. */
    void mouseAdded(int mouseCount);

    /** One mouse less; {@code mouseCount} is the number of mice now. */
    void mouseRemoved(int mouseCount);
}
