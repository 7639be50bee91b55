package ovenna.tarnix.mouse;

import java.util.Locale;

/**
 * The system properties that the native library reads when it loads, read and checked here first,
 * so that a value it would not take is said on the logger (not on standard output, before any
 * logger can be hooked in) and the library is handed only values it takes: the input system by
 * its property value, whatever the spelling ({@code X_INPUT_2}, {@code XInput2}, {@code EVDEV}),
 * and the XTEST switch as {@code true} or {@code false}. The user's own values are put back after
 * the load.
 */
final class LoadSettings {
    static final String XTEST_PROPERTY = "ovenna.tarnix.mouse.xtest";

    private final String input;
    private final String xtest;
    private final String userInput;
    private final String userXtest;

    private LoadSettings(String input, String xtest, String userInput, String userXtest) {
        this.input = input;
        this.xtest = xtest;
        this.userInput = userInput;
        this.userXtest = userXtest;
    }

    /** The properties as they are now, each checked; what cannot be taken is said once. */
    static LoadSettings read() {
        String userInput = System.getProperty(InputSystem.PROPERTY);
        String userXtest = System.getProperty(XTEST_PROPERTY);
        return new LoadSettings(checkedInput(userInput), checkedXtest(userXtest), userInput, userXtest);
    }

    /** The input system the library is handed, as {@code xinput2}; null: none, the default. */
    String input() {
        return input;
    }

    /** Sets the values the library is to read. */
    void apply() {
        set(InputSystem.PROPERTY, input);
        set(XTEST_PROPERTY, xtest);
    }

    /** Puts the user's values back. */
    void restore() {
        set(InputSystem.PROPERTY, userInput);
        set(XTEST_PROPERTY, userXtest);
    }

    private static void set(String key, String value) {
        if (value == null) {
            System.clearProperty(key);
        } else {
            System.setProperty(key, value);
        }
    }

    // Letters and digits only, in lower case: InputSystem's names and the property values alike.
    static String key(String value) {
        return value.replaceAll("[^A-Za-z0-9]", "").toLowerCase(Locale.ROOT);
    }

    static String checkedInput(String value) {
        if (value == null || value.isEmpty()) return null;
        String key = key(value);
        for (InputSystem system : InputSystem.values()) {
            if (!system.propertyValue().equals(key)) continue;
            if (system.isAvailable()) return system.propertyValue();
            LibraryDiagnostics.warning(InputSystem.PROPERTY + "=" + shown(value) + " names " + system
                    + ", which is no input system of this platform (" + System.getProperty("os.name")
                    + "); the default is taken");
            return null;
        }
        LibraryDiagnostics.warning("Unknown input system " + shown(value) + " in " + InputSystem.PROPERTY
                + " (it takes directinput, rawinput, xinput2, evdev, or InputSystem's names, in any case); "
                + "the default is taken");
        return null;
    }

    static String checkedXtest(String value) {
        if (value == null) return null;
        switch (value.trim().toLowerCase(Locale.ROOT)) {
            case "true": case "1": case "yes": case "on":
                return "true";
            case "": case "false": case "0": case "no": case "off":
                return "false";
            default:
                LibraryDiagnostics.warning("Unknown value " + shown(value) + " of " + XTEST_PROPERTY
                        + " (it takes true, 1, yes, on or false, 0, no, off, in any case); XTEST pointers are left out");
                return "false";
        }
    }

    // The value is the user's: on one line whatever it holds, and not at any length.
    private static String shown(String value) {
        StringBuilder b = new StringBuilder("\"");
        for (int i = 0; i < value.length() && i < 64; i++) {
            char c = value.charAt(i);
            b.append(c >= 0x20 && c < 0x7f ? c : '?');
        }
        if (value.length() > 64) b.append("...");
        return b.append('"').toString();
    }
}
