package ovenna.tarnix.mouse.natives;

import java.awt.Canvas;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

import ovenna.tarnix.mouse.sim.SimulatedMice;
import ovenna.tarnix.mouse.testing.Child;
import ovenna.tarnix.mouse.testing.Rig;
import ovenna.tarnix.mouse.testing.X11;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static ovenna.tarnix.mouse.testing.Child.assertDiagnostics;

/** init: the window binding and the first enumeration. */
class InitTest {
    private static final int E_FAIL = 0x80004005;
    private static final int E_INVALIDARG = 0x80070057;
    private static final int DIERR_NOTINITIALIZED = 0x80070015;
    private static final int E_HANDLE = 0x80070006;

    @ParameterizedTest
    @ValueSource(strings = {"0 -1", "1 0", "2 1", "4 3", "25 24", "30 24"})
    void answersTheMiceThatJavaCanAddress(String attachedAndAnswer) {
        Child.Result r = Child.run(attachedAndAnswer, () -> {
            String[] p = attachedAndAnswer.split(" ");
            int attached = Integer.parseInt(p[0]);
            Rig.plugIn(attached);
            Rig rig = new Rig();
            assertEquals(Integer.parseInt(p[1]), rig.init());
            // Never more than the 25 slots of the tables: later mice are not even created.
            for (int m = 0; m < attached; m++) {
                assertEquals(m < 25 ? 1 : 0, SimulatedMice.calls(m, "CreateDevice"), "mouse " + m);
                assertEquals(m < 25 ? 1 : 0, SimulatedMice.calls(m, "Acquire"), "mouse " + m);
            }
        });
        assertDiagnostics(r);
    }

    @Test
    void bindsEveryMouseToTheCanvassParentWindow() {
        Child.run(() -> {
            Rig.plugIn(4);
            Rig rig = new Rig();
            assertEquals(3, rig.init());
            long bound = SimulatedMice.window(0);
            assertNotEquals(0, bound);
            for (int m = 1; m < 4; m++) assertEquals(bound, SimulatedMice.window(m), "mouse " + m);
            assertTrue(X11.childGeometries(bound).contains(Rig.CANVAS_WIDTH + "x" + Rig.CANVAS_HEIGHT),
                    "the bound window is the canvas's parent: " + X11.childGeometries(bound));
        });
    }

    // Each failure of one mouse's setup: the message, and whether the next mouse is still tried.
    @ParameterizedTest
    @ValueSource(strings = {
        "CreateDevice E_FAIL skip Failed to create",
        "SetDataFormat E_FAIL skip Failed to set data format",
        "SetCooperativeLevel E_INVALIDARG skip Invalid parameter when setting cooperative level",
        "SetCooperativeLevel DIERR_NOTINITIALIZED skip Not initialized error when setting cooperative level",
        "SetCooperativeLevel E_HANDLE skip Error when setting cooperative level",
        "SetEventNotification E_FAIL stop Could not associate device with event",
        "Acquire E_FAIL stop Could not acquire mouse",
        // Only another window in front: set up and counted, to be acquired at the focus regain.
        "Acquire DIERR_OTHERAPPHASPRIO count",
    })
    void setupFailuresOfTheSecondMouse(String row) {
        String[] p = row.split(" ", 4);
        Child.Result r = Child.run(row, () -> {
            Rig.plugIn(3);
            SimulatedMice.fail(1, p[0], hresult(p[1]), 1);
            Rig rig = new Rig();
            boolean skip = p[2].equals("skip");
            boolean count = p[2].equals("count");
            // Mouse 0 takes slot 0; after a skip mouse 2 takes slot 1, after a stop nothing does.
            assertEquals(count ? 2 : skip ? 1 : 0, rig.init());
            assertEquals(skip || count ? 1 : 0, SimulatedMice.calls(2, "CreateDevice"));
        });
        if (p.length > 3) {
            assertDiagnostics(r, p[3]);
        } else {
            assertDiagnostics(r);
        }
    }

    @Test
    void whenTheFirstMouseFailsTheSecondTakesSlot0() {
        Child.Result r = Child.run(() -> {
            Rig.plugIn(3);
            SimulatedMice.fail(0, "CreateDevice", E_FAIL, 1);
            Rig rig = new Rig();
            assertEquals(1, rig.init());
            assertEquals(0, SimulatedMice.window(0));
            // Mouse 2 is Java's mouse 0: its motion is reported, mouse 1's (slot 0) never is.
            rig.startPump();
            SimulatedMice.move(1, 5, 5, 0);
            Rig.awaitIdle();
            SimulatedMice.move(2, 3, 4, 0);
            Rig.awaitIdle();
            assertEquals(java.util.List.of(Rig.event(1, 0, 3, 4, 0, 0, 0)), rig.takeCalls());
            assertEquals(0, SimulatedMice.calls(1, "GetDeviceState"));
        });
        assertDiagnostics(r, "Failed to create");
    }

    @Test
    void aFailingEventCreationStopsTheEnumeration() {
        Child.Result r = Child.run(() -> {
            Rig.plugIn(3);
            SimulatedMice.fail(-1, "CreateEvent", 0, 1);
            Rig rig = new Rig();
            assertEquals(-1, rig.init());
            assertEquals(0, SimulatedMice.calls(1, "CreateDevice"));
        });
        assertDiagnostics(r, "Error while creating event");
    }

    @Test
    void theFourthMouseFailingAcquireLeavesThreeSlotsAndIsSaidOnce() {
        Child.Result r = Child.run(() -> {
            Rig.plugIn(5);
            SimulatedMice.fail(3, "Acquire", E_FAIL, -1);
            Rig rig = new Rig();
            assertEquals(2, rig.init());
            assertEquals(0, SimulatedMice.calls(4, "CreateDevice"));
        });
        assertDiagnostics(r, "Could not acquire mouse");
    }

    @Test
    void aSecondInitSetsNothingUpAgain() {
        Child.Result r = Child.run(() -> {
            Rig.plugIn(3);
            Rig rig = new Rig();
            assertEquals(2, rig.init());
            assertEquals(2, rig.init());
            for (int m = 0; m < 3; m++) assertEquals(1, SimulatedMice.calls(m, "CreateDevice"), "mouse " + m);
        });
        assertDiagnostics(r, "init has run already");
    }

    @Test
    void aComponentWithoutNativeWindowAnswersMinusTwo() {
        Child.Result r = Child.run(() -> {
            Rig.plugIn(2);
            Rig rig = new Rig();
            assertEquals(-2, rig.natives.init(new Canvas()));
            assertEquals(-2, rig.natives.init(null));
            assertEquals(0, SimulatedMice.calls(0, "CreateDevice"));
            rig.natives.getEvents();  // no window bound: returns at once
        });
        assertDiagnostics(r, "No native window for the component", "No native window for the component");
    }

    @Test
    void aLightweightComponentAnswersMinusTwo() {
        Child.Result r = Child.run(() -> {
            Rig.plugIn(2);
            Rig rig = new Rig();
            javax.swing.JPanel[] panel = new javax.swing.JPanel[1];
            Rig.onEdt(() -> {
                javax.swing.JFrame frame = new javax.swing.JFrame("lightweight");
                panel[0] = new javax.swing.JPanel();
                frame.add(panel[0]);
                frame.setSize(100, 100);
                // The X server is shared with tests that need its focus: this frame takes none.
                frame.setFocusableWindowState(false);
                frame.setVisible(true);
            });
            assertEquals(-2, rig.natives.init(panel[0]));
            assertEquals(0, SimulatedMice.calls(0, "CreateDevice"));
            assertEquals(1, rig.natives.init(rig.canvas()), "a heavyweight component still binds");
        });
        assertDiagnostics(r, "No native window for the component");
    }

    @Test
    void aHeadlessRuntimeAnswersMinusTwo() {
        Child.Result r = Child.run(() -> {
            Rig.plugIn(2);
            Rig rig = new Rig();
            assertEquals(-2, rig.natives.init(new Canvas()));
            rig.natives.getEvents();
        }, "-Djava.awt.headless=true");
        assertDiagnostics(r, "No native window for the component");
    }

    static int hresult(String name) {
        switch (name) {
            case "E_FAIL": return E_FAIL;
            case "E_INVALIDARG": return E_INVALIDARG;
            case "DIERR_NOTINITIALIZED": return DIERR_NOTINITIALIZED;
            case "E_HANDLE": return E_HANDLE;
            case "DIERR_OTHERAPPHASPRIO": return 0x80070005;
            default: throw new IllegalArgumentException(name);
        }
    }
}
