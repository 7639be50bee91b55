package ovenna.tarnix.mouse.api;

import java.util.ArrayList;
import java.util.List;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

import ovenna.tarnix.mouse.sim.SimulatedMice;
import ovenna.tarnix.mouse.testing.Child;

import static org.junit.jupiter.api.Assertions.assertEquals;

/** getMouseCount: from init, then one up or down per mouse plugged in or out, never below 0. */
class ApiMouseCountTest {
    // Mice attached at open, and the count: the first mouse is the library's own.
    @ParameterizedTest
    @ValueSource(strings = {"0 0", "1 0", "2 1", "4 3"})
    void startsWithTheMiceThatCanBeToldApart(String row) {
        Child.run(row, () -> {
            String[] p = row.split(" ");
            Scene s = Scene.open(Integer.parseInt(p[0]));
            assertEquals(Integer.parseInt(p[1]), s.source.getMouseCount());
        });
    }

    @Test
    void followsTheMicePluggedInAndOut() {
        Child.run(() -> {
            Scene s = Scene.open(3);
            Scene.Recorder recorder = new Scene.Recorder();
            s.source.addMouseDeviceListener(recorder);
            List<String> counts = new ArrayList<>();

            int a = SimulatedMice.plugIn();
            int b = SimulatedMice.plugIn();
            Scene.rescan();
            counts.add("" + s.source.getMouseCount());
            SimulatedMice.unplug(b);
            Scene.rescan();
            counts.add("" + s.source.getMouseCount());
            SimulatedMice.unplug(a);
            SimulatedMice.unplug(2);
            Scene.rescan();
            counts.add("" + s.source.getMouseCount());

            assertEquals(List.of("4", "3", "1"), counts);
            assertEquals(List.of("added 3", "added 4", "removed 3", "removed 2", "removed 1"), recorder.calls());
        });
    }

    // A rebuild in which a mouse fails its setup loses that mouse too, although the library
    // counted one removal only: the listeners hear of each mouse gone, and the count never goes
    // below what is there. (A mouse that stays keeps its device object through a rebuild; this
    // one cannot be had again, so it is set up anew, and that fails.)
    @Test
    void neverGoesBelowZero() {
        Child.run(() -> {
            Scene s = Scene.open(3);
            Scene.Recorder recorder = new Scene.Recorder();
            s.source.addMouseDeviceListener(recorder);
            SimulatedMice.fail(1, "SetDataFormat", E_FAIL, -1);
            SimulatedMice.fail(1, "Acquire", E_FAIL, -1);
            SimulatedMice.unplug(2);
            Scene.rescan();
            assertEquals(0, s.source.getMouseCount());
            assertEquals(List.of("removed 1", "removed 0"), recorder.calls());
            assertEquals(List.of(), s.source.getMice());
            SimulatedMice.fail(1, "SetDataFormat", 0, 0);
            SimulatedMice.fail(1, "Acquire", 0, 0);
        });
    }

    private static final int E_FAIL = 0x80004005;
}
