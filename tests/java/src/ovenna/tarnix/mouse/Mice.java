package ovenna.tarnix.mouse;

import java.util.ArrayList;
import java.util.List;

/** Mice as a source would hand them out, for tests of what draws them without a source. */
public final class Mice {
    private Mice() {}

    /** {@code count} attached mice, element i of index i. */
    public static List<MouseDevice> attached(int count) {
        List<MouseDevice> mice = new ArrayList<>();
        for (int i = 0; i < count; i++) {
            MouseDevice d = new MouseDevice("{mouse-" + i + "}", "Mouse " + i, "Mouse", 0, 0, false, i);
            d.setSeat(i);
            mice.add(d);
        }
        return mice;
    }
}
