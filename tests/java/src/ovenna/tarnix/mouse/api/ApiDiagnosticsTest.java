package ovenna.tarnix.mouse.api;

import java.util.List;
import java.util.stream.Collectors;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

import ovenna.tarnix.mouse.InputSystem;
import ovenna.tarnix.mouse.TarnixMultiMouseEventSource;

import ovenna.tarnix.mouse.sim.SimulatedMice;
import ovenna.tarnix.mouse.testing.Child;
import ovenna.tarnix.mouse.testing.Rig;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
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
        // In the platform's word: the X server's window, where Windows has its hwnd.
        long setup = logged.stream().filter(l -> l.matches("DEBUG window is -?\\d+")).count();
        // One line per open, naming the input system and the mice set up.
        long opened = logged.stream().filter(l -> l.matches("INFO Mice read through the simulation for .*: \\d+ (mouse|mice)( .*)?"))
                .count();
        // The test's frames take no real focus: each source says once that it cannot count on it.
        long unfocusable = logged.stream().filter(l -> l.matches("WARNING the window \\(.*\\) cannot take the focus, .*"))
                .count();
        assertEquals(2, warnings, r.toString());
        assertTrue(setup >= 2, r.toString());
        assertEquals(2, unfocusable, r.toString());
        assertEquals(2, opened, r.toString());
        assertEquals(logged.size(), warnings + setup + unfocusable + opened, r.toString());
    }

    // A logger whose handler throws on the line of the open, as the mice are set up at open or at
    // the window's first focus. An exception loses the line and nothing else: the source hears its
    // mice and gives them back at close. An Error fails the set-up, which then gives back what it
    // took: every mouse is released, and a source for another window opens afresh.
    @ParameterizedTest
    @ValueSource(strings = {"IllegalStateException at open", "IllegalStateException at the first focus",
        "AssertionError at open", "AssertionError at the first focus"})
    void aLoggerThatThrowsOnTheOpenLine(String row) {
        Child.run(row, () -> {
            boolean atOpen = row.endsWith("at open");
            boolean error = row.startsWith("AssertionError");
            java.util.logging.Logger logger = java.util.logging.Logger.getLogger("ovenna.tarnix.mouse");
            java.util.logging.Handler throwing = new java.util.logging.Handler() {
                @Override
                public void publish(java.util.logging.LogRecord r) {
                    if (!r.getMessage().startsWith("Mice read through")) return;
                    if (error) throw new AssertionError("the logger's error");
                    throw new IllegalStateException("the logger's exception");
                }

                @Override
                public void flush() {
                }

                @Override
                public void close() {
                }
            };
            logger.addHandler(throwing);
            Scene s = Scene.unopened(2);
            if (atOpen) TestWindows.focus(s.frame, true);
            TarnixMultiMouseEventSource source = null;
            if (atOpen && error) {
                assertThrows(AssertionError.class, () -> TarnixMultiMouseEventSource.open(s.component));
            } else {
                source = TarnixMultiMouseEventSource.open(s.component);
                if (!atOpen) {
                    if (error) {
                        assertThrows(AssertionError.class, () -> TestWindows.focus(s.frame, true));
                    } else {
                        TestWindows.focus(s.frame, true);
                    }
                }
            }
            if (!error) {
                // Set up at the focus, the mice are announced by the pump.
                for (int i = 0; i < 6000 && source.getMouseCount() < 1; i++) Thread.sleep(10);
                assertEquals(1, source.getMouseCount(), row);
                Scene.Recorder heard = new Scene.Recorder();
                source.addMultiMouseListener(heard, ovenna.tarnix.mouse.Delivery.PUMP_THREAD);
                Scene.move(0, 1, 0, 0);
                assertEquals(List.of(Rig.event(1, 0, 1, 0, 0, 0, 0)), heard.calls(), row);
                source.close();
                Scene.awaitPumpEnd();
            } else if (source != null) {
                assertEquals(0, source.getMouseCount(), row + ": the source whose set-up failed");
            }
            for (int m = 0; m < 2; m++) assertEquals(1, SimulatedMice.calls(m, "Release"), row + ": mouse " + m);
            if (!error) return;
            logger.removeHandler(throwing);
            Scene other = Scene.unopened(0);
            TestWindows.focus(other.frame, true);
            TarnixMultiMouseEventSource again = TarnixMultiMouseEventSource.open(other.component);
            assertEquals(1, again.getMouseCount(), row + ": the next source");
            Scene.Recorder heard = new Scene.Recorder();
            again.addMultiMouseListener(heard, ovenna.tarnix.mouse.Delivery.PUMP_THREAD);
            Scene.move(0, 1, 0, 0);
            assertEquals(List.of(Rig.event(1, 0, 1, 0, 0, 0, 0)), heard.calls(), row + ": the next source");
            again.close();
        });
    }

    // The properties the library reads at its load are checked by the API before it: a value it
    // does not take is said on the logger, never on standard output, and the default taken; the
    // names of InputSystem's constants and other spellings choose as the property values do.
    // Each row: the JVM option, the input system that the open's line names, what is said first.
    private static final java.util.Map<String, String[]> PROPERTY_CASES = java.util.Map.of(
            "unknown input system", new String[] {"-Dovenna.tarnix.mouse.input=dinput8", "the simulation",
                "WARNING Unknown input system \"dinput8\" in ovenna.tarnix.mouse.input (it takes directinput, rawinput, "
                        + "xinput2, evdev, or InputSystem's names, in any case); the default is taken"},
            "another platform's input system", new String[] {"-Dovenna.tarnix.mouse.input=RAW_INPUT", "the simulation",
                "WARNING ovenna.tarnix.mouse.input=\"RAW_INPUT\" names RAW_INPUT, which is no input system of this "
                        + "platform (Linux); the default is taken"},
            "unknown xtest value", new String[] {"-Dovenna.tarnix.mouse.xtest=maybe", "the simulation",
                "WARNING Unknown value \"maybe\" of ovenna.tarnix.mouse.xtest (it takes true, 1, yes, on or false, 0, "
                        + "no, off, in any case); XTEST pointers are left out"},
            "the enum's name", new String[] {"-Dovenna.tarnix.mouse.input=X_INPUT_2", "X Input 2", null},
            "mixed case", new String[] {"-Dovenna.tarnix.mouse.input=XInput2", "X Input 2", null},
            "the property value", new String[] {"-Dovenna.tarnix.mouse.input=xinput2", "X Input 2", null});

    @ParameterizedTest(name = "{0}")
    @ValueSource(strings = {"unknown input system", "another platform's input system", "unknown xtest value",
        "the enum's name", "mixed case", "the property value"})
    void propertiesAreCheckedBeforeTheLoadAndSaidOnTheLogger(String name) {
        String[] row = PROPERTY_CASES.get(name);
        String option = row[0];
        String system = row[1];
        String said = row[2];
        Child.Result r = Child.run(name, () -> {
            Scene s = Scene.unopened(2);
            TestWindows.focus(s.frame, true);
            if (system.equals("X Input 2")) {
                // Chosen by the property, so the explicit choice agrees with the library loaded.
                TarnixMultiMouseEventSource.open(s.component, InputSystem.X_INPUT_2).close();
            } else {
                TarnixMultiMouseEventSource.open(s.component).close();
            }
        }, option);
        assertDiagnostics(r);
        List<String> logged = r.logged().stream()
                .filter(l -> !l.startsWith("DEBUG ") && !l.matches("WARNING the window \\(.*\\) cannot take the focus, .*"))
                .collect(Collectors.toList());
        if (said != null) {
            assertEquals(said, logged.isEmpty() ? null : logged.get(0), name + ": " + r);
            logged.remove(0);
        }
        assertTrue(logged.stream().anyMatch(l -> l.startsWith("INFO Mice read through " + system + " for ")), name + ": " + r);
    }

    // A load that fails says why on the logger, as the JVM unloads the library: nothing reaches
    // standard output.
    @Test
    void aFailedLoadSaysWhyOnTheLogger() {
        Child.Result r = Child.run(() -> {
            Scene s = Scene.unopened(2);
            SimulatedMice.fail(-1, "DirectInput8Create", SimulatedMice.E_FAIL, 1);
            assertThrows(UnsatisfiedLinkError.class, () -> TarnixMultiMouseEventSource.open(s.component));
        });
        assertDiagnostics(r);
        assertTrue(r.logged().contains("WARNING Failed to create direct input"), r.toString());
    }
}
