package ovenna.tarnix.mouse;

/**
 * One event of one mouse: what happened, which buttons, where the mouse is now, and which mouse.
 *
 * <p>Positions are virtual: each mouse has its own x, y and wheel z, the running sum of its
 * relative motion (clamped by a {@link MotionConstraint} if one is set), in the units the mouse
 * reports, which are not screen pixels. Events are immutable.
 */
public final class MultiMouseEvent {
    /** The position changed and no button is held across the sample. */
    public static final int MOUSE_MOVED = 1;
    /** The position changed while at least one button is held. */
    public static final int MOUSE_DRAGGED = 2;
    /** A button went up at the position where it went down. */
    public static final int MOUSE_CLICKED = 4;
    /** A button went up. */
    public static final int MOUSE_RELEASED = 8;
    /** A button went down. */
    public static final int MOUSE_PRESSED = 16;

    /** The primary (usually left) button. */
    public static final int PRIMARY_BUTTON = 1;
    /** The secondary (usually right) button. */
    public static final int SECONDARY_BUTTON = 2;
    /** The third (usually middle) button. */
    public static final int THIRD_BUTTON = 4;

    private final int kind;
    private final int buttons;
    private final int x;
    private final int y;
    private final int z;
    private final int clickCount;
    private final int mouse;
    private final MouseDevice device;

    /**
     * An event with the values the library reports.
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
        this(kind, buttons, x, y, z, clickCount, mouse, null);
    }

    /**
     * An event with the values the library reports, of a mouse that the source knows.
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
        this.device = device;
        this.kind = kind;
        this.buttons = buttons;
        this.x = x;
        this.y = y;
        this.z = z;
        this.clickCount = clickCount;
        this.mouse = mouse;
    }

    /**
     * What happened.
     *
     * @return one of {@link #MOUSE_MOVED} .. {@link #MOUSE_PRESSED}
     */
    public int getKind() {
        return kind;
    }

    /**
     * The buttons of the event.
     *
     * @return the button bit of a press, release or click; the held buttons of a drag; 0 for a move
     */
    public int getButtons() {
        return buttons;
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
        String[] names = {"PRIMARY_BUTTON", "SECONDARY_BUTTON", "THIRD_BUTTON"};
        for (int k = 0; k < names.length; k++) {
            if ((buttons & (1 << k)) != 0) sb.append(sb.length() == 0 ? "" : "+").append(names[k]);
        }
        int unknown = buttons & ~(PRIMARY_BUTTON | SECONDARY_BUTTON | THIRD_BUTTON);
        if (unknown != 0) sb.append(sb.length() == 0 ? "" : "+").append("0x").append(Integer.toHexString(unknown));
        return sb.toString();
    }

    @Override
    public boolean equals(Object o) {
        if (!(o instanceof MultiMouseEvent)) return false;
        MultiMouseEvent e = (MultiMouseEvent) o;
        return kind == e.kind && buttons == e.buttons && x == e.x && y == e.y && z == e.z
                && clickCount == e.clickCount && mouse == e.mouse;
    }

    @Override
    public int hashCode() {
        return ((((((kind * 31 + buttons) * 31 + x) * 31 + y) * 31 + z) * 31) + clickCount) * 31 + mouse;
    }

    /** As {@code MOUSE_CLICKED[mouse 1, PRIMARY_BUTTON, at (3, 4, 0), clicks 2]}. */
    @Override
    public String toString() {
        return kindName(kind) + "[mouse " + mouse + ", " + buttonNames(buttons) + ", at (" + x + ", " + y
                + ", " + z + ")" + (kind == MOUSE_CLICKED ? ", clicks " + clickCount : "") + "]";
    }
}
