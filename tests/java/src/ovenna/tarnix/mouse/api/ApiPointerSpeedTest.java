package ovenna.tarnix.mouse.api;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

import ovenna.tarnix.mouse.MouseDevice;
import ovenna.tarnix.mouse.PointerSpeed;
import ovenna.tarnix.mouse.sim.SimulatedMice;
import ovenna.tarnix.mouse.testing.Child;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

/**
 * Each mouse's pointer speed through the API, seen in the events that follow. A row is a script
 * of steps with two mice, then the moved events expected as x y mouse: {@code flat m f},
 * {@code flatall f}, {@code raw m}, {@code device m f} (by its MouseDevice), {@code move m dx dy}, {@code sim id dx dy} (a simulated mouse),
 * {@code plug} and {@code unplug id} (a simulated mouse), {@code rescan} (at a poll that mouse 0
 * moving by 1 starts) and {@code rescanby id} (at a poll that simulated mouse id moving by 1
 * starts).
 */
class ApiPointerSpeedTest {
    @ParameterizedTest
    @ValueSource(strings = {
        // Raw unless set: one count, one unit.
        "move 0 5 -3 => 5 -3 0",
        "flat 0 2; move 0 5 -3; move 1 5 -3 => 10 -6 0 | 5 -3 1",
        "device 1 0.5; move 1 3 0; move 1 3 0 => 2 0 1 | 3 0 1",
        "flat 0 3; raw 0; move 0 2 0 => 2 0 0",
        "flatall 2; move 0 1 1; move 1 2 2 => 2 2 0 | 4 4 1",
        // The speed stays with the mouse when its index changes; a mouse that comes gets the one
        // for all mice.
        "flat 1 3; unplug 1; rescanby 2; sim 2 1 0 => 3 0 1 | 6 0 0",
        "flatall 2; plug; rescan; move 2 1 1 => 2 0 0 | 2 2 2",
    })
    void pointerSpeedShowsInTheMotionThatFollows(String row) {
        Child.run(row, () -> {
            String[] p = row.split(" => ");
            Scene s = Scene.open(3);
            List<String> moves = new ArrayList<>();
            s.source.addMultiMouseListener(e -> {
                synchronized (moves) {
                    moves.add(e.getX() + " " + e.getY() + " " + e.getMouse());
                }
            });
            for (String step : p[0].split("; ")) {
                String[] w = step.split(" ");
                switch (w[0]) {
                    case "flat": s.source.setPointerSpeed(Integer.parseInt(w[1]), PointerSpeed.flat(Double.parseDouble(w[2]))); break;
                    case "flatall": s.source.setPointerSpeed(PointerSpeed.flat(Double.parseDouble(w[1]))); break;
                    case "raw": s.source.setPointerSpeed(Integer.parseInt(w[1]), PointerSpeed.RAW); break;
                    case "device": {
                        MouseDevice d = s.source.getMice().get(Integer.parseInt(w[1]));
                        s.source.setPointerSpeed(d, PointerSpeed.flat(Double.parseDouble(w[2])));
                        break;
                    }
                    case "move": Scene.move(Integer.parseInt(w[1]), Integer.parseInt(w[2]), Integer.parseInt(w[3]), 0); break;
                    case "plug": SimulatedMice.plugIn(); break;
                    case "unplug": SimulatedMice.unplug(Integer.parseInt(w[1])); break;
                    case "rescan": Scene.rescan(); break;
                    case "sim":
                        SimulatedMice.move(Integer.parseInt(w[1]), Integer.parseInt(w[2]), Integer.parseInt(w[3]), 0);
                        ovenna.tarnix.mouse.testing.Rig.awaitIdle();
                        break;
                    case "rescanby":
                        SimulatedMice.advanceClock(Scene.RESCAN_INTERVAL_MS + 1);
                        SimulatedMice.move(Integer.parseInt(w[1]), 1, 0, 0);
                        ovenna.tarnix.mouse.testing.Rig.awaitIdle();
                        break;
                    default: throw new IllegalArgumentException(step);
                }
            }
            Scene.flushEdt();
            synchronized (moves) {
                assertEquals(Arrays.asList(p[1].split(" \\| ")), moves, row);
            }
        });
    }

    // A mouse that is not attached, or an index that names none, is the caller's mistake.
    @Test
    void aMouseThatIsNotThereThrows() {
        Child.run(() -> {
            Scene s = Scene.open(3);
            MouseDevice gone = s.source.getMice().get(1);
            SimulatedMice.unplug(2);
            Scene.rescan();
            assertThrows(IllegalArgumentException.class, () -> s.source.setPointerSpeed(gone, PointerSpeed.RAW));
            assertThrows(IndexOutOfBoundsException.class, () -> s.source.setPointerSpeed(1, PointerSpeed.RAW));
            assertThrows(IllegalArgumentException.class, () -> PointerSpeed.adaptive(1.5));
            assertThrows(IllegalArgumentException.class, () -> PointerSpeed.flat(-1));
            assertThrows(IllegalArgumentException.class, () -> PointerSpeed.windowsCurve(21));
        });
    }
}
