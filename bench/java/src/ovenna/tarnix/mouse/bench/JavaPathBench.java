package ovenna.tarnix.mouse.bench;

import java.awt.AWTEvent;
import java.awt.ActiveEvent;
import java.awt.EventQueue;
import java.awt.Frame;
import java.awt.Toolkit;
import java.lang.management.GarbageCollectorMXBean;
import java.lang.management.ManagementFactory;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Locale;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.locks.LockSupport;

import ovenna.tarnix.mouse.Delivery;
import ovenna.tarnix.mouse.InputSystem;
import ovenna.tarnix.mouse.MultiMouseEvent;
import ovenna.tarnix.mouse.MultiMouseListener;
import ovenna.tarnix.mouse.TarnixMultiMouseEventSource;

/**
 * The Java user's path over X Input 2: a window of this JVM with a source opened by the public
 * API, one listener that counts, on the pump thread or on the event dispatch thread, against bare
 * xcb readers of the same stream in this process (one connected before the source, one after: the
 * server writes to its clients in turn, so the floor is their mean arrival). The stream is XTest's,
 * driven through master pointers added to the X server that {@code DISPLAY} names (started with
 * {@code -noreset}); every eighth report of a device a button change.
 *
 * <p>Per device count (1, 4, 16) and rate (1000, 8000, 32000 reports a second, all devices
 * together), both deliveries, runs alternated: the JVM's CPU per report (the process's less the
 * bare readers' and the driving thread's) against a bare reader's; the heap every JVM thread but
 * the driver's allocated per event delivered; garbage collections; button changes sent, read by
 * the bare reader and delivered. Then the latency of single motions, from the listener's call
 * against the bare readers' mean arrival. Medians with min and max. Prints one row per figure,
 * {@code | measure | figure | notes |}; asserts nothing. Options: {@code --runs N} (3),
 * {@code --seconds S} per run (1.5), {@code --pings N} (200), {@code --devices N} (only N devices,
 * one of 1, 4, 16), {@code --quick}.
 */
public final class JavaPathBench {
    private static final com.sun.management.ThreadMXBean THREADS =
            (com.sun.management.ThreadMXBean) ManagementFactory.getThreadMXBean();
    private static final com.sun.management.OperatingSystemMXBean OS =
            (com.sun.management.OperatingSystemMXBean) ManagementFactory.getOperatingSystemMXBean();

    /** Counts the events and button changes; stamps the last event's arrival. */
    static final class Counter implements MultiMouseListener {
        volatile long events;
        volatile long buttons;
        volatile long lastNs;

        @Override
        public void mouseEvent(MultiMouseEvent e) {
            int kind = e.getKind();
            if (kind == MultiMouseEvent.MOUSE_PRESSED || kind == MultiMouseEvent.MOUSE_RELEASED) buttons = buttons + 1;
            events = events + 1;
            lastNs = System.nanoTime();
        }
    }

    static final class Run {
        double jvmNsPerReport;
        double bareNsPerReport;
        double ratio;
        double heapPerEvent;
        long gcs;
        long buttonsSent;
        long buttonsBare;
        long buttonsDelivered;
    }

    private static int runs = 3;
    private static double seconds = 1.5;
    private static int pings = 200;
    private static boolean latencyOnly;
    private static boolean idlePumpListener;
    private static boolean latencyBothWays;
    private static int onlyDevices;

    public static void main(String[] args) throws Exception {
        for (int i = 0; i < args.length; i++) {
            switch (args[i]) {
                case "--runs": runs = Integer.parseInt(args[++i]); break;
                case "--seconds": seconds = Double.parseDouble(args[++i]); break;
                case "--pings": pings = Integer.parseInt(args[++i]); break;
                case "--devices": onlyDevices = Integer.parseInt(args[++i]); break;
                case "--quick": runs = 1; seconds = 0.2; pings = 10; break;
                case "--latency-only": latencyOnly = true; break;
                case "--idle-pump-listener": idlePumpListener = true; break;
                case "--latency-both-ways": latencyBothWays = true; break;
                default: throw new IllegalArgumentException("unknown option " + args[i]);
            }
        }
        System.setProperty("ovenna.tarnix.mouse.xtest", "true");
        awtTaskCost(runs);
        List<Integer> slaves = new ArrayList<>();
        addPointers(slaves, 1);
        if (!XStream.addBareReader()) {
            row("Java path", "failed", "cannot select raw events");
            return;
        }
        Frame frame = onEdt(() -> {
            Frame f = new Frame("bench");
            f.setSize(320, 240);
            f.setVisible(true);
            return f;
        });
        TarnixMultiMouseEventSource source = TarnixMultiMouseEventSource.open(frame, InputSystem.X_INPUT_2);
        XStream.addBareReader();
        Counter counter = new Counter();
        int[] deviceCounts = {1, 4, 16};
        int[] rates = {1000, 8000, 32000};
        Delivery[] deliveries = {Delivery.PUMP_THREAD, Delivery.EVENT_DISPATCH_THREAD};
        boolean warm = false;
        if (latencyOnly) deviceCounts = new int[] {16};
        if (onlyDevices > 0) deviceCounts = new int[] {onlyDevices};
        if (idlePumpListener) source.addMultiMouseListener(e -> {}, Delivery.PUMP_THREAD);
        for (int devices : deviceCounts) {
            addPointers(slaves, devices);
            if (!awaitMice(frame, source, devices)) {
                row("Java path, " + devices + " devices", "failed", "the source has " + source.getMouseCount() + " mice");
                break;
            }
            if (!warm) {
                for (Delivery d : deliveries) measure(source, counter, d, devices, 8000, Math.max(0.2, seconds));
                warm = true;
            }
            for (int rate : latencyOnly ? new int[0] : rates) {
                Run[][] figures = new Run[deliveries.length][runs];
                for (int r = 0; r < runs; r++) {
                    for (int d = 0; d < deliveries.length; d++) {
                        figures[d][r] = measure(source, counter, deliveries[d], devices, rate, seconds);
                    }
                }
                for (int d = 0; d < deliveries.length; d++) print(devices, rate, deliveries[d], figures[d]);
            }
        }
        if (latencyBothWays) {
            // The event dispatch thread's latency with a wake's events in one upcall, and with each
            // on its own (an idle pump-thread listener makes them so), in turns within one run.
            MultiMouseListener idle = e -> {};
            for (int turn = 0; turn < 6; turn++) {
                boolean perEvent = turn % 2 == 1;
                if (perEvent) source.addMultiMouseListener(idle, Delivery.PUMP_THREAD);
                latency(source, counter, Delivery.EVENT_DISPATCH_THREAD, perEvent ? "each event an upcall" : "a wake an upcall");
                source.removeMultiMouseListener(idle);
            }
        }
        for (Delivery d : deliveries) latency(source, counter, d, "");
        source.close();
        onEdt(() -> {
            frame.dispose();
            return null;
        });
        System.exit(0);
    }

    /** An event of its own that AWT dispatches by calling it, as the source's task is. */
    @SuppressWarnings("serial")  // never serialised
    private static final class Task extends AWTEvent implements ActiveEvent {
        volatile long ran;

        Task() {
            super(new Object(), AWTEvent.RESERVED_ID_MAX + 0x3b1);
        }

        @Override
        public void dispatch() {
            ran = ran + 1;
        }
    }

    // What AWT itself allocates for one posted event that it dispatches, the floor under the heap
    // per event of the EDT delivery wherever a task carries one event: one event posted again and
    // again, each once the last has run, so that the event dispatch thread waits for each as it
    // waits for the source's task. The poster spins for the run, which allocates nothing.
    private static void awtTaskCost(int rounds) throws Exception {
        long edt = onEdt(() -> Thread.currentThread().getId());
        long self = Thread.currentThread().getId();
        EventQueue queue = Toolkit.getDefaultToolkit().getSystemEventQueue();
        Task task = new Task();
        int posts = 20_000;
        double[] onEdt = new double[rounds];
        double[] poster = new double[rounds];
        double[] both = new double[rounds];
        for (int round = -1; round < rounds; round++) {
            long e0 = THREADS.getThreadAllocatedBytes(edt);
            long p0 = THREADS.getThreadAllocatedBytes(self);
            for (int i = 0; i < posts; i++) {
                long before = task.ran;
                queue.postEvent(task);
                while (task.ran == before) Thread.onSpinWait();
            }
            if (round < 0) continue;  // the warm-up
            onEdt[round] = (THREADS.getThreadAllocatedBytes(edt) - e0) / (double) posts;
            poster[round] = (THREADS.getThreadAllocatedBytes(self) - p0) / (double) posts;
            both[round] = onEdt[round] + poster[round];
        }
        row("AWT's own heap per posted event, one at a time (" + System.getProperty("java.version") + ")",
                spread(both, "%.0f") + " B",
                "event dispatch thread " + spread(onEdt, "%.0f") + " B, poster " + spread(poster, "%.0f") + " B, "
                        + posts + " posts a run");
    }

    private static void addPointers(List<Integer> slaves, int count) {
        while (slaves.size() < count) {
            int id = XStream.addPointer("bench" + slaves.size());
            if (id < 0) throw new IllegalStateException("no master pointer could be added (is the server started with -noreset?)");
            slaves.add(id);
        }
    }

    // The library counts the X server's own XTEST pointer too: one mouse beyond the devices driven.
    private static boolean awaitMice(Frame frame, TarnixMultiMouseEventSource source, int devices) throws Exception {
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(20);
        while (source.getMouseCount() < devices + 1 && System.nanoTime() < deadline) {
            if (!frame.isFocused()) {
                onEdt(() -> {
                    frame.toFront();
                    frame.requestFocus();
                    return null;
                });
            }
            Thread.sleep(50);
        }
        return source.getMouseCount() >= devices + 1;
    }

    private static Run measure(TarnixMultiMouseEventSource source, Counter counter, Delivery delivery, int devices,
            int rate, double runSeconds) throws InterruptedException {
        source.addMultiMouseListener(counter, delivery);
        long[] bare0 = new long[4];
        long[] bare1 = new long[4];
        long[] sent = new long[2];
        long self = Thread.currentThread().getId();
        XStream.bare(bare0);
        long events0 = counter.events;
        long buttons0 = counter.buttons;
        long cpu0 = OS.getProcessCpuTime();
        long mine0 = THREADS.getCurrentThreadCpuTime();
        long heap0 = allocatedButBy(self);
        long gc0 = gcCount();
        XStream.drive(devices, rate, runSeconds, sent);
        // Everything in: the bare readers have the stream, and the listener has had nothing new for 50 ms.
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(5);
        do {
            LockSupport.parkNanos(1_000_000);
            XStream.bare(bare1);
        } while (bare1[0] - bare0[0] < sent[0] && System.nanoTime() < deadline);
        while (System.nanoTime() - counter.lastNs < 50_000_000 && System.nanoTime() < deadline) {
            LockSupport.parkNanos(5_000_000);
        }
        XStream.bare(bare1);
        long cpu = OS.getProcessCpuTime() - cpu0;
        long mine = THREADS.getCurrentThreadCpuTime() - mine0;
        long heap = allocatedButBy(self) - heap0;
        long gcs = gcCount() - gc0;
        source.removeMultiMouseListener(counter);
        Run r = new Run();
        double reports = Math.max(1, bare1[0] - bare0[0]);
        long bareCpu = bare1[2] - bare0[2];
        r.bareNsPerReport = bareCpu / 2.0 / reports;
        r.jvmNsPerReport = (cpu - mine - bareCpu) / reports;
        r.ratio = r.bareNsPerReport > 0 ? r.jvmNsPerReport / r.bareNsPerReport : 0;
        long events = counter.events - events0;
        r.heapPerEvent = events > 0 ? heap / (double) events : 0;
        r.gcs = gcs;
        r.buttonsSent = sent[1];
        r.buttonsBare = bare1[1] - bare0[1];
        r.buttonsDelivered = counter.buttons - buttons0;
        return r;
    }

    // Single motions on a quiet stream: when the listener had each, against the bare readers' mean.
    private static void latency(TarnixMultiMouseEventSource source, Counter counter, Delivery delivery, String how)
            throws InterruptedException {
        source.addMultiMouseListener(counter, delivery);
        long[] bare = new long[4];
        double[] added = new double[pings];
        double[] absolute = new double[pings];
        int n = 0;
        for (int i = 0; i < pings; i++) {
            XStream.bare(bare);
            long reports0 = bare[0];
            long events0 = counter.events;
            long sentAt = XStream.ping();
            long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(1);
            while ((counter.events == events0 || bare[0] == reports0) && System.nanoTime() < deadline) {
                Thread.onSpinWait();
                XStream.bare(bare);
            }
            if (counter.events == events0 || bare[0] == reports0) continue;
            LockSupport.parkNanos(200_000);
            XStream.bare(bare);
            added[n] = (counter.lastNs - bare[3]) / 1000.0;
            absolute[n++] = (counter.lastNs - sentAt) / 1000.0;
            LockSupport.parkNanos(2_000_000);
        }
        source.removeMultiMouseListener(counter);
        added = Arrays.copyOf(added, n);
        absolute = Arrays.copyOf(absolute, n);
        Arrays.sort(added);
        Arrays.sort(absolute);
        row("latency added over the bare readers, " + name(delivery) + (how.isEmpty() ? "" : " (" + how + ")") + ", 16 devices",
                n == 0 ? "none" : String.format(Locale.ROOT, "median %.0f µs, p90 %.0f µs", added[n / 2], added[n * 9 / 10]),
                String.format(Locale.ROOT, "%d pings; XTest → listener median %.0f µs", n, n == 0 ? 0 : absolute[n / 2]));
    }

    private static String name(Delivery d) {
        return d == Delivery.PUMP_THREAD ? "pump delivery" : "EDT delivery";
    }

    private static void print(int devices, int rate, Delivery delivery, Run[] figures) {
        String at = devices + (devices == 1 ? " device, " : " devices, ") + rate + "/s, " + name(delivery);
        row("JVM CPU per report / bare reader, " + at, spread(figures, r -> r.ratio, "%.2f"),
                "JVM " + spread(figures, r -> r.jvmNsPerReport / 1000, "%.2f") + " µs, bare "
                        + spread(figures, r -> r.bareNsPerReport / 1000, "%.2f") + " µs a report");
        row("heap per event, GCs, " + at, spread(figures, r -> r.heapPerEvent, "%.1f") + " B",
                "GCs a run " + spread(figures, r -> r.gcs, "%.0f"));
        StringBuilder clicks = new StringBuilder();
        for (Run r : figures) {
            if (clicks.length() > 0) clicks.append("; ");
            clicks.append(r.buttonsDelivered).append(" / ").append(r.buttonsSent).append(" (bare ").append(r.buttonsBare).append(')');
        }
        row("button changes delivered / sent, " + at, clicks.toString(), "each run");
    }

    interface Figure {
        double of(Run r);
    }

    private static String spread(Run[] runs, Figure f, String format) {
        double[] v = new double[runs.length];
        for (int i = 0; i < runs.length; i++) v[i] = f.of(runs[i]);
        return spread(v, format);
    }

    // The median, and the minimum and maximum beside it when there is more than one figure.
    private static String spread(double[] figures, String format) {
        double[] v = figures.clone();
        Arrays.sort(v);
        String median = String.format(Locale.ROOT, format, v[v.length / 2]);
        if (v.length == 1) return median;
        return median + " (" + String.format(Locale.ROOT, format, v[0]) + "–" + String.format(Locale.ROOT, format, v[v.length - 1]) + ")";
    }

    private static long allocatedButBy(long excluded) {
        long[] ids = THREADS.getAllThreadIds();
        long[] bytes = THREADS.getThreadAllocatedBytes(ids);
        long sum = 0;
        for (int i = 0; i < ids.length; i++) {
            if (ids[i] != excluded && bytes[i] > 0) sum += bytes[i];
        }
        return sum;
    }

    private static long gcCount() {
        long n = 0;
        for (GarbageCollectorMXBean gc : ManagementFactory.getGarbageCollectorMXBeans()) n += Math.max(0, gc.getCollectionCount());
        return n;
    }

    private static void row(String measure, String figure, String notes) {
        System.out.println("| " + measure + " | " + figure + " | " + notes + " |");
        System.out.flush();
    }

    interface EdtTask<T> {
        T run() throws Exception;
    }

    private static <T> T onEdt(EdtTask<T> task) throws Exception {
        Object[] result = new Object[1];
        Exception[] failure = new Exception[1];
        EventQueue.invokeAndWait(() -> {
            try {
                result[0] = task.run();
            } catch (Exception e) {
                failure[0] = e;
            }
        });
        if (failure[0] != null) throw failure[0];
        @SuppressWarnings("unchecked")
        T t = (T) result[0];
        return t;
    }
}
