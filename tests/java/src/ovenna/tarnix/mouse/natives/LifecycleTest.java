package ovenna.tarnix.mouse.natives;

import java.awt.Canvas;
import java.awt.Component;
import java.io.IOException;
import java.lang.ref.WeakReference;
import java.lang.reflect.Constructor;
import java.lang.reflect.Method;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.stream.Stream;

import org.junit.jupiter.api.Test;

import ovenna.tarnix.mouse.MultiMouseEvent;
import ovenna.tarnix.mouse.sim.SimulatedMice;
import ovenna.tarnix.mouse.testing.Child;
import ovenna.tarnix.mouse.testing.Rig;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static ovenna.tarnix.mouse.testing.Child.assertDiagnostics;

/** Load, terminate and unload. */
class LifecycleTest {
    private static final int E_FAIL = 0x80004005;

    @Test
    void theLoadFailsWhenDirectInputCannotBeCreated() {
        Child.Result r = Child.run(() -> {
            Rig.plugIn(1);
            SimulatedMice.fail(-1, "DirectInput8Create", E_FAIL, 1);
            Throwable t = assertThrows(Throwable.class, Rig::new);
            assertTrue(t instanceof UnsatisfiedLinkError || t.getCause() instanceof UnsatisfiedLinkError, t.toString());
        });
        assertDiagnostics(r, "Failed to create direct input");
    }

    @Test
    void terminateTwiceReleasesOnce() {
        Child.Result r = Child.run(() -> {
            Rig.plugIn(3);
            Rig rig = new Rig();
            assertEquals(2, rig.init());
            rig.natives.terminate();
            rig.natives.terminate();
            assertReleasedOnce(3);
        });
        assertDiagnostics(r);
    }

    @Test
    void terminateBeforeInitReleasesNoDeviceAndInitAfterItAnswersMinusOne() {
        Child.Result r = Child.run(() -> {
            Rig.plugIn(2);
            Rig rig = new Rig();
            rig.natives.terminate();
            assertEquals(-1, rig.init());
            assertEquals(0, SimulatedMice.calls(0, "CreateDevice"));
            rig.natives.getEvents();  // returns at once: nothing is bound
            rig.natives.gainedFocus();
            rig.natives.setLocation(0, 1, 1, 1);
            rig.natives.setMotionConstraint(1, 2, 3, 4, 5, 6);
            rig.natives.unsetMotionConstraint();
            rig.natives.setClickCountTimeSpan(7);
            rig.natives.terminate();
        });
        assertDiagnostics(r);
    }

    // Every native from many threads at once around a terminate: no crash, one release.
    @Test
    void nativesFromManyThreadsAroundTerminate() {
        Child.run(() -> {
            Rig rig = Rig.running(4);
            CountDownLatch go = new CountDownLatch(1);
            List<Thread> threads = new ArrayList<>();
            for (int t = 0; t < 8; t++) {
                final int n = t;
                Thread th = new Thread(() -> {
                    try {
                        go.await();
                    } catch (InterruptedException e) {
                        return;
                    }
                    for (int i = 0; i < 2000; i++) {
                        rig.natives.setLocation(i % 5 - 1, i, i, i);
                        rig.natives.setMotionConstraint(-i, i, -i, i, 0, 0);
                        rig.natives.unsetMotionConstraint(n % 4);
                        rig.natives.setClickCountTimeSpan(i);
                        rig.natives.getClickCountTimeSpan();
                        if (i % 50 == 0) rig.natives.gainedFocus();
                        if (n == 0 && i == 1000) rig.natives.terminate();
                        SimulatedMice.move(1 + i % 3, 1, 1, 0);
                    }
                });
                th.start();
                threads.add(th);
            }
            go.countDown();
            for (Thread th : threads) th.join();
            rig.natives.terminate();
            rig.joinPump();
            assertReleasedOnce(4);
            assertEquals(List.of(), rig.offPumpCalls());
        });
    }

    // The JVM unloads a native library when the class loader that loaded it is collected: that
    // releases what terminate would have, and after a terminate releases nothing more.
    @Test
    void unloadingWithoutTerminateReleasesEverything() {
        Child.run(() -> unloadScenario(false));
    }

    @Test
    void unloadingAfterTerminateReleasesNothingMore() {
        Child.run(() -> unloadScenario(true));
    }

    private static void unloadScenario(boolean terminateFirst) throws Exception {
        Rig.plugIn(3);
        Rig rig = new Rig(false);
        Canvas canvas = rig.canvas();
        WeakReference<ClassLoader> loader = initInOwnLoader(canvas, terminateFirst);
        long end = System.nanoTime() + Rig.PATIENCE_MS * 1_000_000L;
        while (loader.get() != null && System.nanoTime() - end < 0) {
            System.gc();
            Thread.sleep(20);
        }
        assertNull(loader.get(), "the class loader was not collected");
        // The JVM unloads the library on a thread of its own some time after the collection; it
        // has done so, JNI_OnUnload included, once the library is gone from the process.
        while (mapped(LIBRARY_FILE) && System.nanoTime() - end < 0) {
            System.gc();
            Thread.sleep(20);
        }
        assertFalse(mapped(LIBRARY_FILE), "the library was not unloaded");
        assertReleasedOnce(3);
    }

    private static final String LIBRARY_FILE = "/" + System.mapLibraryName("tarnixmouse");

    private static boolean mapped(String file) throws IOException {
        try (Stream<String> maps = Files.lines(Path.of("/proc/self/maps"))) {
            return maps.anyMatch(l -> l.endsWith(file));
        }
    }

    private static WeakReference<ClassLoader> initInOwnLoader(Component canvas, boolean terminateFirst) throws Exception {
        // The main jar, found by a class of it that loads no native library.
        URL jar = MultiMouseEvent.class.getProtectionDomain().getCodeSource().getLocation();
        URLClassLoader own = new URLClassLoader(new URL[] {jar}, ClassLoader.getPlatformClassLoader());
        Class<?> cls = Class.forName("ovenna.tarnix.mouse.TarnixMultiMouseEventSource", true, own);
        Constructor<?> ctor = cls.getDeclaredConstructor();
        ctor.setAccessible(true);
        Object source = ctor.newInstance();
        Method init = cls.getDeclaredMethod("init", Component.class);
        init.setAccessible(true);
        assertEquals(2, init.invoke(source, canvas));
        assertTrue(mapped(LIBRARY_FILE), "the library is not where it is looked for: " + LIBRARY_FILE);
        if (terminateFirst) {
            Method terminate = cls.getDeclaredMethod("terminate");
            terminate.setAccessible(true);
            terminate.invoke(source);
            assertReleasedOnce(3);
        } else {
            assertEquals(0, SimulatedMice.calls(0, "Release"));
        }
        own.close();
        return new WeakReference<>(own);
    }

    static void assertReleasedOnce(int mice) {
        for (int m = 0; m < mice; m++) {
            assertEquals(1, SimulatedMice.calls(m, "Unacquire"), "Unacquire of mouse " + m);
            assertEquals(1, SimulatedMice.calls(m, "Release"), "Release of mouse " + m);
        }
    }
}
