package ovenna.tarnix.mouse.api;

import java.awt.image.BufferedImage;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.TimeUnit;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.stream.Stream;

import javax.imageio.ImageIO;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

import ovenna.tarnix.mouse.testing.PrivateXServer;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

/**
 * The demo, run from its jar as a user runs it, with no library path: it must find its native
 * libraries in the jar, drive three simulated mice, and draw them; or end with a failure when it
 * cannot.
 */
class ApiDemoTest {
    /** A cursor's fill is solid and saturated; the background, text and trails are not. */
    private static final int SATURATION = 90;
    private static final int MIN_CURSOR_PIXELS = 150;
    private static final int MIN_DISTANCE = 30;
    /** Above the demo's own bound on its waits (a minute each). */
    private static final long DEMO_PATIENCE_SECONDS = 300;

    @Test
    void theDemoDrawsThreeSimulatedMiceInDifferentPlaces(@TempDir Path dir) throws Exception {
        Path png = dir.resolve("demo.png");
        Path tmp = Files.createDirectory(dir.resolve("tmp"));
        Ended demo = runDemo(List.of("-Djava.io.tmpdir=" + tmp), "--simulate", "3", "--screenshot", png.toString());
        assertEquals(0, demo.exit, demo.report);
        assertNoJniWarningsOfOurs(demo.stdout + demo.stderr);
        // Java 24 and later warn when code loads a native library without native access; the
        // demo's manifest gives it (on Java 17 there is nothing to warn of).
        assertTrue(!demo.stderr.contains("restricted method") && !demo.stderr.contains("native access"), demo.report);
        // Which mouse came and went, and the count after it: the fourth, in the first free seat.
        assertTrue(demo.stdout.contains("demo: mouse added: \"Simulated mouse 4\" (seat 3), 4 mice"), demo.report);
        assertTrue(demo.stdout.contains("demo: mouse removed: \"Simulated mouse 4\" (seat 3), 3 mice"), demo.report);
        try (Stream<Path> left = Files.list(tmp)) {
            assertEquals(List.of(), left.toList(), "the extracted libraries are left behind");
        }

        BufferedImage image = ImageIO.read(png.toFile());
        assertNotNull(image, "no PNG at " + png);
        List<double[]> cursors = cursorCentres(image);
        assertTrue(cursors.size() >= 3, "cursor colours found: " + cursors.size());
        for (int i = 0; i < cursors.size(); i++) {
            for (int j = i + 1; j < cursors.size(); j++) {
                double d = Math.hypot(cursors.get(i)[0] - cursors.get(j)[0], cursors.get(i)[1] - cursors.get(j)[1]);
                assertTrue(d >= MIN_DISTANCE, "cursors " + i + " and " + j + " are " + d + " px apart");
            }
        }
    }

    // Its window shown, a demo that cannot set up its mice ends, with a failure, as soon as it
    // knows: here the window has the focus, but the input system that the property chooses
    // reads no simulated mouse.
    @Test
    void aDemoThatCannotSetUpEndsAtOnceWithAFailure(@TempDir Path dir) throws Exception {
        Ended demo = runDemo(List.of("-Dovenna.tarnix.mouse.input=xinput2"), "--simulate", "2", "--screenshot",
                dir.resolve("demo.png").toString());
        assertEquals(1, demo.exit, demo.report);
        assertTrue(demo.stderr.contains("does not read the simulated mice"), demo.report);
        assertFalse(Files.exists(dir.resolve("demo.png")), demo.report);
    }

    private record Ended(int exit, String stdout, String stderr, String report) {}

    /**
     * Runs the demo from its jar, with no library path, on an X server of its own: the focus that
     * its window needs is nobody else's to take. Bounded far above the demo's own patience, so
     * that a demo that waits too long is seen failing, not cut off.
     */
    private static Ended runDemo(List<String> jvmOptions, String... args) throws Exception {
        String jar = System.getProperty("tarnix.demo.jar");
        assertNotNull(jar, "tarnix.demo.jar names the demo's jar");
        List<String> cmd = new ArrayList<>(List.of(System.getProperty("java.home") + "/bin/java", "-Xcheck:jni"));
        cmd.addAll(jvmOptions);
        cmd.addAll(List.of("-jar", jar));
        cmd.addAll(List.of(args));
        try (PrivateXServer x = new PrivateXServer()) {
            ProcessBuilder pb = new ProcessBuilder(cmd);
            pb.environment().remove("LD_LIBRARY_PATH");
            pb.environment().put("DISPLAY", x.display);
            Process p = pb.start();
            p.getOutputStream().close();
            CompletableFuture<String> out = drain(p, true);
            CompletableFuture<String> err = drain(p, false);
            if (!p.waitFor(DEMO_PATIENCE_SECONDS, TimeUnit.SECONDS)) {
                p.destroyForcibly().waitFor();
                fail("the demo did not end\n" + out.join() + err.join());
            }
            String report = "exit " + p.exitValue() + "\n--- stdout\n" + out.join() + "--- stderr\n" + err.join();
            return new Ended(p.exitValue(), out.join(), err.join(), report);
        }
    }

    /** Asked for, the usage goes to standard output and the demo ends well; after a mistake, to standard error. */
    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "--help              | 0 | usage: java | ",
        "-h                  | 0 | usage: java | ",
        "--bogus             | 2 |             | unknown argument: --bogus",
        "--simulate 0        | 2 |             | --simulate needs a number of mice, 1 .. 23",
        "--simulate          | 2 |             | --simulate needs a number of mice",
        "--screenshot x.png  | 2 |             | --screenshot goes with --simulate",
    })
    void theUsageGoesWhereItWasAskedFor(String args, int exit, String stdout, String stderr) throws Exception {
        List<String> cmd = new ArrayList<>(List.of(System.getProperty("java.home") + "/bin/java", "-Xcheck:jni",
                "-jar", System.getProperty("tarnix.demo.jar")));
        cmd.addAll(List.of(args.split(" ")));
        Process p = new ProcessBuilder(cmd).start();
        p.getOutputStream().close();
        CompletableFuture<String> out = drain(p, true);
        CompletableFuture<String> err = drain(p, false);
        if (!p.waitFor(DEMO_PATIENCE_SECONDS, TimeUnit.SECONDS)) {
            p.destroyForcibly().waitFor();
            fail("the demo did not end");
        }
        String report = "exit " + p.exitValue() + "\n--- stdout\n" + out.join() + "--- stderr\n" + err.join();
        assertEquals(exit, p.exitValue(), report);
        if (stdout == null) {
            assertEquals("", out.join(), report);
        } else {
            assertTrue(out.join().startsWith(stdout), report);
            assertEquals("", err.join(), report);
        }
        if (stderr != null) {
            assertTrue(err.join().startsWith(stderr), report);
            assertTrue(err.join().contains("usage: java"), report);
        }
    }

    /** The centre of each saturated colour that covers at least a cursor's worth of pixels. */
    private static List<double[]> cursorCentres(BufferedImage image) {
        Map<Integer, double[]> sums = new HashMap<>();
        for (int y = 0; y < image.getHeight(); y++) {
            for (int x = 0; x < image.getWidth(); x++) {
                int rgb = image.getRGB(x, y) & 0xFFFFFF;
                int r = rgb >> 16;
                int g = (rgb >> 8) & 0xFF;
                int b = rgb & 0xFF;
                if (Math.max(r, Math.max(g, b)) - Math.min(r, Math.min(g, b)) < SATURATION) continue;
                double[] s = sums.computeIfAbsent(rgb, k -> new double[3]);
                s[0] += x;
                s[1] += y;
                s[2]++;
            }
        }
        List<double[]> centres = new ArrayList<>();
        for (double[] s : sums.values()) {
            if (s[2] >= MIN_CURSOR_PIXELS) centres.add(new double[] {s[0] / s[2], s[1] / s[2]});
        }
        return centres;
    }

    // The runtime's own font code draws text with JNI calls that -Xcheck:jni warns about; any
    // warning raised elsewhere is a failure.
    private static void assertNoJniWarningsOfOurs(String output) {
        Matcher m = Pattern.compile("(WARNING|FATAL ERROR) in native method: [^\\n]*\\n\\s+at ([\\w.$]+)").matcher(output);
        while (m.find()) {
            if (!m.group(2).startsWith("sun.font.")) fail("JNI warning in " + m.group(2) + ":\n" + output);
        }
        assertTrue(!output.contains("JNI local refs"), output);
    }

    private static CompletableFuture<String> drain(Process p, boolean stdout) {
        return CompletableFuture.supplyAsync(() -> {
            try {
                byte[] bytes = (stdout ? p.getInputStream() : p.getErrorStream()).readAllBytes();
                return new String(bytes, StandardCharsets.UTF_8);
            } catch (java.io.IOException e) {
                throw new java.io.UncheckedIOException(e);
            }
        });
    }
}
