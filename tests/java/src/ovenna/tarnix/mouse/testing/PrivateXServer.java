package ovenna.tarnix.mouse.testing;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.util.Map;

/**
 * An Xvfb of the test's own: its devices and focus are changed freely, without disturbing the
 * tests that share the display of the run, and no other test can take its focus. Started with
 * -noreset, so that the master pointers that a test adds stay when a client leaves.
 */
public final class PrivateXServer implements AutoCloseable {
    private final Process process;
    /** The server's display, as DISPLAY names it (":12"). */
    public final String display;

    /**
     * A server for a test that runs its body in a child JVM: started in the test's own JVM, none
     * in the child, which is given its display through {@link #environment}.
     */
    public static PrivateXServer forTest() throws IOException {
        return Child.inChild() ? null : new PrivateXServer();
    }

    /** The variables that point a child at the server; none for no server. */
    public static Map<String, String> environment(PrivateXServer server) {
        return server == null ? Map.of() : Map.of("DISPLAY", server.display);
    }

    public PrivateXServer() throws IOException {
        // -displayfd 1: Xvfb picks a free display and writes its number once it accepts clients.
        process = new ProcessBuilder("Xvfb", "-displayfd", "1", "-noreset", "-nolisten", "tcp",
                "-screen", "0", "1280x1024x24")
                .redirectError(ProcessBuilder.Redirect.DISCARD).start();
        BufferedReader out = new BufferedReader(new InputStreamReader(process.getInputStream(), StandardCharsets.UTF_8));
        String number = out.readLine();
        if (number == null) {
            process.destroyForcibly();
            throw new IOException("Xvfb did not start");
        }
        display = ":" + number.trim();
    }

    @Override
    public void close() throws InterruptedException {
        process.destroy();
        process.waitFor();
    }
}
