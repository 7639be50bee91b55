package ovenna.tarnix.mouse.testing;

import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.TimeUnit;

import ovenna.tarnix.mouse.Delivery;
import ovenna.tarnix.mouse.MultiMouseEvent;
import ovenna.tarnix.mouse.TarnixMultiMouseEventSource;
import ovenna.tarnix.mouse.sim.SimulatedMice;

/**
 * A program that loads both native libraries from their jars, as a user's does, and reads one
 * event of a simulated mouse through a source without a window: what tests/java/native_access
 * runs on the class path and on the module path, where the JVM says whether it warns of native
 * access. Prints "event" and the event's position, and exits 0, when the event came.
 */
public final class NativeAccessMain {
    private NativeAccessMain() {
    }

    public static void main(String[] args) throws Exception {
        SimulatedMice.plugIn();
        int mouse = SimulatedMice.plugIn();
        LinkedBlockingQueue<MultiMouseEvent> events = new LinkedBlockingQueue<>();
        try (TarnixMultiMouseEventSource source = TarnixMultiMouseEventSource.openWithoutWindow()) {
            source.addMultiMouseListener(e -> events.add(e.copy()), Delivery.PUMP_THREAD);
            SimulatedMice.move(mouse, 3, 4, 0);
            MultiMouseEvent e = events.poll(60, TimeUnit.SECONDS);
            if (e == null) {
                System.out.println("no event");
                System.exit(1);
            }
            System.out.println("event at " + e.getX() + ", " + e.getY() + " from " + source.getClass().getModule());
        }
        System.exit(0);
    }
}
