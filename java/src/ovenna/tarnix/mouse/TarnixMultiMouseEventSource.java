package ovenna.tarnix.mouse;

import java.awt.Component;
import java.awt.Dimension;
import java.awt.EventQueue;
import java.awt.HeadlessException;
import java.util.List;
import java.util.Objects;

/**
 * Mouse events from several physical mice, told apart: the one entry point of the library.
 *
 * <p>Open a source for a component of your window once the component is displayable (after the
 * window's {@code pack()} or {@code setVisible(true)}): every mouse is then bound exclusively to
 * that window, and each keeps a virtual position of its own. Add listeners, and close the source
 * when done:
 *
 * <pre>{@code
 * TarnixMultiMouseEventSource mice = TarnixMultiMouseEventSource.open(frame);
 * mice.addMultiMouseListener(e -> System.out.println(e));
 * ...
 * mice.close();
 * }</pre>
 *
 * <p><b>Other toolkits, and shared mice.</b> {@link #open(MouseWindow, Access)} takes a window of
 * any toolkit: a native window handle as GLFW has one, an SWT shell or a JavaFX stage (see
 * {@link MouseWindow}). {@link Access#SHARED} reports every mouse apart without taking it from
 * the desktop, so the system cursor and the window's own widgets keep working with it;
 * {@link Access#EXCLUSIVE}, as {@code open(Component)} binds the mice, keeps them for the window.
 * What is said below of AWT's focus holds for the others too, with the focus watched natively.
 *
 * <p><b>The window.</b> AWT and Swing components alike will do: the mice are bound to the
 * component's top-level window, the frame, dialog or window that contains it, whatever component
 * is passed. (On Windows the library binds the parent of the window it is handed, which for a
 * dialog would be its owner; so for a window with an owner, a Swing dialog without one included,
 * the source hands over a heavyweight component of that window instead, or a temporary one that
 * it takes out again at once.)
 *
 * <p><b>The focus.</b> Exclusive mice can be taken only while their window is the foreground
 * window. So the mice are set up when the window has the focus: at once if it has it when the
 * source is opened, else when it first gains it. Until then {@link #getMouseCount()} answers 0;
 * if the mice are set up after {@code open} has returned, the device listeners hear
 * {@link MouseDeviceListener#mouseAdded} once for each mouse found, as if it had just been
 * plugged in (so add device listeners before the window can first gain the focus: open the source
 * on the event dispatch thread, or read {@link #getMouseCount()} after adding them). A window that
 * can never take the focus never has its mice set up; the source says so once, on its logger
 * (see the package description). Settings made before then are kept for the mice as far as they do not name a mouse:
 * the click span and the box for all mice. If the window's native window cannot be had then, the
 * source closes itself and the {@link IllegalStateException} that {@code open} would have thrown
 * goes to the uncaught-exception handler of the event dispatch thread. Afterwards the source takes
 * the mice again whenever the window regains the focus after losing it.
 *
 * <p><b>Threads.</b> Events are read on a daemon thread of the source's own, named
 * {@value #PUMP_THREAD_NAME}. Listeners are called on the AWT event dispatch thread by default, or
 * on the pump thread if added with {@link Delivery#PUMP_THREAD}. An event handed to a listener is
 * valid during its call only; keep {@link MultiMouseEvent#copy()} (see {@link MultiMouseEvent}).
 *
 * <p><b>Failing listeners.</b> An exception that a listener throws, a {@link RuntimeException}
 * or a checked one (which code in Kotlin or Scala throws undeclared), is reported once per
 * listener to the uncaught-exception handler of the thread it was thrown on and stops neither the
 * other listeners nor later events. An {@link Error} stops the source: it is closed
 * there and then, as by {@link #close()}, so no listener runs again, not even the rest of those of
 * that event, and the error goes to the uncaught-exception handler of that thread.
 *
 * <p>The native library keeps one state for the whole process: <b>one source can be open at a
 * time</b>. A second one is refused while the first is open (the refusal's cause is the open
 * source's stack at its {@code open}, so the code that left it open can be found); once the first
 * has been closed, a new one may be opened, for the same window or another, and the library starts
 * afresh for it. Disposing the source's window closes the source, by the time {@code dispose()}
 * returns; a pump-thread listener in its call then finishes that call (dispose holds AWT's tree
 * lock, which the listener may be waiting for), and none is called again. All methods are
 * thread-safe.
 */
public final class TarnixMultiMouseEventSource implements AutoCloseable {
    /** The name of the thread that reads the mice and calls the pump-thread listeners. */
    public static final String PUMP_THREAD_NAME = "tarnix pump";

    private static final long CLOSE_WAIT_MS = 2000;
    // The slots of the native library, the system mouse's among them.
    private static final int MAX_MICE = 24;
    // What initWithoutWindow answers over an input system that binds the mice to a real window.
    private static final int NEEDS_WINDOW = -3;

    private static final Object PROCESS_LOCK = new Object();
    private static boolean started;
    private static TarnixMultiMouseEventSource openSource;

    private final ListenerDelivery delivery = new ListenerDelivery(CLOSE_WAIT_MS, this::close, this::pumpListenersChanged);
    private final DeviceRegistry registry = new DeviceRegistry();
    private final MouseStates states = new MouseStates();

    // Held across each native call but the pump's, so that none follows terminate and init runs
    // once; it also guards the focus state and the box for all mice.
    private final Object nativeLock = new Object();
    private boolean initialised;
    // Set before the pump starts, read on it: the natives keep mice through changes and say which.
    private volatile boolean followsMice;
    private boolean lostFocusSinceInit;
    private MotionConstraint allMiceBox;
    private PointerSpeed allMiceSpeed;
    private long clickSpanAtClose;

    // Null for the bare natives object and for a source without a window.
    private final WindowBinding binding;
    private final Access access;
    // Where this source was opened, for the refusal of a second one while it is open.
    private final Throwable openedAt;
    private volatile Thread pump;

    /** A bare object for driving the natives directly; it has no window, pump or focus watch. */
    private TarnixMultiMouseEventSource() {
        NativeLibrary.load(defaultChoice(), false);
        binding = null;
        access = Access.EXCLUSIVE;
        openedAt = null;
    }

    /**
     * Opens the source for a component, with the platform's input system; the same as
     * {@link #open(Component)}.
     *
     * @param component a displayable component of the window that receives the mice, or the window
     * @throws NullPointerException if {@code component} is null
     * @throws HeadlessException if the runtime has no display, keyboard and mouse
     * @throws IllegalStateException if the component is not displayable yet, its native window
     *     cannot be had (when the mice are set up at once), another source is open in this process
     *     (see the class description), or the pump thread of a closed one has not ended yet
     * @throws UnsatisfiedLinkError if the native library cannot be loaded
     */
    public TarnixMultiMouseEventSource(Component component) {
        this(component, null);
    }

    private TarnixMultiMouseEventSource(Component component, InputSystem system) {
        this(MouseWindow.of(component), system, Access.EXCLUSIVE);
    }

    private TarnixMultiMouseEventSource(MouseWindow window, InputSystem system, Access access) {
        Objects.requireNonNull(window, "window");
        Objects.requireNonNull(access, "access");
        window.requireDisplay();
        if (system != null && !system.isAvailable()) {
            throw new IllegalArgumentException(system + " is not an input system of this platform ("
                    + System.getProperty("os.name") + ")");
        }
        binding = window.binding();
        this.access = access;
        if (system == null) {
            NativeLibrary.load(defaultChoice());
        } else {
            String loadedWith = NativeLibrary.load(system.propertyValue());
            if (!system.propertyValue().equals(loadedWith)) {
                throw new IllegalStateException("the native library was loaded already, with "
                        + (loadedWith == null ? "no input system chosen" : InputSystem.PROPERTY + "=" + loadedWith)
                        + ": choose " + system + " when opening the first source, before anything loads the library");
            }
        }
        LibraryDiagnostics.routeToLogger();
        openedAt = new Throwable("the open source was opened here, on thread \"" + Thread.currentThread().getName()
                + "\", for " + binding.describe());
        claimProcess();
        WindowBinding.FocusChanges changes = new WindowBinding.FocusChanges() {
            @Override
            public void gained() {
                focusGained();
            }

            @Override
            public void lost() {
                synchronized (nativeLock) {
                    if (initialised) lostFocusSinceInit = true;
                }
            }
        };
        try {
            // On the window's thread, so that no focus change comes between the look at the
            // focus and the watch on it.
            binding.onWindowThread(() -> {
                boolean focused = binding.watchFocus(changes);
                // Inside dispose() AWT holds its tree lock, which a pump-thread listener may be
                // waiting for (a layout, a getLocationOnScreen): waiting there for that listener
                // would never end. The listener finishes its call once dispose has returned.
                binding.watchDisposal(this::closeWithoutWaiting);
                synchronized (nativeLock) {
                    // A native handle's focus watch runs on a thread of its own: it may have seen
                    // the focus come, and set the mice up, since watchFocus returned.
                    if ((focused || access == Access.SHARED_IN_BACKGROUND) && !closed() && !initialised) setUp(false);
                }
            });
        } catch (RuntimeException | Error e) {
            abandon();
            throw e;
        }
    }

    // Without a window: over the simulated mice only, set up at once.
    private TarnixMultiMouseEventSource(boolean windowless) {
        try {
            NativeLibrary.load(defaultChoice());
        } catch (UnsatisfiedLinkError e) {
            // Without a display a real input system cannot even load.
            UnsatisfiedLinkError said = new UnsatisfiedLinkError("the native library did not load (its logger says why); "
                    + "a source without a window reads only the simulated mice, which it takes when SimulatedMice is used "
                    + "before it loads: " + e.getMessage());
            said.initCause(e);
            throw said;
        }
        binding = null;
        access = Access.EXCLUSIVE;
        openedAt = new Throwable("the open source was opened here, on thread \"" + Thread.currentThread().getName()
                + "\", without a window");
        claimProcess();
        try {
            synchronized (nativeLock) {
                setUp(false);
            }
        } catch (RuntimeException | Error e) {
            abandon();
            throw e;
        }
    }

    private void claimProcess() {
        synchronized (PROCESS_LOCK) {
            if (openSource != null) {
                throw new IllegalStateException("a TarnixMultiMouseEventSource is already open in this process (the "
                        + "cause is its stack at open): the native library serves one source per process, so use that "
                        + "one, or close() it (or dispose its window, which closes it) before opening another",
                        openSource.openedAt);
            }
            if (started) LibraryLifetime.renew();
            started = true;
            openSource = this;
        }
    }

    /**
     * Opens a source with no window, over the simulated mice of
     * {@code ovenna.tarnix.mouse.sim.SimulatedMice} (use that class first, so that the library
     * takes them): for tests that run without a display, with no X server at all and
     * {@code java.awt.headless=true} as well. The source is the same as one opened for a window:
     * the mice are set up at once, as a window that has the focus would have them, and every
     * event, hot-plug and setting works as there; only the focus is none of its business (the
     * simulation's {@code setForeground} takes the mice away, and nothing gives them back). Listeners
     * on the event dispatch thread are called there, which headless AWT runs too. The real input
     * systems bind the mice to a window: over them this is refused.
     *
     * @return the open source
     * @throws IllegalStateException if the library reads real mice, which need a window (use
     *     {@link #open(Component)}), another source is open in this process, or the pump thread of
     *     a closed one has not ended yet
     * @throws UnsatisfiedLinkError if the native library cannot be loaded, as a real input system
     *     cannot without a display
     */
    public static TarnixMultiMouseEventSource openWithoutWindow() {
        return new TarnixMultiMouseEventSource(true);
    }

    /**
     * Opens the source for a component, with the platform's input system: binds every attached
     * mouse to the component's window (see the class description) and starts reading them. May be
     * called on any thread; it waits for the event dispatch thread.
     *
     * <p>On Windows the input system is Raw Input, unless the system property
     * {@value InputSystem#PROPERTY} names another. Since Windows XP, DirectInput 8 reports all mice
     * together as one system mouse. Raw Input reports each mouse on its own, which is what a
     * source is for. Either way the first mouse found is the system mouse, which the library
     * reserves. On Linux the input system is the one the property names, else X Input 2 (or the
     * simulated mice, in a process that loaded them before this library); where the X server is
     * Xwayland and lists only its virtual pointers, evdev, when the user may read the mice's event
     * devices (else one line says how to allow it, and X Input 2 is taken). The choice is made when
     * the native library loads, once per process.
     *
     * @param component a displayable component of the window that receives the mice, or the window
     * @return the open source
     * @throws NullPointerException if {@code component} is null
     * @throws HeadlessException if the runtime has no display, keyboard and mouse
     * @throws IllegalStateException if the component is not displayable yet, its native window
     *     cannot be had (when the mice are set up at once), another source is open in this
     *     process, or the pump thread of a closed one has not ended yet
     * @throws UnsatisfiedLinkError if the native library cannot be loaded
     */
    public static TarnixMultiMouseEventSource open(Component component) {
        return new TarnixMultiMouseEventSource(component);
    }

    /**
     * Opens the source for a component, as {@link #open(Component)} does, reading the mice through
     * the given input system. The system is set in the property {@value InputSystem#PROPERTY}
     * before the native library loads; a library loaded already must have been loaded with it.
     *
     * @param component a displayable component of the window that receives the mice, or the window
     * @param system the input system, one of this platform
     * @return the open source
     * @throws NullPointerException if an argument is null
     * @throws HeadlessException if the runtime has no display, keyboard and mouse
     * @throws IllegalArgumentException if {@code system} is not one of this platform
     * @throws IllegalStateException if the native library was loaded already with another choice,
     *     the component is not displayable yet, its native window cannot be had (when the mice are
     *     set up at once), another source is open in this process, or the pump thread of a closed
     *     one has not ended yet
     * @throws UnsatisfiedLinkError if the native library cannot be loaded
     */
    public static TarnixMultiMouseEventSource open(Component component, InputSystem system) {
        Objects.requireNonNull(system, "system");
        return new TarnixMultiMouseEventSource(component, system);
    }

    /**
     * Opens the source for a component, as {@link #open(Component)} does, with the mice held as
     * {@code access} says: {@link Access#EXCLUSIVE} as {@code open(Component)} holds them, or
     * {@link Access#SHARED}, so that they go on working the system's cursor and the window's own
     * widgets while they are told apart.
     *
     * @param component a displayable component of the window that receives the mice, or the window
     * @param access how the mice are held
     * @return the open source
     * @throws NullPointerException if an argument is null
     * @throws HeadlessException if the runtime has no display, keyboard and mouse
     * @throws IllegalStateException as for {@link #open(Component)}
     * @throws UnsatisfiedLinkError if the native library cannot be loaded
     */
    public static TarnixMultiMouseEventSource open(Component component, Access access) {
        return new TarnixMultiMouseEventSource(MouseWindow.of(component), null, access);
    }

    /**
     * Opens the source for a window of any toolkit, holding the mice exclusively: the same as
     * {@code open(window, Access.EXCLUSIVE)}.
     *
     * @param window the window, as {@link MouseWindow} names it
     * @return the open source
     * @throws NullPointerException if {@code window} is null
     * @throws IllegalStateException as for {@link #open(MouseWindow, Access)}
     * @throws UnsatisfiedLinkError if the native library cannot be loaded
     */
    public static TarnixMultiMouseEventSource open(MouseWindow window) {
        return new TarnixMultiMouseEventSource(window, null, Access.EXCLUSIVE);
    }

    /**
     * Opens the source for a window of any toolkit (an AWT component, a native handle such as
     * GLFW's, an SWT shell, a JavaFX stage: see {@link MouseWindow}), with the platform's input
     * system, holding the mice as {@code access} says. The mice are set up when the window has the
     * focus, at once if it has it now (see the class description); for a window that is not AWT's
     * the focus is watched natively.
     *
     * @param window the window
     * @param access how the mice are held
     * @return the open source
     * @throws NullPointerException if an argument is null
     * @throws HeadlessException if an AWT window is given and the runtime has no display
     * @throws IllegalStateException if the window cannot be bound or watched now, another source
     *     is open in this process, or the pump thread of a closed one has not ended yet
     * @throws UnsatisfiedLinkError if the native library cannot be loaded
     */
    public static TarnixMultiMouseEventSource open(MouseWindow window, Access access) {
        return new TarnixMultiMouseEventSource(window, null, access);
    }

    /**
     * Opens the source as {@link #open(MouseWindow, Access)} does, reading the mice through the
     * given input system (see {@link #open(Component, InputSystem)}).
     *
     * @param window the window
     * @param system the input system, one of this platform
     * @param access how the mice are held
     * @return the open source
     * @throws NullPointerException if an argument is null
     * @throws IllegalArgumentException if {@code system} is not one of this platform
     * @throws IllegalStateException as for {@link #open(MouseWindow, Access)}, or if the native
     *     library was loaded already with another choice
     * @throws UnsatisfiedLinkError if the native library cannot be loaded
     */
    public static TarnixMultiMouseEventSource open(MouseWindow window, InputSystem system, Access access) {
        Objects.requireNonNull(system, "system");
        return new TarnixMultiMouseEventSource(window, system, access);
    }

    /**
     * The size of the client area of the window the mice are bound to, in pixels, for a box that
     * keeps every mouse inside it.
     *
     * @return the size, or null once the window is gone or the source is closed
     */
    public Dimension getWindowClientSize() {
        return closed() || binding == null ? null : binding.clientSize();
    }

    /**
     * Loads the native library now if it is not loaded yet, as opening a source does, with the
     * input system that {@link #open(Component)} takes: from the library path
     * ({@code java.library.path}) where it is found there, else from the jar. For the Linux build's
     * simulated mice ({@code ovenna.tarnix.mouse.sim.SimulatedMice}), use that class first: the
     * library reads simulated mice only when the simulation was loaded before it.
     *
     * @throws UnsatisfiedLinkError if the library cannot be loaded
     */
    public static void loadNativeLibrary() {
        NativeLibrary.load(defaultChoice());
    }

    // Windows: Raw Input unless the property says otherwise. Elsewhere the property as it is.
    private static String defaultChoice() {
        if (InputSystem.onWindows() && System.getProperty(InputSystem.PROPERTY) == null) {
            return InputSystem.RAW_INPUT.propertyValue();
        }
        return null;
    }

    // On the window's thread, with nativeLock held. announce: the mice are set up after open
    // returned, so the listeners hear of each.
    private void setUp(boolean announce) {
        int found;
        if (binding == null) {
            found = initWithoutWindow();
            if (found == NEEDS_WINDOW) {
                throw new IllegalStateException("the library reads the mice through " + LibraryDiagnostics.inputSystemName()
                        + ", which binds them to a window: open the source for one, with open(Component) or "
                        + "open(MouseWindow); only the simulated mice (SimulatedMice, used before the library loads) "
                        + "need none");
            }
        } else {
            NativeWindows.setAccess(access.ordinal());
            found = binding.bind(new WindowBinding.Natives() {
                @Override
                public int init(Component component) {
                    return TarnixMultiMouseEventSource.this.init(component);
                }

                @Override
                public int bindWindow(long handle) {
                    return NativeWindows.bindWindow(handle);
                }
            });
        }
        if (found < -1) {
            throw new IllegalStateException("the native window of " + (binding == null ? "no window" : binding.describe())
                    + " could not be had, so no mouse can be bound to it");
        }
        initialised = true;
        followMice();
        followsMice = true;
        MotionConstraint box = allMiceBox;
        if (box != null) setMotionConstraint(box.minX(), box.maxX(), box.minY(), box.maxY(), box.minZ(), box.maxZ());
        DeviceRegistry.Change first = registry.update(this::identityOf, MAX_MICE);
        LibraryDiagnostics.info(OpenReport.of(binding == null ? null : binding.describe(), first.added));
        if (!announce) registry.setMouseCount(first.added.size());
        applyAllMiceSpeed(first.added);
        DeviceRegistry.Change toAnnounce = announce ? first : null;
        Thread t = new Thread(() -> runPump(toAnnounce), PUMP_THREAD_NAME);
        t.setDaemon(true);
        pump = t;
        LibraryLifetime.pumpStarted(t);
        t.start();
    }

    private void runPump(DeviceRegistry.Change toAnnounce) {
        if (toAnnounce != null) announce(toAnnounce);
        if (!delivery.closed()) getEvents();
    }

    private void focusGained() {
        synchronized (nativeLock) {
            if (closed()) return;
            if (!initialised) {
                try {
                    setUp(true);
                } catch (RuntimeException e) {
                    abandon();
                    Thread t = Thread.currentThread();
                    t.getUncaughtExceptionHandler().uncaughtException(t, e);
                } catch (Error e) {
                    abandon();
                    throw e;
                }
            } else if (lostFocusSinceInit && access != Access.SHARED_IN_BACKGROUND) {
                // A gain that only confirms the focus init ran with finds the mice taken already;
                // mice read in the background were never let go.
                lostFocusSinceInit = false;
                gainedFocus();
            }
        }
    }

    // The source could not start. Before init had bound the window it ends without terminating
    // the library, which binds no window then, so that a source for another window may still be
    // opened in the same lifetime. Once init has run the library holds the mice and the window:
    // they are given back as by close, and the next source starts a new lifetime.
    private void abandon() {
        delivery.markClosed();
        boolean bound;
        synchronized (nativeLock) {
            clickSpanAtClose = getClickCountTimeSpan();
            bound = initialised;
            if (bound) terminate();
        }
        if (bound) registry.clear();
        if (binding != null) binding.unwatchFocus();
        synchronized (PROCESS_LOCK) {
            if (openSource == this) {
                openSource = null;
                if (!bound) started = false;
            }
        }
    }

    /**
     * Adds a listener for the events of every mouse, called on the event dispatch thread.
     *
     * @param listener the listener; null is ignored
     * @throws IllegalStateException if the source has been closed
     */
    public void addMultiMouseListener(MultiMouseListener listener) {
        addMultiMouseListener(listener, Delivery.EVENT_DISPATCH_THREAD);
    }

    /**
     * Adds a listener for the events of every mouse, called on the thread that {@code delivery}
     * names. A listener added twice is called twice.
     *
     * @param listener the listener; null is ignored
     * @param delivery where it is called
     * @throws NullPointerException if {@code delivery} is null
     * @throws IllegalStateException if the source has been closed
     */
    public void addMultiMouseListener(MultiMouseListener listener, Delivery delivery) {
        Objects.requireNonNull(delivery, "delivery");
        requireOpen();
        this.delivery.addMouseListener(listener, delivery);
    }

    /**
     * Removes a listener added before (its first registration, if added more than once). A
     * listener on the event dispatch thread still gets what happened while it was registered.
     *
     * @param listener the listener; null or one not added is ignored
     */
    public void removeMultiMouseListener(MultiMouseListener listener) {
        delivery.removeMouseListener(listener);
    }

    /**
     * Adds a listener for mice plugged in or out, called on the event dispatch thread.
     *
     * @param listener the listener; null is ignored
     * @throws IllegalStateException if the source has been closed
     */
    public void addMouseDeviceListener(MouseDeviceListener listener) {
        addMouseDeviceListener(listener, Delivery.EVENT_DISPATCH_THREAD);
    }

    /**
     * Adds a listener for mice plugged in or out, called on the thread that {@code delivery} names.
     *
     * @param listener the listener; null is ignored
     * @param delivery where it is called
     * @throws NullPointerException if {@code delivery} is null
     * @throws IllegalStateException if the source has been closed
     */
    public void addMouseDeviceListener(MouseDeviceListener listener, Delivery delivery) {
        Objects.requireNonNull(delivery, "delivery");
        requireOpen();
        this.delivery.addDeviceListener(listener, delivery);
    }

    // A listener added to a closed source would never be called: that is the caller's mistake.
    private void requireOpen() {
        if (closed()) throw new IllegalStateException("the source has been closed: open a new one to add listeners");
    }

    // Mouse indices are the ones the listeners have heard of: 0 .. getMouseCount() - 1.
    private void checkMouse(int mouse) {
        int count = registry.mouseCount();
        if (mouse < 0 || mouse >= count) {
            throw new IndexOutOfBoundsException("mouse " + mouse + " out of range 0 .. " + (count - 1)
                    + " (the source has " + count + (count == 1 ? " mouse)" : " mice)"));
        }
    }

    /**
     * Removes a listener added before (its first registration, if added more than once). A
     * listener on the event dispatch thread still gets what happened while it was registered.
     *
     * @param listener the listener; null or one not added is ignored
     */
    public void removeMouseDeviceListener(MouseDeviceListener listener) {
        delivery.removeDeviceListener(listener);
    }

    /**
     * The number of mice that can be told apart now, indexed 0 .. count - 1. The library reserves
     * the first mouse it finds (on Windows the system's combined mouse), so this is one less than
     * the mice attached, and never below 0. It is 0 until the mice are set up, when the window
     * first has the focus (see the class description), and 0 again after {@link #close()}. Inside a
     * {@link MouseDeviceListener} call it answers the count of that step, which grows with each
     * mouse added.
     *
     * @return the mouse count as of the last mouse plugged in or out
     */
    public int getMouseCount() {
        return closed() ? 0 : registry.mouseCount();
    }

    /**
     * The mice that can be told apart now, in the order of their indices: element i is the mouse
     * of index i. A mouse keeps its object while it stays attached.
     *
     * @return an unmodifiable snapshot; empty until the mice are set up and after {@link #close()}
     */
    public List<MouseDevice> getMice() {
        return registry.mice();
    }

    /**
     * Gives a seat ({@link MouseDevice#getSeat()}) to the mouse with this id: at once if it is
     * attached (a mouse that holds the seat then takes the seat this one leaves), and whenever it
     * arrives later while the seat is free. A program that stores its players' mice by
     * {@link MouseDevice#getId()} gives them their seats back after a restart with this, right
     * after {@code open}, and keeps them when a mouse is plugged in again. Works on a closed
     * source too, with no effect until a mouse arrives (which it never does there).
     *
     * @param id the mouse's id, as {@link MouseDevice#getId()} gave it
     * @param seat the seat, 0 .. 23
     * @throws NullPointerException if {@code id} is null
     * @throws IllegalArgumentException if {@code seat} is out of range
     */
    public void assignSeat(String id, int seat) {
        Objects.requireNonNull(id, "id");
        if (seat < 0 || seat >= MAX_MICE) {
            throw new IllegalArgumentException("seat out of range 0 .. " + (MAX_MICE - 1) + ": " + seat);
        }
        registry.assignSeat(id, seat);
    }

    /**
     * The attached mouse that holds a seat.
     *
     * @param seat the seat
     * @return the mouse, or null if no attached mouse holds it
     */
    public MouseDevice getMouseAtSeat(int seat) {
        return closed() ? null : registry.atSeat(seat);
    }

    /**
     * What a mouse's events last said: its position, the buttons down and the time of its last
     * event, for a program that asks rather than listens (a game loop, once a frame). It is the
     * state of the events as the pump thread has read them, also those that listeners on the event
     * dispatch thread have not had yet; a position set with {@link #setMouseLocation} shows from
     * the mouse's next event on. A mouse that stays attached while others are plugged in or out
     * keeps its state, under its new index. It never waits for the pump thread, nor the pump for
     * it.
     *
     * @param mouse the index of the mouse
     * @return the state, or null if {@code mouse} names no mouse now
     */
    public MultiMouseState getState(int mouse) {
        if (mouse < 0 || mouse >= getMouseCount() || mouse >= MouseStates.CAPACITY) return null;
        return states.read(mouse);
    }

    /**
     * Moves a mouse's virtual position; its next motion goes on from there. After
     * {@link #close()} this does nothing.
     *
     * @param mouse the index of the mouse
     * @param x the new x
     * @param y the new y
     * @param z the new wheel position
     * @throws IndexOutOfBoundsException if the source is open and {@code mouse} is not in
     *     0 .. {@link #getMouseCount()} - 1
     */
    public void setMouseLocation(int mouse, int x, int y, int z) {
        synchronized (nativeLock) {
            if (closed()) return;
            checkMouse(mouse);
            setLocation(mouse, x, y, z);
        }
    }

    /**
     * Holds every mouse inside a box, from its next sample on, until
     * {@link #clearMotionConstraint()}. When mice are plugged in or out, a mouse that stays
     * keeps its position and box (this one, or its own set later), and a mouse that comes gets
     * this box, on the pump thread before its first event, so that "every mouse inside the
     * window" holds across such changes. After {@link #close()} this does nothing.
     *
     * @param box the box
     * @throws NullPointerException if {@code box} is null
     */
    public void setMotionConstraint(MotionConstraint box) {
        Objects.requireNonNull(box, "box");
        synchronized (nativeLock) {
            if (closed()) return;
            allMiceBox = box;
            setMotionConstraint(box.minX(), box.maxX(), box.minY(), box.maxY(), box.minZ(), box.maxZ());
        }
    }

    /**
     * Holds one mouse inside a box, from its next sample on, until it is cleared or the mouse
     * is unplugged; the box stays with the mouse when its index changes (see
     * {@link #setMotionConstraint(MotionConstraint)}). After {@link #close()} this does nothing.
     *
     * @param mouse the index of the mouse
     * @param box the box
     * @throws NullPointerException if {@code box} is null
     * @throws IndexOutOfBoundsException if the source is open and {@code mouse} is not in
     *     0 .. {@link #getMouseCount()} - 1
     */
    public void setMotionConstraint(int mouse, MotionConstraint box) {
        Objects.requireNonNull(box, "box");
        synchronized (nativeLock) {
            if (closed()) return;
            checkMouse(mouse);
            setMotionConstraint(mouse, box.minX(), box.maxX(), box.minY(), box.maxY(), box.minZ(), box.maxZ());
        }
    }

    /**
     * Lets every mouse move freely again, also after later changes of the attached mice. After
     * {@link #close()} this does nothing.
     */
    public void clearMotionConstraint() {
        synchronized (nativeLock) {
            if (closed()) return;
            allMiceBox = null;
            unsetMotionConstraint();
        }
    }

    /**
     * Lets one mouse move freely again. After {@link #close()} this does nothing.
     *
     * @param mouse the index of the mouse
     * @throws IndexOutOfBoundsException if the source is open and {@code mouse} is not in
     *     0 .. {@link #getMouseCount()} - 1
     */
    public void clearMotionConstraint(int mouse) {
        synchronized (nativeLock) {
            if (closed()) return;
            checkMouse(mouse);
            unsetMotionConstraint(mouse);
        }
    }

    /**
     * Sets the click span: a click counts as the next of a series (a double click, a triple click)
     * when it comes less than this long after the previous click of the same button. After
     * {@link #close()} this does nothing.
     *
     * @param millis the span in milliseconds, 0 .. {@link Integer#MAX_VALUE}; 500 at start
     * @throws IllegalArgumentException if the source is open and {@code millis} is out of range
     */
    public void setClickSpan(long millis) {
        synchronized (nativeLock) {
            if (closed()) return;
            if (millis < 0 || millis > Integer.MAX_VALUE) {
                throw new IllegalArgumentException("click span out of range 0 .. " + Integer.MAX_VALUE + ": " + millis);
            }
            setClickCountTimeSpan(millis);
        }
    }

    /**
     * The click span, see {@link #setClickSpan(long)}; after {@link #close()} the span it had then.
     *
     * @return the span in milliseconds
     */
    public long getClickSpan() {
        synchronized (nativeLock) {
            return closed() ? clickSpanAtClose : getClickCountTimeSpan();
        }
    }

    /**
     * Sets how a mouse's counts move its position, from its next motion on: raw counts (the
     * default), a factor, or a curve like the system cursor's (see {@link PointerSpeed}). The
     * setting stays with the mouse while it stays attached, its index changing or not. After
     * {@link #close()} this does nothing.
     *
     * @param mouse the mouse
     * @param speed its pointer speed
     * @throws NullPointerException if an argument is null
     * @throws IllegalArgumentException if the source is open and {@code mouse} is not attached
     */
    public void setPointerSpeed(MouseDevice mouse, PointerSpeed speed) {
        Objects.requireNonNull(mouse, "mouse");
        Objects.requireNonNull(speed, "speed");
        synchronized (nativeLock) {
            if (closed()) return;
            int index = mouse.getIndex();
            if (!mouse.isAttached() || registry.deviceAt(index) != mouse) {
                throw new IllegalArgumentException(mouse + " is not attached");
            }
            setPointerSpeed(index, speed.toNative());
        }
    }

    /**
     * Sets a mouse's pointer speed by its index, as {@link #setPointerSpeed(MouseDevice, PointerSpeed)}
     * does.
     *
     * @param mouse the index of the mouse
     * @param speed its pointer speed
     * @throws NullPointerException if {@code speed} is null
     * @throws IndexOutOfBoundsException if the source is open and {@code mouse} is not in
     *     0 .. {@link #getMouseCount()} - 1
     */
    public void setPointerSpeed(int mouse, PointerSpeed speed) {
        Objects.requireNonNull(speed, "speed");
        synchronized (nativeLock) {
            if (closed()) return;
            checkMouse(mouse);
            setPointerSpeed(mouse, speed.toNative());
        }
    }

    /**
     * Sets the pointer speed of every mouse, and of every mouse plugged in later (on the pump
     * thread, before its first event); a mouse given its own afterwards keeps that one. Before
     * the mice are set up it is kept for them. After {@link #close()} this does nothing.
     *
     * @param speed the pointer speed
     * @throws NullPointerException if {@code speed} is null
     */
    public void setPointerSpeed(PointerSpeed speed) {
        Objects.requireNonNull(speed, "speed");
        synchronized (nativeLock) {
            if (closed()) return;
            allMiceSpeed = speed;
            if (initialised) applyAllMiceSpeed(registry.mice());
        }
    }

    // The mice that came get the pointer speed for all mice; with nativeLock held or taken here.
    private void applyAllMiceSpeed(List<MouseDevice> mice) {
        synchronized (nativeLock) {
            PointerSpeed speed = allMiceSpeed;
            if (closed() || speed == null) return;
            double[] setting = speed.toNative();
            for (MouseDevice d : mice) setPointerSpeed(d.getIndex(), setting);
        }
    }

    /**
     * Stops reading the mice and releases them. Once it returns, no listener runs for any event,
     * not even the rest of the listeners of an event in delivery, and events still queued for the
     * event dispatch thread are dropped. To that end it waits for listeners running on other
     * threads to return, except when they are closing the source themselves; a listener that calls
     * it goes on running after it, until it returns. On the event dispatch thread it goes on
     * dispatching events while it waits, so that a pump-thread listener that waits for that thread
     * (with {@link EventQueue#invokeAndWait}) can return. It then waits up to two seconds for the
     * pump thread to end, unless called on that thread. In a shutdown hook it waits for neither,
     * as a listener may be the thread in {@link System#exit}, which waits for the hooks. Calling it
     * again does nothing more. A new source may be opened afterwards, once the pump thread has
     * ended.
     */
    @Override
    public void close() {
        closeWithoutWaiting();
        delivery.awaitListenersAndPump(pump);
    }

    // Everything of close but its wait: no listener starts, the library is terminated and a new
    // source may be opened (once the pump has gone).
    private void closeWithoutWaiting() {
        boolean first = false;
        synchronized (nativeLock) {
            if (!closed()) {
                first = true;
                clickSpanAtClose = getClickCountTimeSpan();
                delivery.markClosed();
                terminate();
            }
        }
        if (first) {
            registry.clear();
            if (binding != null) binding.unwatchFocus();
            synchronized (PROCESS_LOCK) {
                if (openSource == this) openSource = null;
            }
        }
    }

    private native int init(Component component);

    // Of the library's own: init without a window, over the simulation only.
    private native int initWithoutWindow();

    private native void getEvents();

    private native void gainedFocus();

    private native void terminate();

    private native void setLocation(int mouse, int x, int y, int z);

    private native void setMotionConstraint(int minX, int maxX, int minY, int maxY, int minZ, int maxZ);

    private native void setMotionConstraint(int mouse, int minX, int maxX, int minY, int maxY, int minZ, int maxZ);

    private native void unsetMotionConstraint();

    private native void unsetMotionConstraint(int mouse);

    private native void setClickCountTimeSpan(long span);

    private native long getClickCountTimeSpan();

    // Of the library's own, beside the contract's: 1 and the arrays filled, or 0.
    private native int getMouseIdentity(int mouse, String[] names, int[] numbers);

    private native void followMice();

    // Of the library's own: a wake's events in one call of generateMouseEventBatch, or each in a
    // call of its own.
    private native void deliverInBatches(boolean batches);

    // A listener on the pump thread may change a mouse's settings before its next sample, or
    // close the source in the middle of one: while there is one, each event comes on its own.
    private void pumpListenersChanged(boolean any) {
        synchronized (nativeLock) {
            if (!closed()) deliverInBatches(!any);
        }
    }
    private native void setPointerSpeed(int mouse, double[] setting);

    private MouseDevice identityOf(int mouse) {
        String[] names = new String[3];
        int[] numbers = new int[3];
        if (getMouseIdentity(mouse, names, numbers) == 0) return null;
        return new MouseDevice(names[0], names[1], names[2], numbers[0], numbers[1], numbers[2] != 0, mouse);
    }

    private boolean closed() {
        return delivery.closed();
    }

    // The callbacks of the native library, all on the pump thread.

    private void generateMouseEvent(int kind, int buttons, int x, int y, int z, int clickCount, int mouse) {
        if (!delivery.beginEvents()) return;
        try {
            delivery.mouseEvent(kind, buttons, 0, x, y, z, 0, 0, 0, 0, clickCount, mouse, 0, registry.deviceAt(mouse));
        } finally {
            delivery.endEvents();
        }
    }

    // Declared by this class only: the library calls it instead of generateMouseEvent, with all
    // that the mouse said. wheel is the library's, positive away from the user.
    private void generateMouseEventDetail(int kind, int button, int buttonsDown, int x, int y, int z, int dx, int dy,
            int wheel, int hwheel, int clickCount, int mouse, long when) {
        states.record(mouse, x, y, z, buttonsDown, when);
        if (!delivery.beginEvents()) return;
        try {
            delivery.mouseEvent(kind, button, buttonsDown, x, y, z, dx, dy, MouseEventBatch.awtWheel(wheel), hwheel,
                    clickCount, mouse, when, registry.deviceAt(mouse));
        } finally {
            delivery.endEvents();
        }
    }

    // Declared by this class only: the library calls it, where declared, instead of the two above,
    // once a wake with every mouse event of it (the layout of MouseEventBatch).
    private void generateMouseEventBatch(int[] events, int count) {
        MouseEventBatch.deliver(events, count, states, registry, delivery);
    }

    // The contract's two callbacks say only how many, and every mouse starts again. Once the
    // source follows mice (from its set-up on), mouseDevicesChanged comes after them and says
    // which came and went.
    private void addDevice() {
        if (followsMice) return;
        states.clear();
        if (closed()) return;
        reapplyAllMiceBox();
        int count = registry.added();
        delivery.deviceCall(l -> l.mouseAdded(count));
    }

    private void removeDevice() {
        if (followsMice) return;
        states.clear();
        if (closed()) return;
        reapplyAllMiceBox();
        int count = registry.removed();
        delivery.deviceCall(l -> l.mouseRemoved(count));
    }

    // Without following mice every mouse was set up afresh; the pump polls again only after this
    // callback.
    private void reapplyAllMiceBox() {
        synchronized (nativeLock) {
            if (!closed()) applyAllMiceSpeed(registry.mice());
            MotionConstraint box = allMiceBox;
            if (closed() || box == null) return;
            setMotionConstraint(box.minX(), box.maxX(), box.minY(), box.maxY(), box.minZ(), box.maxZ());
        }
    }

    // After every change of the attached mice, before the pump reads any mouse again.
    private void mouseDevicesChanged() {
        if (closed()) return;
        List<MouseDevice> before = registry.mice();
        DeviceRegistry.Change change = registry.update(this::identityOf, MAX_MICE);
        states.follow(before, registry.mice());
        applyAllMiceBox(change.added);
        applyAllMiceSpeed(change.added);
        announce(change);
    }

    // A mouse that stays keeps its own box; one that came gets the box for all mice.
    private void applyAllMiceBox(List<MouseDevice> added) {
        synchronized (nativeLock) {
            MotionConstraint box = allMiceBox;
            if (closed() || box == null) return;
            for (MouseDevice d : added) {
                setMotionConstraint(d.getIndex(), box.minX(), box.maxX(), box.minY(), box.maxY(), box.minZ(), box.maxZ());
            }
        }
    }

    // One step at a time, the mice that went first: the count grows with each mouse added.
    private void announce(DeviceRegistry.Change change) {
        for (MouseDevice d : change.removed) {
            int count = registry.removed();
            delivery.deviceCall(l -> registry.during(count, () -> {
                l.mouseRemoved(d);
                l.mouseRemoved(count);
            }));
        }
        for (MouseDevice d : change.added) {
            int count = registry.added();
            delivery.deviceCall(l -> registry.during(count, () -> {
                l.mouseAdded(d);
                l.mouseAdded(count);
            }));
        }
    }
}
