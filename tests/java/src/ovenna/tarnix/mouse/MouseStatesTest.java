package ovenna.tarnix.mouse;

import java.util.List;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicLong;

import org.junit.jupiter.api.Test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

/**
 * The states that getState answers while the pump follows the mice through a change: a mouse
 * that stays is never seen anywhere but where it is, as a cursor drawn from it once a frame would
 * show it.
 */
class MouseStatesTest {
    @Test
    void aMouseThatStaysIsNeverSeenAtTheOriginWhileItsStateFollowsIt() throws InterruptedException {
        MouseStates states = new MouseStates();
        MouseDevice stays = new MouseDevice("{id-a}", "a", "a", 0, 0, false, 0);
        MouseDevice goes = new MouseDevice("{id-b}", "b", "b", 0, 0, false, 1);
        states.record(0, 61, 80, 0, 0, 5);
        states.record(1, 240, 150, 0, 0, 6);
        List<MouseDevice> before = List.of(stays, goes);
        List<MouseDevice> after = List.of(stays);
        goes.setIndex(-1);

        AtomicBoolean stop = new AtomicBoolean();
        AtomicLong reads = new AtomicLong();
        AtomicLong elsewhere = new AtomicLong();
        Thread reader = new Thread(() -> {
            while (!stop.get()) {
                MultiMouseState s = states.read(0);
                reads.incrementAndGet();
                if (s.getX() != 61 || s.getY() != 80) elsewhere.incrementAndGet();
            }
        });
        reader.start();
        // Until the reader has looked often enough to have caught a window between two writes.
        for (int i = 0; (i < 200_000 || reads.get() < 200_000) && i < 100_000_000; i++) states.follow(before, before);
        stop.set(true);
        reader.join();
        assertEquals(0, elsewhere.get(), "reads of the mouse that stays at another place, of " + reads.get());

        states.follow(before, after);
        assertEquals(61, states.read(0).getX());
        MultiMouseState gone = states.read(1);
        assertTrue(gone.getX() == 0 && gone.getY() == 0 && gone.getWhen() == 0, "the index that went starts empty: " + gone);
    }
}
