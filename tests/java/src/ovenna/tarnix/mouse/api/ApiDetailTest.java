package ovenna.tarnix.mouse.api;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.CopyOnWriteArrayList;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

import ovenna.tarnix.mouse.Delivery;
import ovenna.tarnix.mouse.MotionConstraint;
import ovenna.tarnix.mouse.MultiMouseAdapter;
import ovenna.tarnix.mouse.MultiMouseEvent;
import ovenna.tarnix.mouse.MultiMouseState;
import ovenna.tarnix.mouse.sim.SimulatedMice;
import ovenna.tarnix.mouse.testing.Child;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static ovenna.tarnix.mouse.testing.Child.assertDiagnostics;

/**
 * All that a mouse says, through the public API over simulated mice: the fourth and fifth
 * buttons, both wheels with AWT's sign, the motion of each report also where a box holds the
 * position, the time of each report, and the state to poll.
 */
class ApiDetailTest {
    /** As {@code pressed 8 [8] 0,0,0}: kind, button, buttons down, position, and what the kind adds. */
    static String describe(MultiMouseEvent e) {
        StringBuilder sb = new StringBuilder();
        switch (e.getKind()) {
            case MultiMouseEvent.MOUSE_PRESSED: sb.append("pressed"); break;
            case MultiMouseEvent.MOUSE_RELEASED: sb.append("released"); break;
            case MultiMouseEvent.MOUSE_CLICKED: sb.append("clicked"); break;
            case MultiMouseEvent.MOUSE_MOVED: sb.append("moved"); break;
            case MultiMouseEvent.MOUSE_DRAGGED: sb.append("dragged"); break;
            case MultiMouseEvent.MOUSE_WHEEL: sb.append("wheel"); break;
            default: sb.append("kind ").append(e.getKind());
        }
        sb.append(' ').append(e.getButtons()).append(" [").append(e.getButtonsDown()).append("] ")
                .append(e.getX()).append(',').append(e.getY()).append(',').append(e.getZ());
        if (e.getDx() != 0 || e.getDy() != 0) sb.append(" d").append(e.getDx()).append(',').append(e.getDy());
        if (e.getKind() == MultiMouseEvent.MOUSE_WHEEL) {
            sb.append(" w").append(e.getWheelDelta()).append(',').append(e.getHorizontalWheelDelta());
        }
        if (e.getKind() == MultiMouseEvent.MOUSE_CLICKED) sb.append(" x").append(e.getClickCount());
        if (e.getMouse() != 0) sb.append(" @").append(e.getMouse());
        return sb.toString();
    }

    // A row: steps with two mice ({@code btn m mask} with bits 3 and 4 the fourth and fifth
    // buttons, {@code move m dx dy dz}, {@code scroll m wheel hwheel} (the simulation's sign:
    // positive away from the user), {@code box m ...}, {@code clock ms}), then the events.
    @ParameterizedTest
    @ValueSource(strings = {
        "btn 0 8; btn 0 0; btn 0 8; btn 0 0 => pressed 8 [8] 0,0,0 | released 8 [0] 0,0,0 | clicked 8 [0] 0,0,0 x1"
            + " | pressed 8 [8] 0,0,0 | released 8 [0] 0,0,0 | clicked 8 [0] 0,0,0 x2",
        "btn 1 16; btn 1 0; btn 1 16; btn 1 0 => pressed 16 [16] 0,0,0 @1 | released 16 [0] 0,0,0 @1"
            + " | clicked 16 [0] 0,0,0 x1 @1 | pressed 16 [16] 0,0,0 @1 | released 16 [0] 0,0,0 @1"
            + " | clicked 16 [0] 0,0,0 x2 @1",
        "btn 0 16; btn 0 0; clock 600; btn 0 16; btn 0 0 => pressed 16 [16] 0,0,0 | released 16 [0] 0,0,0"
            + " | clicked 16 [0] 0,0,0 x1 | pressed 16 [16] 0,0,0 | released 16 [0] 0,0,0 | clicked 16 [0] 0,0,0 x1",
        "btn 0 8; btn 0 24; btn 0 16; btn 0 0 => pressed 8 [8] 0,0,0 | pressed 16 [24] 0,0,0"
            + " | released 8 [16] 0,0,0 | clicked 8 [16] 0,0,0 x1 | released 16 [0] 0,0,0 | clicked 16 [0] 0,0,0 x1",
        "btn 0 16; move 0 5 -2 0; move 0 1 0 0; btn 0 0 => pressed 16 [16] 0,0,0 | dragged 16 [16] 5,-2,0 d5,-2"
            + " | dragged 16 [16] 6,-2,0 d1,0 | released 16 [0] 6,-2,0",
        "btn 0 17; move 0 3 0 0; btn 0 1; move 0 1 0 0 => pressed 1 [1] 0,0,0 | pressed 16 [17] 0,0,0"
            + " | dragged 17 [17] 3,0,0 d3,0 | released 16 [1] 3,0,0 | dragged 1 [1] 4,0,0 d1,0",
        "scroll 0 30 0; scroll 0 -120 0; scroll 0 0 -15; scroll 0 0 240 => wheel 0 [0] 0,0,30 w-30,0"
            + " | wheel 0 [0] 0,0,-90 w120,0 | wheel 0 [0] 0,0,-90 w0,-15 | wheel 0 [0] 0,0,-90 w0,240",
        "move 0 2 0 120 => moved 0 [0] 2,0,120 d2,0 | wheel 0 [0] 2,0,120 w-120,0",
        "box 0 0 10 0 10 -100 100; move 0 15 4 0; move 0 7 0 0; btn 0 16; move 0 5 -20 0; scroll 0 500 0"
            + " => moved 0 [0] 10,4,0 d15,4 | moved 0 [0] 10,4,0 d7,0 | pressed 16 [16] 10,4,0"
            + " | dragged 16 [16] 10,0,0 d5,-20 | wheel 0 [16] 10,0,100 w-500,0",
    })
    void everyButtonBothWheelsAndTheMotionOfEachReportArrive(String row) {
        Child.Result r = Child.run(row, () -> {
            String[] p = row.split(" => ");
            Scene s = Scene.open(3);
            List<String> calls = new CopyOnWriteArrayList<>();
            s.source.addMultiMouseListener(e -> calls.add(describe(e)), Delivery.PUMP_THREAD);
            for (String step : p[0].split("; ")) {
                String[] w = step.split(" ");
                int[] a = Arrays.stream(w).skip(1).mapToInt(Integer::parseInt).toArray();
                switch (w[0]) {
                    case "btn": Scene.buttons(a[0], a[1]); break;
                    case "move": Scene.move(a[0], a[1], a[2], a[3]); break;
                    case "scroll":
                        SimulatedMice.scroll(a[0] + 1, a[1], a[2]);
                        ovenna.tarnix.mouse.testing.Rig.awaitIdle();
                        break;
                    case "box": s.source.setMotionConstraint(a[0], new MotionConstraint(a[1], a[2], a[3], a[4], a[5], a[6])); break;
                    case "clock": SimulatedMice.advanceClock(a[0]); break;
                    default: throw new IllegalArgumentException(step);
                }
            }
            assertEquals(new ArrayList<>(Arrays.asList(p[1].split(" \\| "))), calls, row);
        });
        assertDiagnostics(r);
        Child.assertNoJniWarnings(r);
    }

    @Test
    void theAdapterHearsTheWheel() {
        Child.run(() -> {
            Scene s = Scene.open(2);
            List<String> calls = new CopyOnWriteArrayList<>();
            s.source.addMultiMouseListener(new MultiMouseAdapter() {
                @Override
                public void mouseWheelMoved(MultiMouseEvent e) {
                    calls.add(e.getPreciseWheelRotation() + " " + e.getPreciseHorizontalWheelRotation());
                }
            }, Delivery.PUMP_THREAD);
            SimulatedMice.scroll(1, -60, 0);  // towards the user: AWT's positive half notch
            ovenna.tarnix.mouse.testing.Rig.awaitIdle();
            SimulatedMice.scroll(1, 0, -240);
            ovenna.tarnix.mouse.testing.Rig.awaitIdle();
            assertEquals(List.of("0.5 0.0", "0.0 -2.0"), calls);
        });
    }

    // Each event tells when its report came, on System.nanoTime's clock: after the simulated
    // report was made and before the pump was done with it, and later for each later report.
    @Test
    void eachEventCarriesTheTimeOfItsReport() {
        Child.run(() -> {
            Scene s = Scene.open(3);
            List<MultiMouseEvent> events = new CopyOnWriteArrayList<>();
            s.source.addMultiMouseListener(e -> events.add(e.copy()), Delivery.PUMP_THREAD);
            long last = Long.MIN_VALUE;
            for (int i = 0; i < 40; i++) {
                int mouse = i % 2;
                long before = System.nanoTime();
                switch (i % 4) {
                    case 0: SimulatedMice.move(mouse + 1, 1, 1, 0); break;
                    case 1: SimulatedMice.setButtons(mouse + 1, 16); break;
                    case 2: SimulatedMice.scroll(mouse + 1, 0, 7); break;
                    default: SimulatedMice.setButtons(mouse + 1, 0); break;
                }
                ovenna.tarnix.mouse.testing.Rig.awaitIdle();
                long after = System.nanoTime();
                assertTrue(!events.isEmpty(), "no event for step " + i);
                for (MultiMouseEvent e : events) {
                    assertTrue(e.getWhen() >= before && e.getWhen() <= after,
                            "step " + i + ": " + e + " at " + e.getWhen() + ", not within " + before + " .. " + after);
                    assertTrue(e.getWhen() > last, "step " + i + ": the time did not increase");
                    assertEquals(mouse, e.getMouse());
                }
                last = events.get(events.size() - 1).getWhen();
                events.clear();
            }
        });
    }

    // The state to poll follows the events as the pump reads them, for each mouse on its own.
    @Test
    void theStateIsWhatTheLastEventOfTheMouseSaid() {
        Child.run(() -> {
            Scene s = Scene.open(3);
            List<MultiMouseEvent> events = new CopyOnWriteArrayList<>();
            s.source.addMultiMouseListener(e -> events.add(e.copy()), Delivery.PUMP_THREAD);
            assertNull(s.source.getState(2), "no mouse 2");
            assertNull(s.source.getState(-1), "no mouse -1");
            assertEquals(0, s.source.getState(1).getWhen(), "no event of mouse 1 yet");
            Scene.move(0, 4, 5, 0);
            Scene.buttons(0, 8 | 1);
            Scene.move(1, -3, 0, 0);
            MultiMouseState first = s.source.getState(0);
            MultiMouseState second = s.source.getState(1);
            assertEquals("mouse 0 at (4, 5, 0), PRIMARY_BUTTON+FOURTH_BUTTON down", first.toString());
            assertTrue(first.isDown(MultiMouseEvent.FOURTH_BUTTON) && !first.isDown(MultiMouseEvent.FIFTH_BUTTON));
            assertEquals("mouse 1 at (-3, 0, 0), none down", second.toString());
            long lastOfFirst = 0;
            for (MultiMouseEvent e : events) if (e.getMouse() == 0) lastOfFirst = e.getWhen();
            assertEquals(lastOfFirst, first.getWhen());
            Scene.buttons(0, 0);
            assertEquals(0, s.source.getState(0).getButtonsDown());
        });
    }
}
