package ovenna.tarnix.mouse.sim;

/**
 * Simulated mice for tests of programs that use tarnixmouse: plug mice in and out, move them,
 * press their buttons, make the input system fail, and move the library's clock. They come with the
 * Linux build, in the artefact {@code ovenna.tarnix:tarnixmouse-sim} (test scope).
 *
 * <h2>Load order</h2>
 * Using this class loads the simulation, {@code tarnixsim}: from {@code java.library.path} where it
 * is found there, else from the copy that its jar carries. The library takes the simulated mice as
 * its input system when the simulation was loaded first, so touch this class (plug in the mice)
 * before the first source is opened. The mice attached when the source opens are the ones it
 * starts with.
 *
 * <h2>No display needed</h2>
 * A test that needs no window of its own opens its source with
 * {@link ovenna.tarnix.mouse.TarnixMultiMouseEventSource#openWithoutWindow()}: no X server, no
 * {@code DISPLAY}, {@code java.awt.headless=true} all work, the mice are set up at once, and the
 * events, hot-plug and settings are those of a source for a window. (Only the foreground is not
 * followed there: no window gains the focus again after {@link #setForeground}.)
 *
 * <h2>The reserved first mouse</h2>
 * The first mouse enumerated stands for the system's combined mouse, which the library reserves and
 * never reads. Plug it in first: the mice plugged in after it are then the source's mice 0, 1,
 * 2, ... (their indices in {@link ovenna.tarnix.mouse.MultiMouseEvent#getMouse()}), in the order
 * they were plugged in, for as long as no mouse before them is unplugged: indices follow the
 * enumeration order. Ids are never reused: in the first test of a JVM the mouse with id {@code k}
 * is mouse {@code k - 1}, but a second test class that plugs in three mice gets ids 3, 4 and 5,
 * and 4 is its mouse 0. Go by the ids {@link #plugIn} returns, in order.
 *
 * <h2>One sample at a time</h2>
 * A change ({@link #move}, {@link #setButtons}) wakes the library, which reads the mouse's state:
 * the motion summed since the last read and the buttons held now, as a mouse read by polling
 * answers. Changes made before it reads are one sample: a press and a release in a row can be no click
 * at all. Call {@link #awaitIdle} after each change that must be a sample of its own.
 *
 * <h2>The clock</h2>
 * The library's clock is the simulation's and moves only by {@link #advanceClock}, never by itself:
 * a release within the click span of its press is a click, and a second click within the span is a
 * double click, measured on this clock. Tests are exact that way, however slow the machine.
 *
 * <h2>Mice plugged in later</h2>
 * The library counts the mice again at the end of a poll that comes more than 5000 ms after the
 * last count: after {@link #plugIn} or {@link #unplug}, move the clock on by more than that, make
 * any mouse report (a {@code move}) and await idle; the source's
 * {@link ovenna.tarnix.mouse.MouseDeviceListener} then hears of it. Positions start again at
 * (0, 0, 0).
 *
 * <h2>The foreground</h2>
 * Every mouse is bound exclusively to the source's window, and is acquired only while that window is
 * in the foreground. The simulated window is in the foreground from the start; the foreground
 * switch of this class, {@link #setForeground}, moves it away and back, as a real window's
 * focus does. The source itself sets the mice up once its AWT window has the focus: wait for
 * {@code getMouseCount()} before the first change that must be read.
 *
 * <h2>Example</h2>
 * <pre>{@code
 * SimulatedMice.plugIn();                  // the reserved system mouse
 * int first = SimulatedMice.plugIn();      // the source's mouse 0
 * TarnixMultiMouseEventSource mice = TarnixMultiMouseEventSource.open(frame);
 * BlockingQueue<MultiMouseEvent> events = new LinkedBlockingQueue<>();
 * mice.addMultiMouseListener(e -> events.add(e.copy()));  // an event is valid during its call: keep a copy
 * while (mice.getMouseCount() < 1) Thread.sleep(10);  // set up once the frame has the focus
 * SimulatedMice.setButtons(first, 1);      // a press,
 * SimulatedMice.awaitIdle(10_000);         // read as a sample of its own,
 * SimulatedMice.setButtons(first, 0);      // and a release: pressed, released, clicked of mouse 0
 * MultiMouseEvent pressed = events.poll(10, TimeUnit.SECONDS);
 * }</pre>
 * The sources of this artefact hold a whole JUnit 5 test that does this,
 * {@code ovenna/tarnix/mouse/sim/example/SimulatedMiceExampleTest.java}.
 *
 * <p>Mice are enumerated in the order they were plugged in; a device object accumulates relative
 * motion while it is acquired, and every change sets the notification event of every acquired
 * device object of that mouse. All methods may be called from any thread.
 *
 * <h2>What is simulated</h2>
 * The simulation stands where the real input system is, whichever the program meets later
 * (Raw Input or DirectInput on Windows, X Input 2 on Linux): the library reads every input system
 * through the same small set of operations, which are DirectInput 8's, and so the simulation
 * speaks in their names ({@code Acquire}, {@code GetDeviceState}, ...) and answers with their
 * result codes, which {@link #fail} takes: the constants of this class name the ones the library
 * tells apart. In the terms of any input system: a <em>device object</em> is the library's handle
 * on one mouse; <em>acquiring</em> it takes the mouse for the window alone (on X, a grab); the
 * <em>foreground</em> is the window with the input focus.
 *
 * <p>It keeps the rules of an exclusive mouse for the foreground window: {@code Acquire} fails
 * while the bound window is not the foreground window (see {@link #setForeground}), losing the
 * foreground unacquires every device object, and {@code SetCooperativeLevel} refuses a child
 * window ({@link #E_HANDLE}) and a device object that is acquired ({@link #ACQUIRED}).
 *
 * <p>Besides the operations of the input system, {@link #calls} with mouse -1 counts the calls
 * that are kernel calls on Windows: {@code "SetEvent"} (an event set, by a device object or by the
 * library; an event that is already set is not set again and not counted), {@code "ResetEvent"}
 * (every clearing of an event) and {@code "Wait"} (every wait of the pump). Two counts are the
 * simulation's own: {@code "WaitSleep"}, the waits that found no event set and slept, and
 * {@code "LockWait"}, the times a lock of the simulation was found taken.
 */
public final class SimulatedMice {
    static {
        SimulationLibrary.load();
    }

    private SimulatedMice() {}

    // The result codes the library tells apart, with the values Windows gives them; the names
    // shorten Windows' own (INPUT_LOST for DIERR_INPUTLOST).

    /** A failure with no more said. */
    public static final int E_FAIL = 0x80004005;
    /** An argument the operation refuses. */
    public static final int E_INVALIDARG = 0x80070057;
    /** A window that the operation refuses, such as a child window. */
    public static final int E_HANDLE = 0x80070006;
    /** No memory for the operation. */
    public static final int E_OUTOFMEMORY = 0x8007000E;
    /** Data not available yet. */
    public static final int PENDING = 0x8000000A;
    /** The device object is not set up for the operation yet. */
    public static final int NOT_INITIALIZED = 0x80070015;
    /** The mouse was lost to the device object, as when another window took the foreground. */
    public static final int INPUT_LOST = 0x8007001E;
    /** The device object is not acquired. */
    public static final int NOT_ACQUIRED = 0x8007000C;
    /** The device object is acquired, which the operation refuses. */
    public static final int ACQUIRED = 0x80070055;
    /** Another window has the mouse: the bound one is not in the foreground. */
    public static final int OTHER_APP_HAS_PRIORITY = 0x80070005;
    /** The mouse is no longer attached. */
    public static final int UNPLUGGED = 0x80040209;
    /** No such device is attached. */
    public static final int DEVICE_NOT_REGISTERED = 0x80040154;

    /**
     * Attaches a new mouse at the end of the enumeration order.
     *
     * @return the mouse's id: 0, 1, 2, ... in the order plugged in, never reused
     */
    public static native int plugIn();

    /**
     * Detaches a mouse: it is no longer enumerated, the library's reads of it fail as those of a
     * mouse that is gone ({@link #INPUT_LOST}), and taking it again fails ({@link #UNPLUGGED}).
     *
     * @param mouse the mouse's id
     */
    public static native void unplug(int mouse);

    /**
     * Adds relative motion to every acquired device object of the mouse.
     *
     * @param mouse the mouse's id
     * @param dx motion to the right
     * @param dy motion down
     * @param dz wheel motion
     */
    public static native void move(int mouse, int dx, int dy, int dz);

    /**
     * Turns the mouse's wheels, in 120ths of a notch, fractions of a notch included. The vertical
     * wheel counts as {@code move}'s dz does, positive away from the user; the horizontal wheel,
     * positive to the right, is reported only to the library's own Java API, which hears it as a
     * {@code MOUSE_WHEEL} event.
     *
     * @param mouse the mouse's id
     * @param wheel the vertical wheel's turn, positive away from the user
     * @param hwheel the horizontal wheel's turn, positive to the right
     */
    public static native void scroll(int mouse, int wheel, int hwheel);

    /**
     * Sets the buttons held: bit k down holds button k + 1 (bit 0 the primary, 1 the secondary, 2
     * the third, 3 the fourth, 4 the fifth). Wakes the library even when the buttons held do not
     * change. A host class of the bare native contract hears the first three; the library's own
     * Java API hears all five.
     *
     * @param mouse the mouse's id
     * @param mask the buttons held, bit 0 the primary button
     */
    public static native void setButtons(int mouse, int mask);

    /**
     * Makes the next {@code times} calls of {@code operation} on the mouse's devices return
     * {@code hresult} (-1: every call until {@code fail(..., 0)}). Mouse -1 names the system-wide
     * operations {@code DirectInput8Create} and {@code CreateEvent}.
     *
     * @param mouse the mouse's id, or -1
     * @param operation the operation's name, as {@code Acquire} or {@code GetDeviceState}
     * @param hresult the result it returns, one of the constants of this class or any other
     *     failure code
     * @param times how many calls fail; -1 for every call, 0 to stop
     */
    public static native void fail(int mouse, String operation, int hresult, int times);

    /**
     * How many times {@code operation} has been called on the mouse's device objects, failed calls
     * included.
     *
     * @param mouse the mouse's id, or -1 for {@code EnumDevices}
     * @param operation the operation's name
     * @return the number of calls; 0 for an unknown mouse or operation
     */
    public static native int calls(int mouse, String operation);

    /**
     * The window last passed to {@code SetCooperativeLevel} for the mouse.
     *
     * @param mouse the mouse's id
     * @return the native window handle, 0 if none
     */
    public static native long window(int mouse);

    /**
     * Moves the library's clock forward; nothing else moves it.
     *
     * @param ms milliseconds
     */
    public static native void advanceClock(long ms);

    /**
     * True as soon as no event that the pump waits on is set and the pump is blocked in its wait
     * (or no pump runs); false after the time-out.
     *
     * @param timeoutMs how long to wait at most, in milliseconds
     * @return whether the library has read every change
     */
    public static native boolean awaitIdle(long timeoutMs);

    /**
     * Says whether the bound window (the window the device objects were given by
     * {@code SetCooperativeLevel}) is the foreground window; it starts true. Turning it false
     * takes the mouse from every device object that has it and wakes the library, as a window
     * that loses the focus loses its mice; while it is false, {@code Acquire} of a device
     * object with a cooperative level fails with {@link #OTHER_APP_HAS_PRIORITY}.
     * Turning it true again acquires nothing by itself: the library's focus regain does.
     *
     * @param foreground whether the bound window is the foreground window
     */
    public static native void setForeground(boolean foreground);
}
