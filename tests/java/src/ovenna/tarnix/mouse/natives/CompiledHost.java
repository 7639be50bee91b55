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

import ovenna.tarnix.mouse.sim.SimulatedMice;
import ovenna.tarnix.mouse.testing.Rig;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;

/**
 * A host class of a test's own, as a program brings it: TarnixMultiMouseEventSource compiled from
 * the test's source and loaded by a class loader of its own, so that the library binds to what
 * that source declares and to nothing of ours. The source records what it is told in a public
 * static queue EVENTS. Started with two simulated mice, init answering 1, getEvents running on a
 * thread of its own and what the first changes of the mice brought cleared; the test then plays
 * steps on the second mouse. For a child JVM (Child.run): a process binds a native library to one
 * class loader only.
 */
final class CompiledHost implements AutoCloseable {
    private static final String NAME = "ovenna.tarnix.mouse.TarnixMultiMouseEventSource";

    final Class<?> cls;
    final Object host;
    final BlockingQueue<String> events;
    private final URLClassLoader loader;
    private final Thread pump;

    private CompiledHost(URLClassLoader loader, Class<?> cls, Object host, BlockingQueue<String> events,
            Thread pump) {
        this.loader = loader;
        this.cls = cls;
        this.host = host;
        this.events = events;
        this.pump = pump;
    }

    @SuppressWarnings("unchecked")
    static CompiledHost start(String source) throws Exception {
        Path dir = Files.createTempDirectory("tarnix-host");
        Path src = dir.resolve(NAME.replace('.', '/') + ".java");
        Files.createDirectories(src.getParent());
        Files.writeString(src, source);
        JavaCompiler javac = ToolProvider.getSystemJavaCompiler();
        assertNotNull(javac, "no compiler in this runtime");
        assertEquals(0, javac.run(null, null, null, "-d", dir.toString(), src.toString()), "javac");

        Rig.plugIn(2);
        Rig rig = new Rig(false);
        Component canvas = rig.canvas();
        URLClassLoader own = new URLClassLoader(new URL[] {dir.toUri().toURL()}, ClassLoader.getPlatformClassLoader());
        try {
            Class<?> cls = Class.forName(NAME, true, own);
            Object host = cls.getDeclaredConstructor().newInstance();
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
            return new CompiledHost(own, cls, host, events, pump);
        } catch (Exception | Error e) {
            own.close();
            throw e;
        }
    }

    /**
     * One step of the second mouse, then the wait until the pump has dealt with it: "btn B" (the
     * buttons down), "scroll V H" (the wheels' turns), "move DX DY DZ".
     */
    void play(String step) {
        String[] w = step.split(" ");
        switch (w[0]) {
            case "btn": SimulatedMice.setButtons(1, Integer.parseInt(w[1])); break;
            case "scroll": SimulatedMice.scroll(1, Integer.parseInt(w[1]), Integer.parseInt(w[2])); break;
            case "move":
                SimulatedMice.move(1, Integer.parseInt(w[1]), Integer.parseInt(w[2]), Integer.parseInt(w[3]));
                break;
            default: throw new IllegalArgumentException(step);
        }
        Rig.awaitIdle();
    }

    /** What the host recorded since it started or was last asked, in order. */
    List<String> takeEvents() {
        List<String> seen = new ArrayList<>();
        events.drainTo(seen);
        return seen;
    }

    /** terminate, and the wait for getEvents to return. */
    void terminate() throws Exception {
        cls.getMethod("terminate").invoke(host);
        pump.join(Rig.PATIENCE_MS);
    }

    @Override
    public void close() throws Exception {
        loader.close();
    }
}
