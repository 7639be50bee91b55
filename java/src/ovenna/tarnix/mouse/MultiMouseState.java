package ovenna.tarnix.mouse;

/**
 * What one mouse's events last said, as {@link TarnixMultiMouseEventSource#getState(int)} answers
 * it: its position, the buttons down and when its last event was reported. For a game loop that
 * asks once a frame; events stay the way to hear of every change. Immutable.
 */
public final class MultiMouseState {
    private final int mouse;
    private final int x;
    private final int y;
    private final int z;
    private final int buttonsDown;
    private final long when;

    MultiMouseState(int mouse, int x, int y, int z, int buttonsDown, long when) {
        this.mouse = mouse;
        this.x = x;
        this.y = y;
        this.z = z;
        this.buttonsDown = buttonsDown;
        this.when = when;
    }

    /**
     * Which mouse.
     *
     * @return the index of the mouse
     */
    public int getMouse() {
        return mouse;
    }

    /**
     * Horizontal virtual position after the mouse's last event.
     *
     * @return x
     */
    public int getX() {
        return x;
    }

    /**
     * Vertical virtual position after the mouse's last event.
     *
     * @return y
     */
    public int getY() {
        return y;
    }

    /**
     * Wheel position after the mouse's last event.
     *
     * @return z
     */
    public int getZ() {
        return z;
    }

    /**
     * The buttons down after the mouse's last event.
     *
     * @return button bits, {@link MultiMouseEvent#PRIMARY_BUTTON} .. {@link MultiMouseEvent#FIFTH_BUTTON}
     */
    public int getButtonsDown() {
        return buttonsDown;
    }

    /**
     * Whether a button is down.
     *
     * @param button a button bit, as {@link MultiMouseEvent#FOURTH_BUTTON}
     * @return true if every bit of {@code button} is down
     */
    public boolean isDown(int button) {
        return button != 0 && (buttonsDown & button) == button;
    }

    /**
     * When the mouse's last event was reported, as {@link MultiMouseEvent#getWhen()}.
     *
     * @return nanoseconds on the clock of {@link System#nanoTime()}; 0 before the mouse's first
     *     event since the mice were last set up
     */
    public long getWhen() {
        return when;
    }

    /** As {@code mouse 1 at (3, 4, 0), PRIMARY_BUTTON down}. */
    @Override
    public String toString() {
        return "mouse " + mouse + " at (" + x + ", " + y + ", " + z + "), " + MultiMouseEvent.buttonNames(buttonsDown)
                + " down";
    }
}
