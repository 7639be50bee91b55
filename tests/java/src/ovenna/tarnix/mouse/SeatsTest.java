package ovenna.tarnix.mouse;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.stream.Stream;

import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

import static org.junit.jupiter.api.Assertions.assertEquals;

/**
 * How the registry deals seats, step by step, with the mice as the natives list them: each step
 * is the ids attached now in index order ("a b c"), or an assignment ("a=2"); after each, the seat
 * of every attached mouse in index order ("a0 b1 c2").
 */
class SeatsTest {
    static Stream<Arguments> cases() {
        return Stream.of(
                Arguments.of("the first mice take seats in index order",
                        List.of("a b c", "a0 b1 c2")),
                // The issue of indices: beta was 1, and stays at seat 1 when alpha goes.
                Arguments.of("a mouse keeps its seat when another goes",
                        List.of("a b c", "a0 b1 c2", "b c", "b1 c2")),
                Arguments.of("a newcomer takes the lowest seat free",
                        List.of("a b c", "a0 b1 c2", "b c", "b1 c2", "b c d", "b1 c2 d0")),
                Arguments.of("a mouse that returns while its seat is free gets it back",
                        List.of("a b c", "a0 b1 c2", "a c", "a0 c2", "a b c", "a0 b1 c2")),
                Arguments.of("a mouse that returns to a taken seat takes the lowest free",
                        List.of("a b", "a0 b1", "a", "a0", "a c", "a0 c1", "b a c", "b2 a0 c1")),
                Arguments.of("a returning mouse wins its seat over a newcomer listed before it",
                        List.of("a b", "a0 b1", "b", "b1", "x a b", "x2 a0 b1")),
                Arguments.of("an assignment moves an attached mouse and swaps with the holder",
                        List.of("a b c", "a0 b1 c2", "c=0", "a2 b1 c0")),
                Arguments.of("an assignment to a free seat leaves the others",
                        List.of("a b", "a0 b1", "a=5", "a5 b1", "a b c", "a5 b1 c0")),
                Arguments.of("an assigned id takes its seat at arrival, before the lowest free",
                        List.of("z=1", "", "x y z", "x0 y2 z1")),
                Arguments.of("an assigned seat that is taken at arrival leaves the mouse the lowest free",
                        List.of("a b", "a0 b1", "z=1", "a0 b1", "a b z", "a0 b1 z2")),
                Arguments.of("assignments after open put the stored seats back, one swap each",
                        List.of("p q r", "p0 q1 r2", "r=0", "p2 q1 r0", "q=2", "p1 q2 r0")));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("cases")
    void seats(String name, List<String> steps) {
        DeviceRegistry registry = new DeviceRegistry();
        for (int i = 0; i < steps.size(); i += 2) {
            String step = steps.get(i);
            if (step.contains("=")) {
                String[] parts = step.split("=");
                registry.assignSeat(parts[0], Integer.parseInt(parts[1]));
            } else {
                List<String> ids = Arrays.asList(step.split(" "));
                registry.update(index -> index < ids.size()
                        ? new MouseDevice(ids.get(index), ids.get(index), "", 0, 0, false, index) : null, 24);
            }
            List<String> seats = new ArrayList<>();
            for (MouseDevice d : registry.mice()) seats.add(d.getId() + d.getSeat());
            assertEquals(steps.get(i + 1), String.join(" ", seats), name + ", after step " + (i / 2 + 1) + " (" + step + ")");
        }
    }
}
