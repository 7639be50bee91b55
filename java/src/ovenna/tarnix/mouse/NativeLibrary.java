package ovenna.tarnix.mouse;

import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Locale;

/**
 * Loads the native library: from the library path where it is found there, else from the copy
 * that the jar carries for this platform. The library finds the runtime's AWT native interface
 * itself, by the runtime's own folder.
 */
final class NativeLibrary {
    private static final String LIBRARY = "tarnixmouse";

    private static boolean loaded;
    private static String inputAtLoad;

    private NativeLibrary() {}

    /**
     * Loads the library, with the input system property set to {@code choice} first unless the
     * library is loaded already or {@code choice} is null; answers the value of the property that
     * the library read when it loaded (null: it was not set).
     */
    static synchronized String load(String choice) {
        return load(choice, true);
    }

    /**
     * As {@link #load(String)}; {@code forLogger} false leaves the library's lines on standard
     * output, as for a host class of its own (the bare object that drives the natives directly).
     */
    static synchronized String load(String choice, boolean forLogger) {
        if (!loaded && choice != null) System.setProperty(InputSystem.PROPERTY, choice);
        load(forLogger);
        if (forLogger) LibraryDiagnostics.routeToLogger();
        return inputAtLoad;
    }

    private static void load(boolean forLogger) {
        if (loaded) return;
        LoadSettings settings = LoadSettings.read();
        inputAtLoad = settings.input();
        settings.apply();
        // What the library says while it loads waits for the logger instead of going to standard
        // output.
        LibraryDiagnostics.loadingForLogger(forLogger);
        try {
            System.loadLibrary(LIBRARY);
        } catch (UnsatisfiedLinkError notLoaded) {
            // A library that is there but refuses to load (its input system could not be created,
            // say) is not replaced by another copy, which would hide why.
            if (onLibraryPath(LIBRARY)) throw notLoaded;
            loadBundled(notLoaded);
        } finally {
            LibraryDiagnostics.loadingForLogger(false);
            settings.restore();
        }
        loaded = true;
    }

    /** The platform directory of the jar's native libraries, as {@code linux-x86_64}. */
    static String platform() {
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

    private static boolean onLibraryPath(String name) {
        String file = System.mapLibraryName(name);
        for (String property : new String[] {"sun.boot.library.path", "java.library.path"}) {
            for (String dir : System.getProperty(property, "").split(File.pathSeparator)) {
                if (!dir.isEmpty() && new File(dir, file).isFile()) return true;
            }
        }
        return false;
    }

    private static void loadBundled(UnsatisfiedLinkError notOnPath) {
        String resource = "/native/" + platform() + "/" + System.mapLibraryName(LIBRARY);
        try (InputStream in = NativeLibrary.class.getResourceAsStream(resource)) {
            if (in == null) {
                UnsatisfiedLinkError e = new UnsatisfiedLinkError(notOnPath.getMessage()
                        + "; and this jar carries no native library for " + platform());
                e.initCause(notOnPath);
                throw e;
            }
            Path tmp = Files.createTempDirectory("tarnixmouse-");
            tmp.toFile().deleteOnExit();
            // Registered after the directory, so deleted before it. A loaded DLL cannot be deleted
            // on Windows; the empty attempt is harmless.
            Path target = tmp.resolve(System.mapLibraryName(LIBRARY));
            Files.copy(in, target);
            target.toFile().deleteOnExit();
            System.load(target.toString());
            // A loaded library stays mapped without its file, so the file goes at once and no crash
            // or halt leaves it behind. Windows refuses to delete a loaded DLL: deleteOnExit tries
            // again at exit.
            if (target.toFile().delete()) tmp.toFile().delete();
        } catch (IOException io) {
            UnsatisfiedLinkError e = new UnsatisfiedLinkError(
                    "cannot extract the native library " + LIBRARY + " from the jar: " + io);
            e.initCause(io);
            throw e;
        }
    }
}
