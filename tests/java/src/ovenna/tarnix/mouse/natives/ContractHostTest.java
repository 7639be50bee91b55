package ovenna.tarnix.mouse.natives;

import java.util.List;

import org.junit.jupiter.api.Test;

import ovenna.tarnix.mouse.testing.Child;
import ovenna.tarnix.mouse.testing.Rig;

import static org.junit.jupiter.api.Assertions.assertEquals;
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
            try (CompiledHost host = CompiledHost.start(HOST)) {
                String[] steps = {
                    "btn 8", "btn 24", "btn 16", "btn 0",  // the fourth and fifth buttons: nothing
                    "scroll 0 120",                         // the horizontal wheel: nothing
                    "scroll 30 0",                          // the vertical wheel: motion of z
                    "btn 1", "move 2 0 0", "btn 0",         // a drag, and a release away from the press
                    "box", "move 50 0 0", "move 5 0 0",     // held at the box's edge: then nothing
                };
                for (String step : steps) {
                    if (!step.equals("box")) {
                        host.play(step);
                        continue;
                    }
                    host.cls.getMethod("setMotionConstraint", int.class, int.class, int.class, int.class, int.class,
                            int.class, int.class).invoke(host.host, 0, 0, 10, 0, 10, -1000, 1000);
                    Rig.awaitIdle();
                }
                assertEquals(List.of("1 0 0 0 30 0 0", "16 1 0 0 30 0 0", "2 1 2 0 30 0 0", "8 1 2 0 30 0 0",
                        "1 0 10 0 30 0 0"), host.takeEvents());
                host.terminate();
            }
        });
        assertDiagnostics(r);
        Child.assertNoJniWarnings(r);
    }
}
