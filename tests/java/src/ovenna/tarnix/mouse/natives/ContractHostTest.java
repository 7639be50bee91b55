package ovenna.tarnix.mouse.natives;

import java.awt.Component;
import java.lang.reflect.Method;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.BlockingQueue;

import javax.tools.JavaCompiler;
import javax.tools.ToolProvider;

import org.junit.jupiter.api.Test;

import ovenna.tarnix.mouse.sim.SimulatedMice;
import ovenna.tarnix.mouse.testing.Child;
import ovenna.tarnix.mouse.testing.Rig;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static ovenna.tarnix.mouse.testing.Child.assertDiagnostics;

/**
 * A host class that declares the contract's natives and callbacks and nothing more, as a program
 * written to the contract has it: it sees the events it always saw, three buttons, the wheel as
 * motion, no horizontal wheel and no event for a move that a box holds in place, and nothing is
 * printed.
 */
class ContractHostTest {
    private static final String HOST = String.join("\n",
            "package ovenna.tarnix.mouse;",
            "public class TarnixMultiMouseEventSource {",
            "    static { System.loadLibrary(\"tarnixmouse\"); }",
            "    public static final java.util.concurrent.BlockingQueue<String> EVENTS =",
            "            new java.util.concurrent.LinkedBlockingQueue<>();",
            "    public native int init(java.awt.Component c);",
            "    public native void getEvents();",
            "    public native void terminate();",
            "    public native void setMotionConstraint(int mouse, int minX, int maxX, int minY, int maxY, int minZ, int maxZ);",
            "    private void generateMouseEvent(int kind, int buttons, int x, int y, int z, int clickCount, int mouse) {",
            "        EVENTS.add(kind + \" \" + buttons + \" \" + x + \" \" + y + \" \" + z + \" \" + clickCount + \" \" + mouse);",
            "    }",
            "    private void addDevice() { EVENTS.add(\"addDevice\"); }",
            "    private void removeDevice() { EVENTS.add(\"removeDevice\"); }",
            "}",
            "");

    @Test
    void aHostClassOfTheContractSeesTheContractsEventsOnly() {
        Child.Result r = Child.run(() -> {
            Path dir = Files.createTempDirectory("tarnix-host");
            Path src = dir.resolve("ovenna/tarnix/mouse/TarnixMultiMouseEventSource.java");
            Files.createDirectories(src.getParent());
            Files.writeString(src, HOST);
            JavaCompiler javac = ToolProvider.getSystemJavaCompiler();
            assertNotNull(javac, "no compiler in this runtime");
            assertEquals(0, javac.run(null, null, null, "-d", dir.toString(), src.toString()), "javac");

            Rig.plugIn(2);
            Rig rig = new Rig(false);
            Component canvas = rig.canvas();
            try (URLClassLoader own = new URLClassLoader(new URL[] {dir.toUri().toURL()}, ClassLoader.getPlatformClassLoader())) {
                Class<?> cls = Class.forName("ovenna.tarnix.mouse.TarnixMultiMouseEventSource", true, own);
                Object host = cls.getDeclaredConstructor().newInstance();
                @SuppressWarnings("unchecked")
                BlockingQueue<String> events = (BlockingQueue<String>) cls.getField("EVENTS").get(null);
                assertEquals(1, cls.getMethod("init", Component.class).invoke(host, canvas));
                Method getEvents = cls.getMethod("getEvents");
                Thread pump = new Thread(() -> {
                    try {
                        getEvents.invoke(host);
                    } catch (ReflectiveOperationException e) {
                        throw new AssertionError(e);
                    }
                }, Rig.PUMP_THREAD);
                pump.setDaemon(true);
                pump.start();
                SimulatedMice.move(0, 0, 0, 0);
                SimulatedMice.move(1, 0, 0, 0);
                Rig.awaitIdle();
                events.clear();

                String[] steps = {
                    "btn 8", "btn 24", "btn 16", "btn 0",  // the fourth and fifth buttons: nothing
                    "scroll 0 120",                         // the horizontal wheel: nothing
                    "scroll 30 0",                          // the vertical wheel: motion of z
                    "btn 1", "move 2 0 0", "btn 0",         // a drag, and a release away from the press
                    "box", "move 50 0 0", "move 5 0 0",     // held at the box's edge: then nothing
                };
                for (String step : steps) {
                    String[] w = step.split(" ");
                    switch (w[0]) {
                        case "btn": SimulatedMice.setButtons(1, Integer.parseInt(w[1])); break;
                        case "scroll": SimulatedMice.scroll(1, Integer.parseInt(w[1]), Integer.parseInt(w[2])); break;
                        case "move":
                            SimulatedMice.move(1, Integer.parseInt(w[1]), Integer.parseInt(w[2]), Integer.parseInt(w[3]));
                            break;
                        case "box":
                            cls.getMethod("setMotionConstraint", int.class, int.class, int.class, int.class, int.class,
                                    int.class, int.class).invoke(host, 0, 0, 10, 0, 10, -1000, 1000);
                            break;
                        default: throw new IllegalArgumentException(step);
                    }
                    Rig.awaitIdle();
                }
                List<String> seen = new ArrayList<>();
                events.drainTo(seen);
                assertEquals(List.of("1 0 0 0 30 0 0", "16 1 0 0 30 0 0", "2 1 2 0 30 0 0", "8 1 2 0 30 0 0",
                        "1 0 10 0 30 0 0"), seen);
                cls.getMethod("terminate").invoke(host);
                pump.join(Rig.PATIENCE_MS);
            }
        });
        assertDiagnostics(r);
        Child.assertNoJniWarnings(r);
    }
}
