package ovenna.tarnix.mouse;

import java.lang.System.Logger;
import java.lang.System.Logger.Level;

/**
 * The diagnostics of the native library, and of the source itself, on the {@link System.Logger}
 * named {@value #LOGGER_NAME}: what the library did (as the window it bound) at
 * {@link Level#DEBUG}, what a user should know of the set-up (devices left out) at
 * {@link Level#INFO}, what failed or was refused at {@link Level#WARNING}. Without this hook the
 * library prints them on standard output, as it does for a host class of its own.
 */
final class LibraryDiagnostics {
    static final String LOGGER_NAME = "ovenna.tarnix.mouse";

    // Kinds of the native library's lines.
    private static final int SETUP = 0;
    private static final int NOTICE = 2;

    private static final Logger LOGGER = System.getLogger(LOGGER_NAME);

    private static boolean hooked;
    // Read by the native library as it loads: true while this API loads it, so that the lines of
    // the load itself wait for the hook.
    private static volatile boolean loadingForLogger;

    private LibraryDiagnostics() {
    }

    /** Routes the loaded library's diagnostics here from now on; once per process. */
    static synchronized void routeToLogger() {
        if (!hooked) hooked = hook();
    }

    static void loadingForLogger(boolean loading) {
        loadingForLogger = loading;
    }

    /** A diagnostic of the source's own. */
    static void warning(String message) {
        log(Level.WARNING, message);
    }

    /** What the source set up, once per open. */
    static void info(String message) {
        log(Level.INFO, message);
    }

    // A logger that throws loses its line and nothing else, as with the library's own lines: the
    // source's set-up goes on (it holds the mice by then). An Error goes on up.
    private static void log(Level level, String message) {
        try {
            LOGGER.log(level, message);
        } catch (Exception e) {
            // the line is lost
        }
    }

    /** The input system the loaded library reads, as {@code "X Input 2"}. */
    static String inputSystemName() {
        String name = inputSystem();
        return name == null ? "an unnamed input system" : name;
    }

    // Called by the native library, on a Java thread that calls into it or on the pump thread,
    // never while the library holds a lock.
    private static void diagnostic(int kind, String message) {
        log(kind == SETUP ? Level.DEBUG : kind == NOTICE ? Level.INFO : Level.WARNING, platformWords(message));
    }

    // The library's lines name the window as Windows does (a host class of its own reads them as
    // they are); elsewhere the logger says what the platform calls it.
    static String platformWords(String message) {
        if (InputSystem.onWindows() || !message.startsWith("hwnd is ")) return message;
        return "window is " + message.substring("hwnd is ".length());
    }

    private static native boolean hook();

    private static native String inputSystem();
}
