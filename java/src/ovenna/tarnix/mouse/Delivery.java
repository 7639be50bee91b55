package ovenna.tarnix.mouse;

/**
 * The thread on which a listener of a {@link TarnixMultiMouseEventSource} is called.
 */
public enum Delivery {
    /**
     * On the source's own pump thread ({@value TarnixMultiMouseEventSource#PUMP_THREAD_NAME}), as
     * the event is read: the lowest latency, and the listener may change the settings of the mouse
     * before its next sample (a device listener: of every mouse, before any moves again). The listener must return quickly, since no mouse is read while it
     * runs, and must not wait for the event dispatch thread.
     */
    PUMP_THREAD,

    /**
     * On the AWT event dispatch thread, through {@link java.awt.EventQueue#invokeLater}, in the
     * order the events happened: the default, and the choice for listeners that touch Swing or AWT
     * components. Events still queued when the source is closed are dropped.
     */
    EVENT_DISPATCH_THREAD
}
