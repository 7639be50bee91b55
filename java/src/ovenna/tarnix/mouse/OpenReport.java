package ovenna.tarnix.mouse;

import java.awt.Dialog;
import java.awt.Frame;
import java.awt.Window;
import java.util.List;

/**
 * The one line a source says when its mice are set up: the input system, the window, and the mice
 * with their seats, so that a log tells what a run had to work with.
 */
final class OpenReport {
    private static final int NAMED = 8;

    private OpenReport() {
    }

    static String of(String window, List<MouseDevice> mice) {
        StringBuilder b = new StringBuilder("Mice read through ").append(LibraryDiagnostics.inputSystemName());
        if (window != null) b.append(" for ").append(window);
        b.append(": ").append(mice.size()).append(mice.size() == 1 ? " mouse" : " mice");
        for (int i = 0; i < mice.size() && i < NAMED; i++) {
            MouseDevice d = mice.get(i);
            b.append(i == 0 ? " (" : ", ").append("seat ").append(d.getSeat()).append(" \"").append(d.getName()).append('"');
        }
        if (mice.size() > NAMED) b.append(", and ").append(mice.size() - NAMED).append(" more");
        if (!mice.isEmpty()) b.append(')');
        return b.toString();
    }

    static String describe(Window w) {
        String title = w instanceof Frame ? ((Frame) w).getTitle() : w instanceof Dialog ? ((Dialog) w).getTitle() : null;
        return w.getClass().getName() + (title == null || title.isEmpty() ? "" : " \"" + title + "\"");
    }
}
