package ovenna.tarnix.mouse.sim;

import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Locale;

/**
 * Loads {@code tarnixsim} for {@link SimulatedMice}: the copy that this class loader has already
 * loaded, else the one on the library path, else the one that this jar carries for the platform,
 * in {@code native/<os>-<arch>/} beside this class.
 */
final class SimulationLibrary {
    private static final String LIBRARY = "tarnixsim";

    private SimulationLibrary() {}

    static void load() {
        if (alreadyLoaded()) return;
        if (onLibraryPath()) {
            System.loadLibrary(LIBRARY);
        } else {
            loadBundled();
        }
    }

    // A test that loads tarnixsim itself first, as the control class once asked, keeps that copy:
    // a second one would be a second simulated world, one that libtarnixmouse never reads.
    private static boolean alreadyLoaded() {
        try {
            SimulatedMice.calls(-1, "EnumDevices");
            return true;
        } catch (UnsatisfiedLinkError notYet) {
            return false;
        }
    }

    private static boolean onLibraryPath() {
        String file = System.mapLibraryName(LIBRARY);
        for (String property : new String[] {"sun.boot.library.path", "java.library.path"}) {
            for (String dir : System.getProperty(property, "").split(File.pathSeparator)) {
                if (!dir.isEmpty() && new File(dir, file).isFile()) return true;
            }
        }
        return false;
    }

    private static void loadBundled() {
        String file = System.mapLibraryName(LIBRARY);
        // Beside the class, not in the top folder where the main artefact keeps its library: a
        // loader that looks there must never find a second copy, which would be a second world.
        String resource = "native/" + platform() + "/" + file;
        try (InputStream in = SimulationLibrary.class.getResourceAsStream(resource)) {
            if (in == null) {
                throw new UnsatisfiedLinkError("no " + LIBRARY + " on the library path, and this jar carries none for "
                        + platform() + ": the simulated mice come with the Linux build of tarnixmouse");
            }
            Path dir = Files.createTempDirectory("tarnixsim-");
            dir.toFile().deleteOnExit();
            Path target = dir.resolve(file);
            Files.copy(in, target);
            // Registered after the directory, so deleted before it.
            target.toFile().deleteOnExit();
            System.load(target.toString());
            // A loaded library stays mapped without its file, so the file goes at once and no crash
            // or halt leaves it behind.
            if (target.toFile().delete()) dir.toFile().delete();
        } catch (IOException io) {
            UnsatisfiedLinkError e = new UnsatisfiedLinkError("cannot extract " + file + " from the jar: " + io);
            e.initCause(io);
            throw e;
        }
    }

    /** The jar's folder for this platform's libraries, named as tarnixmouse names it ({@code linux-x86_64}). */
    private static String platform() {
        String os = System.getProperty("os.name", "").toLowerCase(Locale.ROOT);
        String arch = System.getProperty("os.arch", "").toLowerCase(Locale.ROOT);
        if (os.startsWith("windows")) {
            os = "windows";
        } else if (os.startsWith("mac") || os.startsWith("darwin")) {
            os = "macos";
        } else {
            os = os.replaceAll("[^a-z0-9]", "");
        }
        switch (arch) {
            case "amd64": case "x86_64": case "x64": arch = "x86_64"; break;
            case "x86": case "i386": case "i486": case "i586": case "i686": arch = "x86"; break;
            case "arm64": case "aarch64": arch = "aarch64"; break;
            default: break;
        }
        return os + "-" + arch;
    }
}
