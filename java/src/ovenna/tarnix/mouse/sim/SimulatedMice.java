package ovenna.tarnix.mouse.sim;

/**
 * Control of the simulated input system that the Linux build of the library runs on.
 *
 * <p>Load the library {@code tarnixsim} before {@code tarnixmouse}, for instance with
 * {@code System.loadLibrary("tarnixsim")}. Mice are enumerated in the order they were plugged in;
 * a device object accumulates relative motion while it is acquired, and every change sets the
 * notification event of every acquired device object of that mouse.
 *
 * <p>It keeps DirectInput's rules for an exclusive foreground mouse: {@code Acquire} fails while
 * the bound window is not the foreground window (see {@link #setForeground}), losing the
 * foreground unacquires every device object, and {@code SetCooperativeLevel} refuses a child
 * window ({@code E_HANDLE}) and a device object that is acquired ({@code DIERR_ACQUIRED}).
 *
 * <p>Besides the operations of the input system, {@link #calls} with mouse -1 counts the calls
 * that are kernel calls on Windows: {@code "SetEvent"} (an event set, by a device object or by the
 * library; an event that is already set is not set again and not counted), {@code "ResetEvent"}
 * (every clearing of an event) and {@code "Wait"} (every wait of the pump). Two counts are the
 * simulation's own: {@code "WaitSleep"}, the waits that found no event set and slept, and
 * {@code "LockWait"}, the times a lock of the simulation was found taken.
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

    /**
     * Says whether the bound window (the window the device objects were given by
     * {@code SetCooperativeLevel}) is the foreground window; it starts true. Turning it false
     * unacquires every acquired device object and sets its notification event, as DirectInput
     * does when the window loses the foreground; while it is false, {@code Acquire} of a device
     * object with a cooperative level fails with {@code DIERR_OTHERAPPHASPRIO} (0x80070005).
     * Turning it true again acquires nothing by itself: the library's focus regain does.
     */
    public static native void setForeground(boolean foreground);
}
