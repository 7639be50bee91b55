package ovenna.tarnix.mouse.sim;

/**
 * Control of the simulated input system that the Linux build of the library runs on.
 *
 * <p>Load the library {@code tarnixsim} before {@code tarnixmouse}, for instance with
 * {@code System.loadLibrary("tarnixsim")}. Mice are enumerated in the order they were plugged in;
 * a device object accumulates relative motion while it is acquired, and every change sets the
 * notification event of every acquired device object of that mouse.
 */
public final class SimulatedMice {
    private SimulatedMice() {}

    /** Attaches a new mouse at the end of the enumeration order and returns its id (never reused). */
    public static native int plugIn();

    /** Detaches a mouse: it is no longer enumerated, its reads report lost input. */
    public static native void unplug(int mouse);

    /** Adds relative motion to every acquired device object of the mouse. */
    public static native void move(int mouse, int dx, int dy, int dz);

    /** Sets the buttons held: bit k (0..3) down makes {@code rgbButtons[k]} 0x80. */
    public static native void setButtons(int mouse, int mask);

    /**
     * Makes the next {@code times} calls of {@code operation} on the mouse's devices return
     * {@code hresult} (-1: every call until {@code fail(..., 0)}). Mouse -1 names the system-wide
     * operations {@code DirectInput8Create} and {@code CreateEvent}.
     */
    public static native void fail(int mouse, String operation, int hresult, int times);

    /** How many times {@code operation} has been called on the mouse's device objects. */
    public static native int calls(int mouse, String operation);

    /** The window last passed to {@code SetCooperativeLevel} for the mouse, 0 if none. */
    public static native long window(int mouse);

    /** Moves the library's clock forward. */
    public static native void advanceClock(long ms);

    /**
     * True as soon as no event that the pump waits on is set and the pump is blocked in its wait
     * (or no pump runs); false after the time-out.
     */
    public static native boolean awaitIdle(long timeoutMs);
}
