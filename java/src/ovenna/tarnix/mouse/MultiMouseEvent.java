package ovenna.tarnix.mouse;

/**
 * One event of one mouse: what happened, which buttons, where the mouse is now, and which mouse;
 * and all that the mouse said with it: the motion of its report ({@link #getDx()},
 * {@link #getDy()}), which is unclamped, the buttons down ({@link #getButtonsDown()}), the turn of
 * either wheel ({@link #MOUSE_WHEEL}) and when the input system reported it ({@link #getWhen()}).
 *
 * <p>Positions are virtual: each mouse has its own x, y and wheel z, the running sum of its
 * relative motion (clamped by a {@link MotionConstraint} if one is set), in the units the mouse
 * reports, which are not screen pixels. A report that a box holds in place is still a
 * {@link #MOUSE_MOVED} or {@link #MOUSE_DRAGGED} event, with its motion and the unchanged
 * position, so that a program that aims or pans sees motion at the edge of the box too.
 *
 * <p><b>What a listener may keep.</b> The event that a source hands to a listener is valid during
 * that call only: the source fills the same object again with its next event, so that a stream of
 * events allocates nothing. A listener that keeps an event beyond its call, or hands it to another
 * thread, keeps {@link #copy()}, which never changes. Events made with the constructors never
 * change either.
 */
public final class MultiMouseEvent {
    /**
     * The mouse moved, or its box moved its position, and no button is held across the report;
     * where a box holds the mouse still, the position is unchanged and {@link #getDx()},
     * {@link #getDy()} tell the motion.
     */
    public static final int MOUSE_MOVED = 1;
    /** As {@link #MOUSE_MOVED}, while at least one button is held. */
    public static final int MOUSE_DRAGGED = 2;
    /** A button went up at the position where it went down. */
    public static final int MOUSE_CLICKED = 4;
    /** A button went up. */
    public static final int MOUSE_RELEASED = 8;
    /** A button went down. */
    public static final int MOUSE_PRESSED = 16;
    /**
     * A wheel turned: {@link #getWheelDelta()} and {@link #getHorizontalWheelDelta()} say how far;
     * the position's z follows the vertical wheel.
     */
    public static final int MOUSE_WHEEL = 32;

    /** The primary (usually left) button. */
    public static final int PRIMARY_BUTTON = 1;
    /** The secondary (usually right) button. */
    public static final int SECONDARY_BUTTON = 2;
    /** The third (usually middle) button. */
    public static final int THIRD_BUTTON = 4;
    /** The fourth button, usually "back" (Windows' X1, X's button 8). */
    public static final int FOURTH_BUTTON = 8;
    /** The fifth button, usually "forward" (Windows' X2, X's button 9). */
    public static final int FIFTH_BUTTON = 16;

    /** A notch of a wheel, in the units of {@link #getWheelDelta()}. */
    public static final int WHEEL_NOTCH = 120;

    private int kind;
    private int buttons;
    private int x;
    private int y;
    private int z;
    private int clickCount;
    private int mouse;
    private MouseDevice device;
    private int buttonsDown;
    private int dx;
    private int dy;
    private int wheelDelta;
    private int horizontalWheelDelta;
    private long when;

    /**
     * An event with the values the library reports; it has no motion, wheel, buttons down or time
     * of its own (all 0).
     *
     * @param kind one of {@link #MOUSE_MOVED} .. {@link #MOUSE_PRESSED}
     * @param buttons button bits, see {@link #getButtons()}
     * @param x horizontal position after the event
     * @param y vertical position after the event
     * @param z wheel position after the event
     * @param clickCount the click count of a click, else 0
     * @param mouse the index of the mouse
     */
    public MultiMouseEvent(int kind, int buttons, int x, int y, int z, int clickCount, int mouse) {
        this(kind, buttons, 0, x, y, z, 0, 0, 0, 0, clickCount, mouse, 0, null);
    }

    /**
     * An event with the values the library reports, of a mouse that the source knows; it has no
     * motion, wheel, buttons down or time of its own (all 0).
     *
     * @param kind one of {@link #MOUSE_MOVED} .. {@link #MOUSE_PRESSED}
     * @param buttons button bits, see {@link #getButtons()}
     * @param x horizontal position after the event
     * @param y vertical position after the event
     * @param z wheel position after the event
     * @param clickCount the click count of a click, else 0
     * @param mouse the index of the mouse
     * @param device the mouse, or null if not known
     */
    public MultiMouseEvent(int kind, int buttons, int x, int y, int z, int clickCount, int mouse, MouseDevice device) {
        this(kind, buttons, 0, x, y, z, 0, 0, 0, 0, clickCount, mouse, 0, device);
    }

    /**
     * An event with all its values, of no mouse that the source knows.
     *
     * @param kind one of {@link #MOUSE_MOVED} .. {@link #MOUSE_WHEEL}
     * @param buttons button bits, see {@link #getButtons()}
     * @param buttonsDown the buttons down after the event, see {@link #getButtonsDown()}
     * @param x horizontal position after the event
     * @param y vertical position after the event
     * @param z wheel position after the event
     * @param dx the report's horizontal motion, see {@link #getDx()}
     * @param dy the report's vertical motion
     * @param wheelDelta the vertical wheel's turn, see {@link #getWheelDelta()}
     * @param horizontalWheelDelta the horizontal wheel's turn, see {@link #getHorizontalWheelDelta()}
     * @param clickCount the click count of a click, else 0
     * @param mouse the index of the mouse
     * @param when when the input system reported it, see {@link #getWhen()}
     */
    public MultiMouseEvent(int kind, int buttons, int buttonsDown, int x, int y, int z, int dx, int dy,
            int wheelDelta, int horizontalWheelDelta, int clickCount, int mouse, long when) {
        this(kind, buttons, buttonsDown, x, y, z, dx, dy, wheelDelta, horizontalWheelDelta, clickCount, mouse, when, null);
    }

    /**
     * An event with all its values, of a mouse that the source knows.
     *
     * @param kind one of {@link #MOUSE_MOVED} .. {@link #MOUSE_WHEEL}
     * @param buttons button bits, see {@link #getButtons()}
     * @param buttonsDown the buttons down after the event, see {@link #getButtonsDown()}
     * @param x horizontal position after the event
     * @param y vertical position after the event
     * @param z wheel position after the event
     * @param dx the report's horizontal motion, see {@link #getDx()}
     * @param dy the report's vertical motion
     * @param wheelDelta the vertical wheel's turn, see {@link #getWheelDelta()}
     * @param horizontalWheelDelta the horizontal wheel's turn, see {@link #getHorizontalWheelDelta()}
     * @param clickCount the click count of a click, else 0
     * @param mouse the index of the mouse
     * @param when when the input system reported it, see {@link #getWhen()}
     * @param device the mouse, or null if not known
     */
    public MultiMouseEvent(int kind, int buttons, int buttonsDown, int x, int y, int z, int dx, int dy,
            int wheelDelta, int horizontalWheelDelta, int clickCount, int mouse, long when, MouseDevice device) {
        fill(kind, buttons, buttonsDown, x, y, z, dx, dy, wheelDelta, horizontalWheelDelta, clickCount, mouse, when,
                device);
    }

    // A source's own event, filled anew for each event it delivers.
    MultiMouseEvent() {}

    /**
     * Makes this event, a source's own, the next one. On the thread that delivers it only.
     */
    void fill(int kind, int buttons, int buttonsDown, int x, int y, int z, int dx, int dy, int wheelDelta,
            int horizontalWheelDelta, int clickCount, int mouse, long when, MouseDevice device) {
        this.device = device;
        this.kind = kind;
        this.buttons = buttons;
        this.buttonsDown = buttonsDown;
        this.x = x;
        this.y = y;
        this.z = z;
        this.dx = dx;
        this.dy = dy;
        this.wheelDelta = wheelDelta;
        this.horizontalWheelDelta = horizontalWheelDelta;
        this.clickCount = clickCount;
        this.mouse = mouse;
        this.when = when;
    }

    /**
     * This event as one that never changes, to keep beyond the listener's call: the event a
     * source hands to a listener is filled again with the next one.
     *
     * @return a copy with the same values and mouse
     */
    public MultiMouseEvent copy() {
        return new MultiMouseEvent(kind, buttons, buttonsDown, x, y, z, dx, dy, wheelDelta, horizontalWheelDelta,
                clickCount, mouse, when, device);
    }

    /**
     * What happened.
     *
     * @return one of {@link #MOUSE_MOVED} .. {@link #MOUSE_WHEEL}
     */
    public int getKind() {
        return kind;
    }

    /**
     * The buttons of the event.
     *
     * @return the button bit of a press, release or click ({@link #PRIMARY_BUTTON} ..
     *     {@link #FIFTH_BUTTON}); the buttons held across a drag; 0 for a move or a wheel
     */
    public int getButtons() {
        return buttons;
    }

    /**
     * The buttons down once this event has happened: a press's button is among them, a release's
     * not.
     *
     * @return button bits, {@link #PRIMARY_BUTTON} .. {@link #FIFTH_BUTTON}
     */
    public int getButtonsDown() {
        return buttonsDown;
    }

    /**
     * The horizontal motion of the mouse's report, as the mouse reported it: not clamped by a box,
     * so that it is there also where the box holds the position still.
     *
     * @return the motion right of a {@link #MOUSE_MOVED} or {@link #MOUSE_DRAGGED} event, else 0
     */
    public int getDx() {
        return dx;
    }

    /**
     * The vertical motion of the mouse's report, unclamped, as {@link #getDx()}.
     *
     * @return the motion down of a {@link #MOUSE_MOVED} or {@link #MOUSE_DRAGGED} event, else 0
     */
    public int getDy() {
        return dy;
    }

    /**
     * How far the vertical wheel turned, in 120ths of a notch ({@link #WHEEL_NOTCH} a notch), with
     * the sign of AWT's {@link java.awt.event.MouseWheelEvent#getWheelRotation()}: positive when
     * the wheel turned towards the user (down), negative away from the user (up). A wheel of high
     * resolution gives fractions of a notch. The position's z moves the other way: it grows as the
     * wheel turns away from the user.
     *
     * @return the turn of a {@link #MOUSE_WHEEL} event, else 0
     */
    public int getWheelDelta() {
        return wheelDelta;
    }

    /**
     * How far the horizontal wheel (or the tilt of the wheel) turned, in 120ths of a notch:
     * positive to the right, negative to the left.
     *
     * @return the turn of a {@link #MOUSE_WHEEL} event, else 0
     */
    public int getHorizontalWheelDelta() {
        return horizontalWheelDelta;
    }

    /**
     * How far the vertical wheel turned, in notches, AWT's
     * {@link java.awt.event.MouseWheelEvent#getPreciseWheelRotation()}: positive towards the user.
     *
     * @return {@link #getWheelDelta()} / 120
     */
    public double getPreciseWheelRotation() {
        return wheelDelta / (double) WHEEL_NOTCH;
    }

    /**
     * How far the horizontal wheel turned, in notches: positive to the right.
     *
     * @return {@link #getHorizontalWheelDelta()} / 120
     */
    public double getPreciseHorizontalWheelRotation() {
        return horizontalWheelDelta / (double) WHEEL_NOTCH;
    }

    /**
     * When the input system reported what this event tells, in nanoseconds on the clock of
     * {@link System#nanoTime()}, taken as the library read the report, not as the event reached
     * Java. Compare it with {@code System.nanoTime()} only by difference.
     *
     * @return the time of the report; 0 where the input system tells none
     */
    public long getWhen() {
        return when;
    }

    /**
     * Horizontal virtual position after this event.
     *
     * @return x
     */
    public int getX() {
        return x;
    }

    /**
     * Vertical virtual position after this event.
     *
     * @return y
     */
    public int getY() {
        return y;
    }

    /**
     * Wheel position after this event.
     *
     * @return z
     */
    public int getZ() {
        return z;
    }

    /**
     * The click count of a click: 1 for a single click, 2 for a double click, and so on, counted
     * while each click follows the previous one of the same button within the click span.
     *
     * @return the count of a {@link #MOUSE_CLICKED} event, else 0
     */
    public int getClickCount() {
        return clickCount;
    }

    /**
     * Which mouse.
     *
     * @return the index of the mouse, 0 .. mouse count - 1
     */
    public int getMouse() {
        return mouse;
    }

    /**
     * Which mouse, as the object that stays the same while the mouse stays attached (its index
     * may change when other mice come or go; {@link #getMouse()} is the index at this event).
     *
     * @return the mouse, or null for an event made without one
     */
    public MouseDevice getDevice() {
        return device;
    }

    /**
     * The seat of the mouse ({@link MouseDevice#getSeat()}), which stays the same while the mouse
     * stays attached: the number to key players or cursors by.
     *
     * @return the seat, or -1 for an event made without a device
     */
    public int getSeat() {
        MouseDevice d = device;
        return d == null ? -1 : d.getSeat();
    }

    /**
     * The name of an event kind.
     *
     * @param kind an event kind
     * @return its constant's name, as {@code "MOUSE_PRESSED"}, or {@code "kind 7"} for an unknown one
     */
    public static String kindName(int kind) {
        switch (kind) {
            case MOUSE_MOVED: return "MOUSE_MOVED";
            case MOUSE_DRAGGED: return "MOUSE_DRAGGED";
            case MOUSE_CLICKED: return "MOUSE_CLICKED";
            case MOUSE_RELEASED: return "MOUSE_RELEASED";
            case MOUSE_PRESSED: return "MOUSE_PRESSED";
            case MOUSE_WHEEL: return "MOUSE_WHEEL";
            default: return "kind " + kind;
        }
    }

    /**
     * The names of button bits.
     *
     * @param buttons button bits
     * @return as {@code "PRIMARY_BUTTON+THIRD_BUTTON"}; {@code "none"} for 0; unknown bits in hex
     */
    public static String buttonNames(int buttons) {
        if (buttons == 0) return "none";
        StringBuilder sb = new StringBuilder();
        String[] names = {"PRIMARY_BUTTON", "SECONDARY_BUTTON", "THIRD_BUTTON", "FOURTH_BUTTON", "FIFTH_BUTTON"};
        for (int k = 0; k < names.length; k++) {
            if ((buttons & (1 << k)) != 0) sb.append(sb.length() == 0 ? "" : "+").append(names[k]);
        }
        int unknown = buttons & ~(PRIMARY_BUTTON | SECONDARY_BUTTON | THIRD_BUTTON | FOURTH_BUTTON | FIFTH_BUTTON);
        if (unknown != 0) sb.append(sb.length() == 0 ? "" : "+").append("0x").append(Integer.toHexString(unknown));
        return sb.toString();
    }

    @Override
    public boolean equals(Object o) {
        if (!(o instanceof MultiMouseEvent)) return false;
        MultiMouseEvent e = (MultiMouseEvent) o;
        return kind == e.kind && buttons == e.buttons && x == e.x && y == e.y && z == e.z
                && clickCount == e.clickCount && mouse == e.mouse && buttonsDown == e.buttonsDown && dx == e.dx
                && dy == e.dy && wheelDelta == e.wheelDelta && horizontalWheelDelta == e.horizontalWheelDelta
                && when == e.when;
    }

    @Override
    public int hashCode() {
        int h = ((((((kind * 31 + buttons) * 31 + x) * 31 + y) * 31 + z) * 31) + clickCount) * 31 + mouse;
        h = (((h * 31 + buttonsDown) * 31 + dx) * 31 + dy) * 31 + wheelDelta;
        return (h * 31 + horizontalWheelDelta) * 31 + Long.hashCode(when);
    }

    /**
     * As {@code MOUSE_CLICKED[mouse 1, PRIMARY_BUTTON, at (3, 4, 0), clicks 2]}; a wheel event
     * adds its turns, as {@code wheel 120, 0}.
     */
    @Override
    public String toString() {
        return kindName(kind) + "[mouse " + mouse + ", " + buttonNames(buttons) + ", at (" + x + ", " + y
                + ", " + z + ")" + (kind == MOUSE_CLICKED ? ", clicks " + clickCount : "")
                + (kind == MOUSE_WHEEL ? ", wheel " + wheelDelta + ", " + horizontalWheelDelta : "") + "]";
    }
}
