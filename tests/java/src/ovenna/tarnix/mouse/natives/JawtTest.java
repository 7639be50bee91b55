package ovenna.tarnix.mouse.natives;

import java.io.File;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.List;
import java.util.Map;
import java.util.stream.Stream;

import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

import ovenna.tarnix.mouse.sim.SimulatedMice;
import ovenna.tarnix.mouse.testing.Child;
import ovenna.tarnix.mouse.testing.Rig;
import ovenna.tarnix.mouse.testing.X11;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static ovenna.tarnix.mouse.testing.Child.assertDiagnostics;

/**
 * init finds the runtime's own libjawt.so, in a host that loads tarnixmouse alone, whatever lies
 * where a search by name would look: it loads the runtime's by full path and never a decoy.
 */
class JawtTest {
    private static final String DECOY = System.getProperty("tarnix.test.decoyJawt");

    // Where a decoy libjawt.so lies: the child's current directory, LD_LIBRARY_PATH,
    // java.library.path.
    @ParameterizedTest
    @ValueSource(strings = {"none", "cwd", "ld", "jlp", "cwd ld jlp"})
    void initBindsThroughTheRuntimesJawt(String decoys) throws IOException {
        Path stage = Child.inChild() ? null : Files.createTempDirectory("tarnix-jawt-");
        try {
            Path cwd = place(stage, "cwd", decoys);
            Path ld = place(stage, "ld", decoys);
            Path jlp = place(stage, "jlp", decoys);
            Map<String, String> environment = ld == null ? Map.of()
                    : Map.of("LD_LIBRARY_PATH", ld + pathAfter(System.getenv("LD_LIBRARY_PATH")));
            String libraryPath = (jlp == null ? "" : jlp + File.pathSeparator)
                    + System.getProperty("java.library.path");
            Child.Result r = Child.runIn(cwd == null ? null : cwd.toFile(), environment, decoys, () -> {
                Rig.plugIn(1);
                loadOnlyTarnixmouse();
                Rig rig = new Rig();
                assertEquals(List.of(), jawtsMapped(), "a libjawt.so is loaded before init");
                assertEquals(0, rig.init());
                long bound = SimulatedMice.window(0);
                assertTrue(X11.childGeometries(bound).contains(Rig.CANVAS_WIDTH + "x" + Rig.CANVAS_HEIGHT),
                        "the bound window is the canvas's parent: " + X11.childGeometries(bound));
                Path runtimes = Path.of(System.getProperty("java.home"), "lib", "libjawt.so").toRealPath();
                assertEquals(List.of(runtimes.toString()), jawtsMapped(), "the libjawt.so loaded");
            }, "-Djava.library.path=" + libraryPath);
            assertDiagnostics(r);
            if (stage != null) {
                try (Stream<Path> files = Files.walk(stage)) {
                    List<Path> marks = new ArrayList<>();
                    files.filter(f -> f.getFileName().toString().startsWith("libjawt.so."))
                            .forEach(marks::add);
                    assertEquals(List.of(), marks, "a decoy was loaded or called: " + r);
                }
            }
        } finally {
            if (stage != null) removeTree(stage);
        }
    }

    // A folder of the stage, with a decoy in it where decoys names it; null in the child, or
    // where decoys does not name it.
    private static Path place(Path stage, String where, String decoys) throws IOException {
        if (stage == null || !List.of(decoys.split(" ")).contains(where)) return null;
        assertNotNull(DECOY, "tarnix.test.decoyJawt names the decoy libjawt.so");
        Path folder = Files.createDirectories(stage.resolve(where));
        Files.copy(Path.of(DECOY), folder.resolve("libjawt.so"));
        return folder;
    }

    private static String pathAfter(String path) {
        return path == null || path.isEmpty() ? "" : File.pathSeparator + path;
    }

    /** The host is a class of the user's own, which loads tarnixmouse alone. */
    private static void loadOnlyTarnixmouse() {
        System.loadLibrary("tarnixmouse");
    }

    /** Every libjawt.so that the process has mapped, by the path that the kernel names. */
    private static List<String> jawtsMapped() throws IOException {
        List<String> paths = new ArrayList<>();
        for (String line : Files.readAllLines(Path.of("/proc/self/maps"))) {
            int slash = line.indexOf('/');
            if (slash < 0) continue;
            String path = line.substring(slash);
            if (path.endsWith("/libjawt.so") && !paths.contains(path)) paths.add(path);
        }
        return paths;
    }

    private static void removeTree(Path root) throws IOException {
        try (Stream<Path> files = Files.walk(root)) {
            for (Path p : (Iterable<Path>) files.sorted(Comparator.reverseOrder())::iterator) {
                Files.deleteIfExists(p);
            }
        }
    }
}
