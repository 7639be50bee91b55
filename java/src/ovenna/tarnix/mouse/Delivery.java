package ovenna.tarnix.mouse;

/**
 * The thread on which a listener of a {@link TarnixMultiMouseEventSource} is called.
 */
public enum Delivery {
    /**
     * On the source's own pump thread ({@value TarnixMultiMouseEventSource#PUMP_THREAD_NAME}), as
     * the event is read: the lowest latency, and the listener may change the settings of the mouse
     * before its next sample (a device listener: of every mouse, before any moves again). The listener must return quickly, since no mouse is read while it
     * runs, and must not wait for the event dispatch thread. The event it gets is valid during
     * the call only (see {@link MultiMouseEvent}). While a mouse listener runs here, each event
     * comes from the native library on its own; while none does, the events of one wake come in
     * one call, which the listeners on the event dispatch thread are given together.
     */
    PUMP_THREAD,

    /**
     * On the AWT event dispatch thread, in the order the events happened: the default, and the
     * choice for listeners that touch Swing or AWT components. The events wait for that thread in
     * a queue of the source's own, and a task, an {@link java.awt.ActiveEvent} of the source's own
     * posted to the system event queue whenever events wait and none is queued yet, hands the
     * listeners what had come when it began; what comes meanwhile goes to the next turn. So the
     * thread's other events keep their places among the mice's (a task the program queues after
     * an event came runs after that event is delivered), and a stream that never pauses leaves
     * painting and input their turns. The event each listener gets is valid during the call only
     * (see {@link MultiMouseEvent}).
     * The queue grows while the event dispatch thread falls behind, up to 65536 events; beyond
     * that the pump thread waits for it, and what the mice send meanwhile waits in the input
     * system's own buffers: no event is dropped, so do not let the event dispatch thread wait for
     * a pump-thread listener. A listener that runs an event loop of its own, as a modal dialog
     * does, gets the events that come meanwhile inside that loop, in order. Events still queued
     * when the source is closed are dropped.
     */
    EVENT_DISPATCH_THREAD
}
