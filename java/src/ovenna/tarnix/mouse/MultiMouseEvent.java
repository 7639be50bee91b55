package ovenna.tarnix.mouse;

/**
 * One event of one mouse: what happened, which buttons, where the mouse is now, and which mouse.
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

    /** An event with the values the library reports. */
    public MultiMouseEvent(int kind, int buttons, int x, int y, int z, int clickCount, int mouse) {
        this.kind = kind;
        this.buttons = buttons;
        this.x = x;
        this.y = y;
        this.z = z;
        this.clickCount = clickCount;
        this.mouse = mouse;
    }

    /** One of {@link #MOUSE_MOVED} .. {@link #MOUSE_PRESSED}. */
    public int getKind() {
        return kind;
    }

    /** The button bit of a press, release or click; the held buttons of a drag; 0 for a move. */
    public int getButtons() {
        return buttons;
    }

    /** Horizontal virtual position after this event. */
    public int getX() {
        return x;
    }

    /** Vertical virtual position after this event. */
    public int getY() {
        return y;
    }

    /** Wheel position after this event. */
    public int getZ() {
        return z;
    }

    /** The click count of a click: 1 for a single click, 2 for a double click, ...; else 0. */
    public int getClickCount() {
        return clickCount;
    }

    /** The index of the mouse, 0 .. mouse count - 1. */
    public int getMouse() {
        return mouse;
    }

    /** The name of an event kind, as {@code "MOUSE_PRESSED"}. */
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

    @Override
    public String toString() {
        return kindName(kind) + "[mouse " + mouse + ", buttons " + buttons + ", at (" + x + ", " + y
                + ", " + z + ")" + (kind == MOUSE_CLICKED ? ", clicks " + clickCount : "") + "]";
    }
}
