package ovenna.tarnix.mouse.api;

import java.util.List;

import org.junit.jupiter.api.Test;

import ovenna.tarnix.mouse.sim.SimulatedMice;
import ovenna.tarnix.mouse.testing.Child;
import ovenna.tarnix.mouse.testing.Rig;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static ovenna.tarnix.mouse.testing.Child.assertDiagnostics;

/** The library's diagnostics on the source's logger, and none on standard output. */
class ApiDiagnosticsTest {
    // A rescan's rebuild says which window each mouse is bound to (setup: DEBUG), and a mouse
    // that cannot be acquired says so (a failure: WARNING); in a new lifetime too.
    @Test
    void setupLinesAreDebugAndFailuresWarnings() {
        Child.Result r = Child.run(() -> {
            for (int round = 0; round < 2; round++) {
                Scene s = Scene.open(round == 0 ? 2 : 0);
                SimulatedMice.fail(Rig.plugIn(1), "Acquire", SimulatedMice.E_FAIL, 1);
                Scene.rescan();
                s.source.close();
                Scene.awaitPumpEnd();
                Rig.onEdt(s.frame::dispose);
            }
        });
        assertDiagnostics(r);
        List<String> logged = r.logged();
        long warnings = logged.stream().filter("WARNING Could not acquire mouse"::equals).count();
        long setup = logged.stream().filter(l -> l.matches("DEBUG hwnd is -?\\d+")).count();
        // The test's frames take no real focus: each source says once that it cannot count on it.
        long unfocusable = logged.stream().filter(l -> l.matches("WARNING the window \\(.*\\) cannot take the focus, .*"))
                .count();
        assertEquals(2, warnings, r.toString());
        assertTrue(setup >= 2, r.toString());
        assertEquals(2, unfocusable, r.toString());
        assertEquals(logged.size(), warnings + setup + unfocusable, r.toString());
    }
}
