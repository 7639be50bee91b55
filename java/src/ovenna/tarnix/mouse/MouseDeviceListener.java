package ovenna.tarnix.mouse;

import java.util.EventListener;

/**
 * Learns of mice plugged in or out, and of the mice found when they are set up after the source was
 * opened (see {@link TarnixMultiMouseEventSource}). Each change is told twice, with the mouse and
 * then with the count: {@link #mouseAdded(MouseDevice)} then {@link #mouseAdded(int)}, and
 * {@link #mouseRemoved(MouseDevice)} then {@link #mouseRemoved(int)}; implement the ones you need.
 * Several mice at once are told one by one, those that went first, and
 * {@link TarnixMultiMouseEventSource#getMouseCount()} called from the listener answers the count
 * of that step.
 *
 * <p>A mouse that stays attached keeps its {@link MouseDevice}, its position, its own box and
 * any button it holds, though its index may change; a mouse plugged in starts at (0, 0, 0) inside
 * the box for all mice, if one is set. A listener on the {@linkplain Delivery#PUMP_THREAD pump
 * thread} can set a new mouse's position or box before it moves.
 */
public interface MouseDeviceListener extends EventListener {
    /**
     * One mouse more.
     *
     * @param device the mouse that came; its index is where it stands now
     */
    default void mouseAdded(MouseDevice device) {}

    /**
     * One mouse more, after {@link #mouseAdded(MouseDevice)}.
     *
     * @param mouseCount the number of mice now
     */
    default void mouseAdded(int mouseCount) {}

    /**
     * One mouse less.
     *
     * @param device the mouse that went; its index is -1 now
     */
    default void mouseRemoved(MouseDevice device) {}

    /**
     * One mouse less, after {@link #mouseRemoved(MouseDevice)}.
     *
     * @param mouseCount the number of mice now
     */
    default void mouseRemoved(int mouseCount) {}
}
