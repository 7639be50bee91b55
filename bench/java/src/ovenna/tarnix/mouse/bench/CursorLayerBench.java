package ovenna.tarnix.mouse.bench;

import java.awt.Dimension;
import java.awt.EventQueue;
import java.lang.management.ManagementFactory;
import java.util.Locale;
import java.util.concurrent.atomic.AtomicLong;
import java.util.concurrent.atomic.AtomicReference;
import java.util.concurrent.locks.LockSupport;

import javax.swing.JFrame;
import javax.swing.JPanel;

import ovenna.tarnix.mouse.MotionConstraint;
import ovenna.tarnix.mouse.MouseCursorLayer;
import ovenna.tarnix.mouse.TarnixMultiMouseEventSource;
import ovenna.tarnix.mouse.sim.SimulatedMice;

/**
 * The cursor layer under load: 16 simulated mice each reporting 1000 times a second, moving in
 * circles over a Swing window, with and without the layer over it. Prints the CPU time per second
 * of the event dispatch thread, the pump and the whole process (the thread that moves the
 * simulated mice left out), and the layer's frames and regions repainted per second, as
 * {@code | group | measure | figure | notes |} rows. Asserts nothing. {@code --quick}: a fraction
 * of a second, to see that it runs.
 */
public final class CursorLayerBench {
    static {
        System.loadLibrary("tarnixsim");
    }

    private static final com.sun.management.ThreadMXBean THREADS =
            (com.sun.management.ThreadMXBean) ManagementFactory.getThreadMXBean();
    private static final com.sun.management.OperatingSystemMXBean OS =
            (com.sun.management.OperatingSystemMXBean) ManagementFactory.getOperatingSystemMXBean();
    private static final int MICE = 16;
    private static final int REPORT_RATE_HZ = 1000;
    private static final int WIDTH = 960;
    private static final int HEIGHT = 600;

    private CursorLayerBench() {}

    public static void main(String[] args) throws Exception {
        boolean quick = args.length > 0 && args[0].equals("--quick");
        long runNs = quick ? 300_000_000L : 5_000_000_000L;
        SimulatedMice.plugIn();  // the reserved first mouse
        for (int i = 0; i < MICE; i++) SimulatedMice.plugIn();

        AtomicReference<JFrame> frame = new AtomicReference<>();
        AtomicReference<JPanel> panel = new AtomicReference<>();
        EventQueue.invokeAndWait(() -> {
            JFrame f = new JFrame("tarnixmouse cursor layer benchmark");
            JPanel p = new JPanel();
            p.setPreferredSize(new Dimension(WIDTH, HEIGHT));
            f.setContentPane(p);
            f.pack();
            f.setVisible(true);
            frame.set(f);
            panel.set(p);
        });
        // An X server without a window manager may leave the first request unanswered.
        for (int i = 0; i < 500 && !frame.get().isFocused(); i++) {
            EventQueue.invokeAndWait(() -> {
                frame.get().toFront();
                frame.get().requestFocus();
            });
            Thread.sleep(20);
        }
        TarnixMultiMouseEventSource source = TarnixMultiMouseEventSource.open(panel.get());
        for (int i = 0; i < 1000 && source.getMouseCount() < MICE; i++) Thread.sleep(10);
        if (source.getMouseCount() < MICE) throw new IllegalStateException("only " + source.getMouseCount() + " mice set up");
        source.setMotionConstraint(MotionConstraint.area(WIDTH, HEIGHT));
        for (int m = 0; m < MICE; m++) source.setMouseLocation(m, 60 + (m % 8) * 110, 150 + (m / 8) * 300, 0);
        AtomicLong edt = new AtomicLong();
        EventQueue.invokeAndWait(() -> edt.set(Thread.currentThread().getId()));
        long pump = pumpThreadId();

        measure("without the layer", null, edt.get(), pump, runNs, source);
        AtomicReference<MouseCursorLayer> layer = new AtomicReference<>();
        EventQueue.invokeAndWait(() -> layer.set(MouseCursorLayer.install(panel.get(), source)));
        measure("with the layer", layer.get(), edt.get(), pump, runNs, source);
        EventQueue.invokeAndWait(() -> layer.get().close());
        source.close();
        EventQueue.invokeAndWait(() -> frame.get().dispose());
        System.exit(0);
    }

    private static long pumpThreadId() {
        for (Thread t : Thread.getAllStackTraces().keySet()) {
            if (t.getName().equals(TarnixMultiMouseEventSource.PUMP_THREAD_NAME)) return t.getId();
        }
        throw new IllegalStateException("no pump thread");
    }

    // Moves every mouse once a report interval, each on a circle of its own, for runNs.
    private static void measure(String what, MouseCursorLayer layer, long edt, long pump, long runNs,
            TarnixMultiMouseEventSource source) throws Exception {
        // Untimed first, so that the compiler has done with the code the run takes.
        drive(runNs / 2);
        long mover = Thread.currentThread().getId();
        long[] regions0 = new long[2];
        if (layer != null) EventQueue.invokeAndWait(() -> {
            regions0[0] = layer.getRegionsPainted();
            regions0[1] = layer.getFramesRepainted();
        });
        long edt0 = THREADS.getThreadCpuTime(edt);
        long pump0 = THREADS.getThreadCpuTime(pump);
        long mover0 = THREADS.getThreadCpuTime(mover);
        long process0 = OS.getProcessCpuTime();
        java.util.Map<Long, Long> threads0 = threadTimes();
        long start = System.nanoTime();
        long reports = drive(runNs);
        double seconds = (System.nanoTime() - start) / 1e9;
        long edtNs = THREADS.getThreadCpuTime(edt) - edt0;
        long pumpNs = THREADS.getThreadCpuTime(pump) - pump0;
        long moverNs = THREADS.getThreadCpuTime(mover) - mover0;
        long processNs = OS.getProcessCpuTime() - process0;
        java.util.Map<Long, Long> threads1 = threadTimes();
        String load = MICE + " mice x " + String.format(Locale.ROOT, "%.0f", reports / seconds) + " reports/s";
        row("cursor layer", "event dispatch thread, " + what, ms(edtNs / seconds), load);
        row("cursor layer", "pump thread, " + what, ms(pumpNs / seconds), load);
        row("cursor layer", "process less the mover, " + what, ms((processNs - moverNs) / seconds), load);
        row("cursor layer", "the busiest other threads, " + what, others(threads0, threads1, seconds, edt, pump, mover),
                "the rest is the JVM's own (compiler, collector)");
        if (layer != null) {
            long[] regions1 = new long[2];
            EventQueue.invokeAndWait(() -> {
                regions1[0] = layer.getRegionsPainted();
                regions1[1] = layer.getFramesRepainted();
            });
            row("cursor layer", "frames repainted per second", String.format(Locale.ROOT, "%.1f", (regions1[1] - regions0[1]) / seconds),
                    "the timer's frames that found a change");
            row("cursor layer", "regions repainted per second", String.format(Locale.ROOT, "%.1f", (regions1[0] - regions0[0]) / seconds),
                    "each a cursor with its label, old and new place merged");
        }
    }

    // Every mouse moved once a report interval, each on a circle of its own; the reports made.
    private static long drive(long runNs) {
        long start = System.nanoTime();
        long interval = 1_000_000_000L / REPORT_RATE_HZ;
        long reports = 0;
        for (long next = start; next - start < runNs; next += interval) {
            long wait = next - System.nanoTime();
            if (wait > 0) LockSupport.parkNanos(wait);
            double angle = reports * 2 * Math.PI / 500;
            for (int m = 0; m < MICE; m++) {
                int dx = (int) Math.round(4 * Math.cos(angle + m));
                int dy = (int) Math.round(4 * Math.sin(angle + m));
                SimulatedMice.move(m + 1, dx, dy, 0);
            }
            reports++;
        }
        return reports;
    }

    private static java.util.Map<Long, Long> threadTimes() {
        java.util.Map<Long, Long> out = new java.util.HashMap<>();
        for (long id : THREADS.getAllThreadIds()) out.put(id, THREADS.getThreadCpuTime(id));
        return out;
    }

    private static String others(java.util.Map<Long, Long> before, java.util.Map<Long, Long> after, double seconds,
            long... known) {
        java.util.List<long[]> busy = new java.util.ArrayList<>();
        for (java.util.Map.Entry<Long, Long> e : after.entrySet()) {
            if (java.util.Arrays.stream(known).anyMatch(k -> k == e.getKey())) continue;
            long was = before.getOrDefault(e.getKey(), 0L);
            if (e.getValue() >= 0 && was >= 0) busy.add(new long[] {e.getKey(), e.getValue() - was});
        }
        busy.sort((a, b) -> Long.compare(b[1], a[1]));
        StringBuilder out = new StringBuilder();
        for (int i = 0; i < Math.min(3, busy.size()); i++) {
            java.lang.management.ThreadInfo info = THREADS.getThreadInfo(busy.get(i)[0]);
            if (i > 0) out.append(", ");
            out.append(info == null ? "?" : info.getThreadName()).append(' ').append(ms(busy.get(i)[1] / seconds));
        }
        return out.toString();
    }

    private static String ms(double nsPerSecond) {
        return String.format(Locale.ROOT, "%.1f ms CPU/s", nsPerSecond / 1e6);
    }

    private static void row(String group, String measure, String figure, String notes) {
        System.out.println(String.format(Locale.ROOT, "| %s | %s | %s | %s |", group, measure, figure, notes));
        System.out.flush();
    }
}
