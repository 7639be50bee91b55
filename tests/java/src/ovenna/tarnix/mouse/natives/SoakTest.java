package ovenna.tarnix.mouse.natives;

import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.Random;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicInteger;

import org.junit.jupiter.api.Test;

import ovenna.tarnix.mouse.Delivery;
import ovenna.tarnix.mouse.sim.SimulatedMice;
import ovenna.tarnix.mouse.testing.Child;
import ovenna.tarnix.mouse.testing.Rig;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

/**
 * A long run of everything at once: 24 visible mice moving and clicking from several threads,
 * hot-plugging, settings and focus regain from others, and a terminate from a callback at the end.
 */
class SoakTest {
    private static final int VISIBLE = 24;
    private static final int MOVERS = 4;
    private static final int BOX = 300;

    /** The last position Java saw of each mouse, and what else it saw. */
    static final class Seen {
        final Map<Integer, int[]> last = new ConcurrentHashMap<>();
        final AtomicInteger offPump = new AtomicInteger();
    }

    @Test
    void everythingAtOnce() {
        Child.run(() -> {
            Rig.plugIn(VISIBLE + 1);
            Rig rig = new Rig();
            assertEquals(VISIBLE, rig.init());
            Seen seen = new Seen();
            rig.natives.source.addMultiMouseListener(e -> {
                if (!Thread.currentThread().getName().equals(Rig.PUMP_THREAD)) seen.offPump.incrementAndGet();
                seen.last.put(e.getMouse(), new int[] {e.getX(), e.getY(), e.getZ()});
            }, Delivery.PUMP_THREAD);
            rig.startPump();

            // Steady: even mice are held in a box; x only grows and y only shrinks, so the final
            // clamped position does not depend on how the motion was cut into samples.
            for (int mouse = 0; mouse < VISIBLE; mouse += 2) {
                rig.natives.setMotionConstraint(mouse, -BOX, BOX, -BOX, BOX, Integer.MIN_VALUE, Integer.MAX_VALUE);
            }
            List<Integer> ids = new ArrayList<>();
            for (int id = 1; id <= VISIBLE; id++) ids.add(id);
            long[][] sums = moveEveryone(rig, ids, 20000, true);
            Rig.awaitIdle();
            for (int mouse = 0; mouse < VISIBLE; mouse++) {
                long[] s = sums[mouse];
                int[] expected = mouse % 2 == 0
                        ? new int[] {(int) Math.min(s[0], BOX), (int) Math.max(s[1], -BOX), (int) s[2]}
                        : new int[] {(int) s[0], (int) s[1], (int) s[2]};
                assertArrayEquals(expected, seen.last.get(mouse), "mouse " + mouse + " after the steady run");
            }

            // Churn: mice come and go, with rescans due, while settings and focus regain run.
            AtomicBoolean stop = new AtomicBoolean();
            List<Thread> side = new ArrayList<>();
            for (int t = 0; t < 3; t++) {
                final int n = t;
                side.add(start(() -> {
                    Random r = new Random(n);
                    while (!stop.get()) {
                        int m = r.nextInt(VISIBLE + 2) - 1;
                        switch (r.nextInt(6)) {
                            case 0: rig.natives.gainedFocus(); break;
                            case 1: rig.natives.setLocation(m, r.nextInt(), r.nextInt(), r.nextInt()); break;
                            case 2: rig.natives.setMotionConstraint(m, -5, 5, -5, 5, -5, 5); break;
                            case 3: rig.natives.unsetMotionConstraint(); break;
                            case 4: rig.natives.setMotionConstraint(-9, 9, -9, 9, 0, 0); break;
                            default: rig.natives.setClickCountTimeSpan(r.nextLong()); break;
                        }
                        Thread.yield();
                    }
                }));
            }
            Random r = new Random(42);
            List<Integer> plugged = new ArrayList<>();
            for (int id = 0; id <= VISIBLE; id++) plugged.add(id);
            for (int round = 0; round < 300; round++) {
                if (plugged.size() > 3 && (plugged.size() > VISIBLE || r.nextBoolean())) {
                    SimulatedMice.unplug(plugged.remove(1 + r.nextInt(plugged.size() - 1)));
                } else {
                    plugged.add(SimulatedMice.plugIn());
                }
                SimulatedMice.advanceClock(5001);
                for (int id : plugged) {
                    SimulatedMice.move(id, r.nextInt(7) - 3, r.nextInt(7) - 3, 0);
                    SimulatedMice.setButtons(id, r.nextInt(8));
                }
                Rig.awaitIdle();
            }
            stop.set(true);
            for (Thread t : side) t.join();
            for (int id : plugged) SimulatedMice.setButtons(id, 0);
            Rig.awaitIdle();

            // Settle: one more rebuild resets every position; after it the sums count again.
            int fresh = SimulatedMice.plugIn();
            plugged.add(fresh);
            SimulatedMice.advanceClock(5001);
            SimulatedMice.move(plugged.get(1), 0, 0, 0);
            Rig.awaitIdle();
            rig.natives.unsetMotionConstraint();
            seen.last.clear();
            List<Integer> visible = plugged.subList(1, plugged.size());
            long[][] after = moveEveryone(rig, visible, 5000, false);
            Rig.awaitIdle();
            for (int mouse = 0; mouse < visible.size(); mouse++) {
                long[] s = after[mouse];
                assertArrayEquals(new int[] {(int) s[0], (int) s[1], (int) s[2]}, seen.last.get(mouse),
                        "mouse " + mouse + " after the last rebuild");
            }

            // The end: terminate from inside a callback.
            CountDownLatch ended = new CountDownLatch(1);
            rig.natives.source.addMultiMouseListener(e -> {
                rig.natives.terminate();
                ended.countDown();
            }, Delivery.PUMP_THREAD);
            SimulatedMice.move(visible.get(0), 1, 0, 0);
            ended.await();
            rig.joinPump();

            assertEquals(0, seen.offPump.get(), "callbacks off the pump thread");
            int created = 0, released = 0;
            for (int id = 0; id <= fresh; id++) {
                created += SimulatedMice.calls(id, "CreateDevice");
                released += SimulatedMice.calls(id, "Release");
            }
            assertEquals(created, released, "device objects released");
            assertEquals(SimulatedMice.calls(-1, "CreateEvent"), SimulatedMice.calls(-1, "CloseHandle"),
                    "notification events closed");
        });
    }

    /**
     * MOVERS threads move the given mice (Java index i is simulated mouse ids[i]); each mouse
     * belongs to one thread. Returns the motion sent to each, per axis.
     */
    private static long[][] moveEveryone(Rig rig, List<Integer> ids, int movesPerMouse, boolean click)
            throws InterruptedException {
        long[][] sums = new long[ids.size()][3];
        List<Thread> movers = new ArrayList<>();
        for (int t = 0; t < MOVERS; t++) {
            final int n = t;
            movers.add(start(() -> {
                Random r = new Random(100 + n);
                for (int i = 0; i < movesPerMouse; i++) {
                    for (int mouse = n; mouse < ids.size(); mouse += MOVERS) {
                        int dx = r.nextInt(4), dy = -r.nextInt(4), dz = r.nextInt(5) - 2;
                        SimulatedMice.move(ids.get(mouse), dx, dy, dz);
                        sums[mouse][0] += dx;
                        sums[mouse][1] += dy;
                        sums[mouse][2] += dz;
                        if (click && i % 50 == 0) SimulatedMice.setButtons(ids.get(mouse), (i / 50) & 1);
                    }
                }
            }));
        }
        for (Thread t : movers) t.join();
        return sums;
    }

    private static Thread start(Runnable r) {
        Thread t = new Thread(r);
        t.start();
        return t;
    }
}
