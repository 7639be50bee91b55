package ovenna.tarnix.mouse.xinput2;

import java.io.IOException;
import java.nio.charset.StandardCharsets;

import ovenna.tarnix.mouse.testing.Rig;

/**
 * The X window of a title, as xdotool finds it on the display: what the X server says of a
 * toolkit's window, apart from what the library finds for it. (SWT on GTK puts a space after
 * a shell's title.)
 */
final class WindowByName {
    private WindowByName() {
    }

    /** Waits until the window is mapped, the only one of its title. */
    static long find(String title) throws IOException, InterruptedException {
        long end = System.currentTimeMillis() + Rig.PATIENCE_MS;
        while (true) {
            String[] ids = search(title);
            if (ids.length == 1) return Long.parseLong(ids[0]);
            if (ids.length > 1 || System.currentTimeMillis() > end) {
                throw new AssertionError("the X windows titled " + title + ": " + String.join(" ", ids));
            }
            Thread.sleep(10);
        }
    }

    private static String[] search(String title) throws IOException, InterruptedException {
        Process p = new ProcessBuilder("xdotool", "search", "--onlyvisible", "--name", "^" + title + " *$")
                .redirectError(ProcessBuilder.Redirect.INHERIT).start();
        String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8).trim();
        p.waitFor();
        return out.isEmpty() ? new String[0] : out.split("\\s+");
    }
}
