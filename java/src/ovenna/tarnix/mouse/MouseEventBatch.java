package ovenna.tarnix.mouse;

/**
 * The mouse events of one wake of the pump as the native library hands them over: one int array,
 * {@link #INTS} ints an event, in the order of the detailed callback's arguments, the time in two
 * halves. Read on the pump thread into the mice's states and the listeners, with nothing made per
 * event.
 */
final class MouseEventBatch {
    static final int KIND = 0;
    static final int BUTTON = 1;
    static final int BUTTONS_DOWN = 2;
    static final int X = 3;
    static final int Y = 4;
    static final int Z = 5;
    static final int DX = 6;
    static final int DY = 7;
    static final int WHEEL = 8;
    static final int HWHEEL = 9;
    static final int CLICKS = 10;
    static final int MOUSE = 11;
    static final int TIME_LOW = 12;
    static final int TIME_HIGH = 13;
    /** Ints an event; the native side writes the same layout. */
    static final int INTS = 14;

    private MouseEventBatch() {}

    /** The library's wheel is positive away from the user; the event's has AWT's sign. */
    static int awtWheel(int wheel) {
        return wheel == Integer.MIN_VALUE ? Integer.MAX_VALUE : -wheel;
    }

    static void deliver(int[] events, int count, MouseStates states, DeviceRegistry registry,
            ListenerDelivery delivery) {
        int n = Math.min(count, events.length / INTS);
        boolean open = delivery.beginEvents();
        try {
            for (int i = 0, b = 0; i < n; i++, b += INTS) {
                int mouse = events[b + MOUSE];
                long when = (events[b + TIME_LOW] & 0xFFFFFFFFL) | ((long) events[b + TIME_HIGH] << 32);
                states.record(mouse, events[b + X], events[b + Y], events[b + Z], events[b + BUTTONS_DOWN], when);
                if (!open || delivery.closed()) continue;
                delivery.mouseEvent(events[b + KIND], events[b + BUTTON], events[b + BUTTONS_DOWN], events[b + X],
                        events[b + Y], events[b + Z], events[b + DX], events[b + DY], awtWheel(events[b + WHEEL]),
                        events[b + HWHEEL], events[b + CLICKS], mouse, when, registry.deviceAt(mouse));
            }
        } finally {
            if (open) delivery.endEvents();
        }
    }
}
