package ovenna.tarnix.mouse.bench;

import java.awt.EventQueue;
import java.lang.management.ManagementFactory;
import java.util.Locale;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.atomic.AtomicLong;

import ovenna.tarnix.mouse.Delivery;
import ovenna.tarnix.mouse.TarnixMultiMouseEventSource;
import ovenna.tarnix.mouse.sim.SimulatedMice;

/**
 * The heap the event dispatch thread allocates per event of the public API's EDT delivery, with a
 * given number of events waiting for each turn of the source's task: the event dispatch thread is
 * held by a task of the benchmark's own while the simulated mouse moves that many times (each
 * motion read by the pump on its own), then let go, so that one turn carries them all. What a turn
 * costs is AWT's (the dispatch of a posted event) and the holding task's own; what is left per
 * event is the source's. Prints {@code | measure | figure | notes |} rows; asserts nothing.
 * {@code --quick}: a few turns only.
 */
public final class EdtTurnBench {
    private static final com.sun.management.ThreadMXBean THREADS =
            (com.sun.management.ThreadMXBean) ManagementFactory.getThreadMXBean();

    public static void main(String[] args) throws Exception {
        boolean quick = args.length > 0 && args[0].equals("--quick");
        // The simulated world first: the library then reads its mice, without a window.
        SimulatedMice.plugIn();
        SimulatedMice.plugIn();
        long[] edt = new long[1];
        EventQueue.invokeAndWait(() -> edt[0] = Thread.currentThread().getId());
        TarnixMultiMouseEventSource source = TarnixMultiMouseEventSource.openWithoutWindow();
        AtomicLong delivered = new AtomicLong();
        source.addMultiMouseListener(e -> delivered.incrementAndGet(), Delivery.EVENT_DISPATCH_THREAD);
        int events = quick ? 200 : 20_000;
        turns(1, events, edt[0], delivered);  // warm-up
        for (int perTurn : new int[] {1, 10, 50, 200}) {
            double bytes = turns(perTurn, events, edt[0], delivered);
            System.out.println(String.format(Locale.ROOT,
                    "| EDT heap per event, turns of %d (%s) | %.1f B | %d events; each turn's heap and the holding task's spread over its events |",
                    perTurn, System.getProperty("java.version"), bytes, events));
        }
        source.close();
        System.exit(0);
    }

    // The event dispatch thread's heap per event delivered, over turns of perTurn events each.
    private static double turns(int perTurn, int events, long edt, AtomicLong delivered) throws Exception {
        long before = THREADS.getThreadAllocatedBytes(edt);
        long first = delivered.get();
        for (int done = 0; done < events; done += perTurn) {
            CountDownLatch held = new CountDownLatch(1);
            CountDownLatch go = new CountDownLatch(1);
            if (perTurn > 1) {
                EventQueue.invokeLater(() -> {
                    held.countDown();
                    try {
                        go.await();
                    } catch (InterruptedException e) {
                        Thread.currentThread().interrupt();
                    }
                });
                held.await();
            }
            long want = delivered.get() + perTurn;
            for (int i = 0; i < perTurn; i++) {
                SimulatedMice.move(1, 1, 0, 0);
                if (!SimulatedMice.awaitIdle(10_000)) throw new IllegalStateException("the pump did not read the motion");
            }
            go.countDown();
            while (delivered.get() < want) Thread.onSpinWait();
        }
        return (THREADS.getThreadAllocatedBytes(edt) - before) / (double) (delivered.get() - first);
    }
}
