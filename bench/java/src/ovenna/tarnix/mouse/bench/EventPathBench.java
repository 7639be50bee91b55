package ovenna.tarnix.mouse.bench;

import java.awt.Canvas;
import java.awt.Component;
import java.awt.EventQueue;
import java.awt.Frame;
import java.io.IOException;
import java.lang.management.GarbageCollectorMXBean;
import java.lang.management.ManagementFactory;
import java.lang.reflect.Constructor;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.Locale;
import java.util.concurrent.locks.LockSupport;

import ovenna.tarnix.mouse.MultiMouseEvent;
import ovenna.tarnix.mouse.MultiMouseListener;
import ovenna.tarnix.mouse.Delivery;
import ovenna.tarnix.mouse.TarnixMultiMouseEventSource;
import ovenna.tarnix.mouse.sim.SimulatedMice;

/**
 * The event path measured inside a real JVM: the pump delivering simulated motion to
 * {@code generateMouseEvent} of a host object, against a bare native loop of the same upcall on the
 * same object; the pump at a gaming mouse's report rate; the latency from a change of a mouse to
 * its callback; the pump at rest; the heap the path allocates.
 *
 * <p>Prints one row per figure in the form {@code | group | measure | figure | notes |}. It asserts
 * nothing. Options: {@code --mice N} visible mice (default 24), {@code --quick} for a run of a
 * fraction of a second that only shows that everything works, {@code --only PHASE} to run one
 * phase (for a profiler).
 */
public final class EventPathBench {
    static {
        // The simulated world first: libtarnixmouse finds its input system in it.
        System.loadLibrary("tarnixsim");
    }

    private static final com.sun.management.ThreadMXBean THREADS =
            (com.sun.management.ThreadMXBean) ManagementFactory.getThreadMXBean();
    private static final int REPORT_RATE_HZ = 8000;

    /**
     * Counts every event. While a saturated run wants it, moves a mouse again for every event:
     * {@code rearm[e.getMouse()]}, which is the event's own mouse when the pump is measured, so that
     * the pump always finds new motion in every mouse and never waits; and a mouse with an
     * acquired device object that nobody reads when the bare loop is measured, so that both pay
     * for the same driver work. While a latency run wants it, stamps
     * the time of the last event.
     */
    static final class CountingListener implements MultiMouseListener {
        long events;
        volatile int[] rearm;
        volatile boolean stamp;
        long lastNanos;

        @Override
        public void mouseEvent(MultiMouseEvent e) {
            events++;
            int[] r = rearm;
            if (r != null) BenchNatives.move(r[e.getMouse()]);
            if (stamp) lastNanos = System.nanoTime();
        }
    }

    private final boolean quick;
    private final int mice;
    private final TarnixMultiMouseEventSource source;
    private final CountingListener listener = new CountingListener();
    private final int[] ownMouse;
    private final int[] spareMouse;
    private Thread pump;
    private volatile int pumpTid;

    private EventPathBench(boolean quick, int mice) throws ReflectiveOperationException {
        this.quick = quick;
        this.mice = mice;
        ownMouse = new int[mice];
        spareMouse = new int[mice];
        for (int i = 0; i < mice; i++) ownMouse[i] = i + 1;  // the first simulated mouse is slot 0
        Constructor<TarnixMultiMouseEventSource> c = TarnixMultiMouseEventSource.class.getDeclaredConstructor();
        c.setAccessible(true);
        source = c.newInstance();
        source.addMultiMouseListener(listener, Delivery.PUMP_THREAD);
    }

    public static void main(String[] args) throws Exception {
        boolean quick = false;
        int mice = 24;
        String only = null;
        for (int i = 0; i < args.length; i++) {
            switch (args[i]) {
                case "--quick": quick = true; break;
                case "--mice": mice = Integer.parseInt(args[++i]); break;
                case "--only": only = args[++i]; break;
                default:
                    System.err.println("usage: EventPathBench [--quick] [--mice 1..24] "
                            + "[--only idle|throughput|paced|latency]");
                    System.exit(2);
            }
        }
        if (mice < 1 || mice > 24) throw new IllegalArgumentException("1 .. 24 visible mice");
        new EventPathBench(quick, mice).run(only);
        System.exit(0);
    }

    // --- the run ----------------------------------------------------------------------------------

    private void run(String only) throws Exception {
        for (int i = 0; i <= mice; i++) SimulatedMice.plugIn();  // the first one takes slot 0
        int visible = (Integer) call("init", new Class<?>[] {Component.class}, showCanvas());
        if (visible != mice) throw new IllegalStateException("init answered " + visible + " mice");
        startPump();
        awaitIdle();
        // Mice with acquired device objects that no pump reads: the bare loop's re-arm moves them,
        // doing the driver's work that a re-arm of a pumped mouse does, and wakes nobody.
        int unread = BenchNatives.plugInUnread(mice, SimulatedMice.window(1));
        if (unread < 0) throw new IllegalStateException("no unread device objects");
        for (int i = 0; i < mice; i++) spareMouse[i] = unread + i;

        if (only == null || only.equals("idle")) idle();
        if (only == null || only.equals("throughput")) throughput();
        if (only == null || only.equals("paced")) {
            paced(true);
            paced(false);
        }
        if (only == null || only.equals("latency")) latency();
        if (only == null || only.equals("throughput")) allocationWithSeveralListeners();

        call("terminate", new Class<?>[0]);
    }

    private String miceLabel() {
        return mice == 1 ? "1 mouse" : mice + " mice";
    }

    /** The pump at rest: mice attached, none moving. */
    private void idle() throws IOException {
        long ms = quick ? 100 : 2000;
        Snapshot a = snapshot();
        sleepMs(ms);
        Snapshot b = snapshot();
        row("5 idle", f("%.1f s at rest, %d mice attached", ms / 1000.0, mice + 1),
                f("%d wakes, %d reads", b.switches - a.switches, b.reads - a.reads),
                f("pump CPU %d us, %d bytes allocated",
                        (b.cpu - a.cpu) / 1000, b.allocated - a.allocated));
    }

    /** Saturated: the pump against the bare upcall loop, on the same object and method. */
    private void throughput() throws IOException {
        long runNs = quick ? 20_000_000L : 500_000_000L;
        int rounds = quick ? 1 : 7;

        // Warm up both, then take turns, so that whatever else the machine does falls on both
        // alike; each figure is the median of the rounds, with their range.
        Delta warm = saturate(runNs);
        long calls = Math.max(10_000, warm.events);
        // The pump calls the detailed callback of this API's host class: the floor is its loop.
        bare(BenchNatives.DETAIL_CALLBACK, calls);
        double rearm = rearmCost(calls);
        Stats pumpNs = new Stats(), bareNs = new Stats(), factor = new Stats(), net = new Stats();
        Stats byCpu = new Stats(), kernel = new Stats();
        Delta pumped = null;
        Bare floor = null;
        for (int i = 0; i < rounds; i++) {
            Delta d = saturate(runNs);
            Bare b = bare(BenchNatives.DETAIL_CALLBACK, calls);
            double p = 1e9 / d.eventRate();
            pumpNs.add(p);
            bareNs.add(b.nsPerCall());
            factor.add(p / b.nsPerCall());
            net.add((p - rearm) / (b.nsPerCall() - rearm));
            byCpu.add(d.cpuPerEvent() / b.cpuPerCall());
            kernel.add(d.kernelCallsPerWake());
            if (pumped == null || d.eventRate() > pumped.eventRate()) pumped = d;
            if (floor == null || b.ns < floor.ns) floor = b;
        }

        String n = miceLabel();
        row("3 jvm", "pump -> generateMouseEventDetail, saturated, " + n,
                f("%.0f ns/event (%.2f M events/s)", pumpNs.median(), 1e3 / pumpNs.median()),
                f("%s of %d runs; pump CPU %.0f ns/event, %.1f events/poll, %.2f reads/event, "
                                + "kernel calls/wake %.2f (%s)",
                        pumpNs.range("%.0f"), rounds, pumped.cpuPerEvent(), pumped.eventsPerPoll(),
                        pumped.readsPerEvent(), kernel.median(), pumped.kernelCalls()));
        row("3 jvm", "bare CallVoidMethodA loop of generateMouseEventDetail, same object, " + n,
                f("%.0f ns/call (%.2f M calls/s)", bareNs.median(), 1e3 / bareNs.median()),
                f("%s; CPU %.0f ns/call", bareNs.range("%.0f"), floor.cpuPerCall()));
        row("3 jvm", "driver's re-arm (native move of an acquired mouse), in both, " + n,
                f("%.0f ns/event", rearm), "drives the saturated run; not the library's");
        row("3 jvm", "library cost per event beyond the upcall, " + n,
                f("%.0f ns/event", pumpNs.median() - bareNs.median()), "pump minus bare loop");
        row("3 jvm", "overhead factor (bare rate / pump rate), " + n,
                f("%.2f", factor.median()),
                f("%s; by pump CPU %.2f", factor.range("%.2f"), byCpu.median()));
        row("3 jvm", "overhead factor net of the driver's re-arm, " + n,
                f("%.2f", net.median()), f("%s; target <= 1.3", net.range("%.2f")));
        // The detailed callback against the contract's, on the same object in the same run: the
        // figure is the upcall with all its Java side (event, delivery, state), taken in turns.
        Stats contractNs = new Stats(), detailNs = new Stats(), detailFactor = new Stats();
        Bare contractFloor = null, detailFloor = null;
        for (int i = 0; i < rounds; i++) {
            Bare c = bare(BenchNatives.CALL_VOID_METHOD_A, calls);
            Bare d = bare(BenchNatives.DETAIL_CALLBACK, calls);
            contractNs.add(c.nsPerCall());
            detailNs.add(d.nsPerCall());
            detailFactor.add(d.nsPerCall() / c.nsPerCall());
            if (contractFloor == null || c.ns < contractFloor.ns) contractFloor = c;
            if (detailFloor == null || d.ns < detailFloor.ns) detailFloor = d;
        }
        row("3 jvm", "generateMouseEventDetail against generateMouseEvent, bare loops, " + n,
                f("%.2f", detailFactor.median()),
                f("%s of %d runs; %.0f against %.0f ns/call; target <= 1.10", detailFactor.range("%.2f"), rounds,
                        detailNs.median(), contractNs.median()));
        row("6 alloc", "Java heap per callback, detailed against the contract's, " + n,
                f("%.1f against %.1f bytes/call", detailFloor.allocatedPerCall(), contractFloor.allocatedPerCall()),
                "the event object, where the listener keeps it; the state cell allocates nothing");
        for (int form : new int[] {BenchNatives.CALL_VOID_METHOD, BenchNatives.CALL_NONVIRTUAL_VOID_METHOD_A}) {
            bare(form, calls / 4);
            Bare b = null;
            for (int i = 0; i < Math.min(rounds, 3); i++) {
                Bare r = bare(form, calls);
                if (b == null || r.ns < b.ns) b = r;
            }
            String name = form == BenchNatives.CALL_VOID_METHOD ? "CallVoidMethod (varargs)"
                    : "CallNonvirtualVoidMethodA";
            row("3 jvm", "bare " + name + " loop, " + n,
                    f("%.2f M calls/s (%.0f ns/call)", b.rate() / 1e6, b.nsPerCall()),
                    "the same call, another form");
        }
        double load = mice * (double) REPORT_RATE_HZ;
        row("3 jvm", f("%s x %d Hz, from the saturated cost", n, REPORT_RATE_HZ),
                f("%.1f%% of one core", 100.0 * load * (pumped.cpuPerEvent() - rearm) / 1e9),
                "if every wake found all mice moved; the paced rows below are what happens");

        row("6 alloc", "Java heap per event, pump thread, one listener, " + n,
                f("%.1f bytes/event", pumped.allocatedPerEvent()),
                f("bare loop %.1f bytes/call, so the native path adds %.1f", floor.allocatedPerCall(),
                        pumped.allocatedPerEvent() - floor.allocatedPerCall()));
    }

    /**
     * What the re-arm costs: one native move of an acquired mouse that nobody reads, the mice in
     * turn, as the bare loop's listener makes them.
     */
    private double rearmCost(long calls) {
        for (int i = 0; i < 100_000; i++) BenchNatives.move(spareMouse[i % mice]);
        long best = Long.MAX_VALUE;
        for (int round = 0; round < 3; round++) {
            long t0 = System.nanoTime();
            for (long i = 0; i < calls; i++) BenchNatives.move(spareMouse[(int) (i % mice)]);
            best = Math.min(best, System.nanoTime() - t0);
        }
        return (double) best / calls;
    }

    /**
     * With listeners of several classes the call of each is not inlined into the host class, and
     * the event object it is given can no longer be optimised away.
     */
    private void allocationWithSeveralListeners() throws IOException {
        long[] sink = new long[2];
        source.addMultiMouseListener(e -> sink[0] += e.getX(), Delivery.PUMP_THREAD);
        source.addMultiMouseListener(e -> sink[1] += e.getY(), Delivery.PUMP_THREAD);
        long runNs = quick ? 20_000_000L : 500_000_000L;
        saturate(runNs);
        Delta d = saturate(runNs);
        long calls = Math.max(10_000, d.events);
        bare(BenchNatives.CALL_VOID_METHOD_A, calls / 4);
        Bare b = bare(BenchNatives.CALL_VOID_METHOD_A, calls);
        row("6 alloc", "Java heap per event, pump thread, three listener classes, " + miceLabel(),
                f("%.1f bytes/event", d.allocatedPerEvent()),
                f("bare loop %.1f bytes/call, so the native path adds %.1f; %.0f ns/event",
                        b.allocatedPerCall(), d.allocatedPerEvent() - b.allocatedPerCall(), 1e9 / d.eventRate()));
    }

    /**
     * The target load: every mouse at a gaming mouse's report rate, in turns with its floor, a
     * bare wait/wake on the same schedule with no work.
     */
    private void paced(boolean inStep) throws IOException {
        long ns = quick ? 50_000_000L : 2_000_000_000L;
        int rounds = quick ? 1 : 3;
        double seconds = ns / 1e9;
        // The floor does no work and so sleeps more often than the pump, and a sleep is most of what
        // it costs: per sleep the two compare like for like.
        Stats pump = new Stats(), floor = new Stats(), ratio = new Stats(), perSleep = new Stats();
        Delta d = null;
        long moves = 0;
        long[] bare = new long[3];
        for (int i = 0; i < rounds; i++) {
            Snapshot a = snapshot();
            moves = BenchNatives.movePaced(1, mice, ns, REPORT_RATE_HZ, inStep);
            awaitIdle();
            d = new Delta(a, snapshot());
            BenchNatives.floorPaced(mice, ns, REPORT_RATE_HZ, inStep, bare);
            double p = 100.0 * d.cpu / (seconds * 1e9);
            double f = 100.0 * bare[0] / (seconds * 1e9);
            pump.add(p);
            floor.add(f);
            ratio.add(p / f);
            if (d.waitSleeps > 0 && bare[2] > 0) {
                perSleep.add(((double) d.cpu / d.waitSleeps) / ((double) bare[0] / bare[2]));
            }
        }
        String mode = inStep ? "in step" : "out of step";
        row("3 jvm", f("%s x %d Hz, %s", miceLabel(), REPORT_RATE_HZ, mode),
                f("pump CPU %.1f%% of one core = %.2f x floor; per sleep %.2f x floor", pump.median(),
                        ratio.median(), perSleep.median()),
                f("ratio %s, per sleep %s, of %d runs; %.0f k events/s of %.0f k moves/s, %.0f k wakes/s, "
                                + "%.0f k sleeps/s (%.0f k in the wait, %.1f k lock waits/s), "
                                + "%.1f reads/event, kernel calls/wake %.2f (%s), GC %d ms; target <= 1.3 x floor",
                        ratio.range("%.2f"), perSleep.range("%.2f"), rounds, d.events / seconds / 1e3, moves / seconds / 1e3,
                        d.waits / seconds / 1e3, d.switches / seconds / 1e3, d.waitSleeps / seconds / 1e3,
                        d.lockWaits / seconds / 1e3, d.readsPerEvent(), d.kernelCallsPerWake(),
                        d.kernelCalls(), d.gcMs));
        row("3 jvm", f("floor: bare wait/wake, %d flags x %d Hz, %s", mice, REPORT_RATE_HZ, mode),
                f("waiter CPU %.1f%% of one core", floor.median()),
                f("%s; %.0f k wakes/s, %.0f k sleeps/s, in the same run as the row above; no read, no upcall",
                        floor.range("%.1f"), bare[1] / seconds / 1e3, bare[2] / seconds / 1e3));
    }

    /** From one mouse's change to its callback in Java, the pump asleep before each. */
    private void latency() throws IOException {
        int wakes = quick ? 50 : 5000;
        long[] ns = new long[wakes];
        Snapshot a = snapshot();
        listener.stamp = true;
        for (int i = 0; i < wakes; i++) {
            awaitIdle();
            LockSupport.parkNanos(200_000);  // the pump is blocked in its wait, its core at rest
            long before = BenchNatives.moveStamped(1);
            awaitIdle();
            ns[i] = listener.lastNanos - before;
        }
        listener.stamp = false;
        Delta d = new Delta(a, snapshot());
        Arrays.sort(ns);
        row("4 latency", f("move -> listener, %d wakes", wakes),
                f("median %.1f us", ns[wakes / 2] / 1e3),
                f("p99 %.1f us, max %.1f us; pump CPU %.1f us per wake; target median < 50 us",
                        ns[Math.min(wakes - 1, (int) Math.ceil(wakes * 0.99) - 1)] / 1e3, ns[wakes - 1] / 1e3,
                        d.cpu / 1e3 / wakes));
    }

    // --- drivers -----------------------------------------------------------------------------------

    private Delta saturate(long ns) throws IOException {
        Snapshot a = snapshot();
        listener.rearm = ownMouse;
        for (int m = 1; m <= mice; m++) BenchNatives.move(m);
        sleepMs(ns / 1_000_000);
        listener.rearm = null;
        awaitIdle();
        return new Delta(a, snapshot());
    }

    private Bare bare(int form, long calls) {
        Thread self = Thread.currentThread();
        long cpu0 = THREADS.getThreadCpuTime(self.getId());
        long alloc0 = THREADS.getThreadAllocatedBytes(self.getId());
        listener.rearm = spareMouse;
        long ns = BenchNatives.bareUpcalls(source, mice, calls, form);
        listener.rearm = null;
        long cpu = THREADS.getThreadCpuTime(self.getId()) - cpu0;
        long alloc = THREADS.getThreadAllocatedBytes(self.getId()) - alloc0;
        if (ns < 0) throw new IllegalStateException("no generateMouseEvent on the host class");
        return new Bare(calls, ns, cpu, alloc);
    }

    // --- measures ----------------------------------------------------------------------------------

    private Snapshot snapshot() throws IOException {
        return new Snapshot();
    }

    /** What the pump thread and the simulated mice have done up to a moment. */
    private final class Snapshot {
        final long wall = System.nanoTime();
        final long events = listener.events;
        final long cpu = THREADS.getThreadCpuTime(pump.getId());
        final long allocated = THREADS.getThreadAllocatedBytes(pump.getId());
        final long switches;
        final long reads;
        final long polls = SimulatedMice.calls(1, "GetDeviceState");  // slot 1 is read in every poll
        final long waits = SimulatedMice.calls(-1, "Wait");
        final long resets = SimulatedMice.calls(-1, "ResetEvent");
        final long waitSleeps = SimulatedMice.calls(-1, "WaitSleep");
        final long lockWaits = SimulatedMice.calls(-1, "LockWait");
        final long gcMs;

        Snapshot() throws IOException {
            switches = contextSwitches(pumpTid);
            long r = 0;
            for (int m = 1; m <= mice; m++) r += SimulatedMice.calls(m, "GetDeviceState");
            reads = r;
            long gc = 0;
            for (GarbageCollectorMXBean bean : ManagementFactory.getGarbageCollectorMXBeans()) {
                gc += Math.max(0, bean.getCollectionTime());
            }
            gcMs = gc;
        }
    }

    private static final class Delta {
        final long wall, events, cpu, allocated, switches, reads, polls, waits, resets, waitSleeps,
                lockWaits, gcMs;

        Delta(Snapshot a, Snapshot b) {
            wall = b.wall - a.wall;
            events = b.events - a.events;
            cpu = b.cpu - a.cpu;
            allocated = b.allocated - a.allocated;
            switches = b.switches - a.switches;
            reads = b.reads - a.reads;
            polls = b.polls - a.polls;
            waits = b.waits - a.waits;
            resets = b.resets - a.resets;
            waitSleeps = b.waitSleeps - a.waitSleeps;
            lockWaits = b.lockWaits - a.lockWaits;
            gcMs = b.gcMs - a.gcMs;
        }

        /** The wait and the clearings of events, which are kernel calls on Windows. */
        double kernelCallsPerWake() { return (double) (waits + resets) / Math.max(1, waits); }

        String kernelCalls() {
            return f("1 wait + %.2f ResetEvent", (double) resets / Math.max(1, waits));
        }

        double eventRate() { return events * 1e9 / wall; }
        double cpuPerEvent() { return (double) cpu / events; }
        double eventsPerPoll() { return (double) events / Math.max(1, polls); }
        double readsPerEvent() { return (double) reads / Math.max(1, events); }
        double allocatedPerEvent() { return (double) allocated / Math.max(1, events); }
    }

    /** Figures of several runs: the median and the range. */
    private static final class Stats {
        private final java.util.List<Double> values = new java.util.ArrayList<>();

        void add(double v) { values.add(v); }

        double median() {
            double[] v = values.stream().mapToDouble(Double::doubleValue).sorted().toArray();
            int n = v.length;
            return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
        }

        String range(String format) {
            double lo = values.stream().mapToDouble(Double::doubleValue).min().orElse(0);
            double hi = values.stream().mapToDouble(Double::doubleValue).max().orElse(0);
            return f("min-max " + format + "-" + format, lo, hi);
        }
    }

    private static final class Bare {
        final long calls, ns, cpu, allocated;

        Bare(long calls, long ns, long cpu, long allocated) {
            this.calls = calls;
            this.ns = ns;
            this.cpu = cpu;
            this.allocated = allocated;
        }

        double rate() { return calls * 1e9 / ns; }
        double nsPerCall() { return (double) ns / calls; }
        double cpuPerCall() { return (double) cpu / calls; }
        double allocatedPerCall() { return (double) allocated / calls; }
    }

    /** Every time the thread went to sleep or was put off its core. */
    private static long contextSwitches(int tid) throws IOException {
        long n = 0;
        for (String line : Files.readAllLines(Path.of("/proc/self/task/" + tid + "/status"))) {
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:")) {
                n += Long.parseLong(line.substring(line.indexOf(':') + 1).trim());
            }
        }
        return n;
    }

    // --- the host object ---------------------------------------------------------------------------

    private Object call(String name, Class<?>[] types, Object... args) throws ReflectiveOperationException {
        Method m = TarnixMultiMouseEventSource.class.getDeclaredMethod(name, types);
        m.setAccessible(true);
        try {
            return m.invoke(source, args);
        } catch (InvocationTargetException e) {
            if (e.getCause() instanceof RuntimeException) throw (RuntimeException) e.getCause();
            throw e;
        }
    }

    private void startPump() throws InterruptedException {
        pump = new Thread(() -> {
            pumpTid = BenchNatives.threadId();
            try {
                call("getEvents", new Class<?>[0]);
            } catch (ReflectiveOperationException e) {
                throw new IllegalStateException(e);
            }
        }, "tarnix pump");
        pump.setDaemon(true);
        pump.start();
        while (pumpTid == 0) Thread.sleep(1);
    }

    private static Canvas showCanvas() throws Exception {
        Canvas[] canvas = new Canvas[1];
        EventQueue.invokeAndWait(() -> {
            Frame frame = new Frame("tarnixmouse benchmark");
            frame.setLayout(null);
            frame.setSize(320, 240);
            canvas[0] = new Canvas();
            canvas[0].setBounds(40, 60, 200, 100);
            frame.add(canvas[0]);
            frame.setVisible(true);
        });
        return canvas[0];
    }

    private static void awaitIdle() {
        if (!SimulatedMice.awaitIdle(60_000)) throw new IllegalStateException("the pump did not come to rest");
    }

    private static void sleepMs(long ms) {
        try {
            Thread.sleep(ms);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }

    private static String f(String format, Object... args) {
        for (int i = 0; i < args.length; i++) {
            // A difference that rounds to nothing prints as 0, not as -0.
            if (args[i] instanceof Double && Math.abs((Double) args[i]) < 0.05) args[i] = 0.0;
        }
        return String.format(Locale.ROOT, format, args);
    }

    private static void row(String group, String measure, String figure, String notes) {
        System.out.println(f("| %s | %s | %s | %s |", group, measure, figure, notes));
        System.out.flush();
    }
}
