package ovenna.tarnix.mouse;

import java.util.Locale;

/**
 * The system through which the native library reads the mice, chosen once per process, before the
 * library loads: see {@link TarnixMultiMouseEventSource#open(java.awt.Component, InputSystem)}.
 *
 * <p>Since Windows XP, DirectInput 8 reports all mice together as one system mouse. Raw Input
 * reports each mouse on its own, so {@link TarnixMultiMouseEventSource#open(java.awt.Component)}
 * takes it on Windows. Either way the first mouse found is the system mouse, which the library
 * reserves.
 *
 * <p>The choice is the system property {@value #PROPERTY}, which the library reads when it loads;
 * it may also be given on the command line, as {@code -Dovenna.tarnix.mouse.input=rawinput}. It
 * takes each system's {@link #propertyValue()} and the constant's name ({@code RAW_INPUT}), in any
 * case; a value that names no input system of the platform is said on the library's logger and
 * the default is taken.
 */
public enum InputSystem {
    /** DirectInput 8, on Windows: the combined system mouse only, on any Windows since XP. */
    DIRECT_INPUT("directinput", true),
    /** Raw Input, on Windows: the system mouse, then every mouse on its own. */
    RAW_INPUT("rawinput", true),
    /** The X Input 2 extension, on Linux (X11): every pointer device on its own. */
    X_INPUT_2("xinput2", false),
    /**
     * The kernel's event devices ({@code /dev/input/event*}), on Linux: every mouse on its own
     * where the X server is Xwayland, whose pointer devices are virtual. The user must be allowed
     * to read them (the {@code input} group, or a udev rule); the window's focus still comes from
     * the X server.
     */
    EVDEV("evdev", false);

    /** The system property that the native library reads when it loads. */
    public static final String PROPERTY = "ovenna.tarnix.mouse.input";

    private final String propertyValue;
    private final boolean windows;

    InputSystem(String propertyValue, boolean windows) {
        this.propertyValue = propertyValue;
        this.windows = windows;
    }

    /**
     * The value of {@value #PROPERTY} that chooses this system.
     *
     * @return as {@code rawinput}
     */
    public String propertyValue() {
        return propertyValue;
    }

    /**
     * Whether this system exists on the platform this JVM runs on.
     *
     * @return true for DirectInput and Raw Input on Windows, X Input 2 and evdev on Linux
     */
    public boolean isAvailable() {
        return windows ? onWindows() : onLinux();
    }

    static boolean onWindows() {
        return osName().startsWith("windows");
    }

    private static boolean onLinux() {
        return osName().startsWith("linux");
    }

    private static String osName() {
        return System.getProperty("os.name", "").toLowerCase(Locale.ROOT);
    }
}
