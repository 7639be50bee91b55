package ovenna.tarnix.mouse.natives;

import java.util.List;
import java.util.concurrent.atomic.AtomicInteger;

import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

import ovenna.tarnix.mouse.testing.Child;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static ovenna.tarnix.mouse.testing.Child.assertDiagnostics;

/**
 * Host classes of their own beside the contract's callbacks: one with the detailed callback gets
 * every detailed event in a call of its own; one that also declares the batch callback gets the
 * same events, those of a wake in one call.
 */
class BatchHostTest {
    private static String host(boolean batching) {
        return String.join("\n",
                "package ovenna.tarnix.mouse;",
                "public class TarnixMultiMouseEventSource {",
                "    static { System.loadLibrary(\"tarnixmouse\"); }",
                "    public static final java.util.concurrent.BlockingQueue<String> EVENTS =",
                "            new java.util.concurrent.LinkedBlockingQueue<>();",
                "    public static final java.util.concurrent.atomic.AtomicInteger CALLS =",
                "            new java.util.concurrent.atomic.AtomicInteger();",
                "    public native int init(java.awt.Component c);",
                "    public native void getEvents();",
                "    public native void terminate();",
                "    private void generateMouseEvent(int kind, int buttons, int x, int y, int z, int clickCount, int mouse) {",
                "        EVENTS.add(\"contract \" + kind);",
                "    }",
                "    private void generateMouseEventDetail(int kind, int button, int down, int x, int y, int z, int dx, int dy,",
                "            int wheel, int hwheel, int clicks, int mouse, long when) {",
                "        CALLS.incrementAndGet();",
                "        record(kind, button, down, x, y, z, dx, dy, wheel, hwheel, clicks, mouse, when);",
                "    }",
                batching ? String.join("\n",
                        "    private void generateMouseEventBatch(int[] e, int count) {",
                        "        CALLS.incrementAndGet();",
                        "        for (int i = 0, b = 0; i < count; i++, b += 14) {",
                        "            long when = (e[b + 12] & 0xFFFFFFFFL) | ((long) e[b + 13] << 32);",
                        "            record(e[b], e[b + 1], e[b + 2], e[b + 3], e[b + 4], e[b + 5], e[b + 6], e[b + 7], e[b + 8],",
                        "                    e[b + 9], e[b + 10], e[b + 11], when);",
                        "        }",
                        "    }") : "",
                "    private static void record(int kind, int button, int down, int x, int y, int z, int dx, int dy,",
                "            int wheel, int hwheel, int clicks, int mouse, long when) {",
                "        EVENTS.add(kind + \" \" + button + \" \" + down + \" \" + x + \" \" + y + \" \" + z + \" \" + dx + \" \"",
                "                + dy + \" \" + wheel + \" \" + hwheel + \" \" + clicks + \" \" + mouse + (when > 0 ? \" timed\" : \" untimed\"));",
                "    }",
                "    private void addDevice() { EVENTS.add(\"addDevice\"); }",
                "    private void removeDevice() { EVENTS.add(\"removeDevice\"); }",
                "}",
                "");
    }

    // Each step one sample and one wake: a press; a release with its click; a press; a press of
    // the second button, then the release of the first with its double click; a drag; the wheels.
    private static final String[] STEPS = {"btn 1", "btn 0", "btn 1", "btn 2", "move 3 4 0", "scroll 120 -240"};
    private static final List<String> EVENTS = List.of(
            "16 1 1 0 0 0 0 0 0 0 0 0 timed", "8 1 0 0 0 0 0 0 0 0 0 0 timed", "4 1 0 0 0 0 0 0 0 0 1 0 timed",
            "16 1 1 0 0 0 0 0 0 0 0 0 timed", "16 2 3 0 0 0 0 0 0 0 0 0 timed", "8 1 2 0 0 0 0 0 0 0 0 0 timed",
            "4 1 2 0 0 0 0 0 0 0 2 0 timed", "2 2 2 3 4 0 3 4 0 0 0 0 timed", "32 0 2 3 4 120 0 0 120 -240 0 0 timed");

    @ParameterizedTest
    @ValueSource(strings = {"detailed", "batching"})
    void theBatchCallbackTakesTheDetailedEventsOfAWakeInOneCall(String kind) {
        Child.Result r = Child.run(kind, () -> {
            boolean batching = kind.equals("batching");
            try (CompiledHost host = CompiledHost.start(host(batching))) {
                AtomicInteger calls = (AtomicInteger) host.cls.getField("CALLS").get(null);
                calls.set(0);
                for (String step : STEPS) host.play(step);
                assertEquals(EVENTS, host.takeEvents());
                assertEquals(batching ? STEPS.length : EVENTS.size(), calls.get(), "calls");
                host.terminate();
            }
        });
        assertDiagnostics(r);
        Child.assertNoJniWarnings(r);
    }
}
