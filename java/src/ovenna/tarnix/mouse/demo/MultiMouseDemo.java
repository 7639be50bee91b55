package ovenna.tarnix.mouse.demo;

import java.awt.EventQueue;
import java.awt.GraphicsEnvironment;
import java.io.PrintStream;
import java.lang.reflect.InvocationTargetException;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.List;
import java.util.concurrent.atomic.AtomicReference;

/**
 * The demo: a window with one coloured cursor per mouse, each at its own virtual position and held
 * inside the window, with its last event and click count beside it.
 *
 * <pre>
 * java -jar tarnixmouse-demo.jar                  the mice attached
 * java -jar tarnixmouse-demo.jar --simulate 3     three simulated mice on a script (Linux build)
 * java -jar tarnixmouse-demo.jar --simulate 3 --screenshot demo.png
 *                                                 a round of the script up to its drag, a PNG of
 *                                                 the window, exit
 * </pre>
 */
public final class MultiMouseDemo {
    private static final int MAX_SIMULATED = 23;  // 25 slots: the reserved mouse and one to plug in
    /** The system property that chooses the input system, read when the library loads. */
    static final String INPUT_PROPERTY = "ovenna.tarnix.mouse.input";
    static final String XTEST_PROPERTY = "ovenna.tarnix.mouse.xtest";

    private MultiMouseDemo() {}

    /**
     * Runs the demo.
     *
     * @param args {@code [--simulate N] [--screenshot FILE]}
     * @throws Exception if the demo cannot run
     */
    public static void main(String[] args) throws Exception {
        int simulate = -1;
        Path screenshot = null;
        for (int i = 0; i < args.length; i++) {
            switch (args[i]) {
                case "--simulate":
                    simulate = parseCount(i + 1 < args.length ? args[++i] : null);
                    break;
                case "--screenshot":
                    if (i + 1 >= args.length) usage("--screenshot needs a file");
                    screenshot = Paths.get(args[++i]);
                    break;
                case "--help":
                case "-h":
                    usage(null);
                    break;
                default:
                    usage("unknown argument: " + args[i]);
            }
        }
        if (screenshot != null && simulate < 0) usage("--screenshot goes with --simulate");
        if (GraphicsEnvironment.isHeadless()) {
            System.err.println("The demo needs a display (set DISPLAY, or run it under Xvfb).");
            System.exit(1);
        }
        // A shown window keeps the JVM alive after the thread that failed has ended: a demo that
        // cannot go on says why and ends, whichever thread found it.
        Thread.setDefaultUncaughtExceptionHandler((thread, failure) -> giveUp(failure));
        try {
            run(simulate, screenshot);
        } catch (Exception | Error e) {
            giveUp(e);
        }
    }

    private static void run(int simulate, Path screenshot) throws Exception {
        // The simulation before the source: the library takes simulated mice only when they were
        // loaded first.
        List<Integer> simulated = null;
        if (simulate >= 0) {
            try {
                simulated = SimulationScript.plugIn(simulate);
            } catch (UnsatisfiedLinkError e) {
                System.err.println("--simulate needs the Linux build of the library, with its simulated mice: " + e);
                System.exit(1);
            }
        }
        String subtitle = simulate >= 0 ? " (" + simulate + " simulated mice)" : "";
        boolean simulating = simulated != null;
        DemoWindow window = onEdt(() -> new DemoWindow(subtitle, simulating));
        if (simulated == null) return;

        if (screenshot == null) {
            SimulationScript script = SimulationScript.forWindow(window, simulated, true);
            Thread t = new Thread(() -> {
                try {
                    script.runForever();
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                }
            }, "demo script");
            t.setDaemon(true);
            t.start();
            return;
        }

        // The picture shows a mouse in the middle of a drag.
        SimulationScript.forWindow(window, simulated, false).runToDrag();
        Path file = screenshot.toAbsolutePath();
        // Runs after every event that the script caused has been drawn.
        onEdt(() -> {
            window.screenshot(file);
            return null;
        });
        System.out.println("demo: wrote " + file);
        onEdt(() -> {
            window.dispose();
            return null;
        });
        System.exit(0);
    }

    private static void giveUp(Throwable failure) {
        System.err.println("demo: cannot go on: " + failure);
        failure.printStackTrace();
        System.err.flush();
        System.exit(1);
    }

    private static int parseCount(String s) {
        try {
            int n = Integer.parseInt(s);
            if (n >= 1 && n <= MAX_SIMULATED) return n;
        } catch (NumberFormatException e) {
            // reported below
        }
        usage("--simulate needs a number of mice, 1 .. " + MAX_SIMULATED);
        return -1;
    }

    /** Asked for, the usage goes to standard output and the demo ends well; after a mistake, not. */
    private static void usage(String problem) {
        PrintStream out = problem == null ? System.out : System.err;
        if (problem != null) out.println(problem);
        out.println("usage: java [-D" + INPUT_PROPERTY + "=rawinput|directinput|xinput2] [-D" + XTEST_PROPERTY
                + "=true] -jar " + jarName() + " [--simulate N] [--screenshot FILE.png]");
        out.println("  --simulate N       N simulated mice on a script (the Linux build), 1 .. " + MAX_SIMULATED);
        out.println("  --screenshot FILE  run the script up to its drag, write the window as PNG and exit");
        out.println("  --help             this text");
        out.println("Without --simulate it shows the mice attached. On Windows " + INPUT_PROPERTY);
        out.println("chooses the input system: rawinput tells mice apart, directinput sees the system's mouse only.");
        out.println("On Linux it is xinput2 (X Input 2, the X server's pointers, each a mouse of its own);");
        out.println(XTEST_PROPERTY + "=true adds the virtual XTEST pointers that scripts and tests drive.");
        out.flush();
        System.exit(problem == null ? 0 : 2);
    }

    /** The name of the jar that the demo runs from, as a user would type it. */
    static String jarName() {
        try {
            String path = MultiMouseDemo.class.getProtectionDomain().getCodeSource().getLocation().getPath();
            String name = path.substring(path.lastIndexOf('/') + 1);
            if (name.endsWith(".jar")) return name;
        } catch (RuntimeException unknown) {
            // a class loader that does not say where the class came from
        }
        return "tarnixmouse-demo.jar";
    }

    private interface EdtTask<T> {
        T run() throws Exception;
    }

    private static <T> T onEdt(EdtTask<T> task) throws Exception {
        AtomicReference<T> result = new AtomicReference<>();
        AtomicReference<Exception> failure = new AtomicReference<>();
        try {
            EventQueue.invokeAndWait(() -> {
                try {
                    result.set(task.run());
                } catch (Exception e) {
                    failure.set(e);
                }
            });
        } catch (InvocationTargetException e) {
            if (e.getCause() instanceof Error) throw (Error) e.getCause();
            throw e;
        }
        if (failure.get() != null) throw failure.get();
        return result.get();
    }
}
