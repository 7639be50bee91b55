package ovenna.tarnix.mouse.demo;

import java.awt.EventQueue;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicReference;

import org.junit.jupiter.api.Test;

import ovenna.tarnix.mouse.Delivery;
import ovenna.tarnix.mouse.MouseCursors;
import ovenna.tarnix.mouse.MouseDevice;
import ovenna.tarnix.mouse.MultiMouseEvent;
import ovenna.tarnix.mouse.MultiMouseState;
import ovenna.tarnix.mouse.sim.SimulatedMice;
import ovenna.tarnix.mouse.testing.Child;
import ovenna.tarnix.mouse.testing.PrivateXServer;
import ovenna.tarnix.mouse.testing.Rig;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

/**
 * The demo's window with simulated mice, on an X server of its own for the focus its mice need:
 * what each cursor's label says, read from the cursor layer as its frame draws it, against where
 * the mouse's events put it, while mice come and go and the event dispatch thread lags behind.
 */
class DemoWindowTest {
    /** A cursor as a frame drew it. */
    private record Drawn(MouseDevice device, int index, int x, int y, List<String> lines, int color) {}

    private static final class Demo {
        final List<Integer> ids;
        final DemoWindow window;
        final SimulationScript script;

        Demo(int mice) throws InterruptedException {
            ids = SimulationScript.plugIn(mice);
            AtomicReference<DemoWindow> w = new AtomicReference<>();
            Rig.onEdt(() -> w.set(new DemoWindow("", true)));
            window = w.get();
            script = SimulationScript.forWindow(window, ids, false);
            script.awaitSetUp(mice);
            Rig.awaitIdle();
        }

        /**
         * The cursors as the layer's next frame draws them, once the event dispatch thread has had
         * everything; taken there, as the layer's timer changes them there.
         */
        List<Drawn> frame() {
            AtomicReference<List<Drawn>> drawn = new AtomicReference<>();
            Rig.onEdt(() -> {
                window.layer().frame();
                MouseCursors cursors = window.layer().getCursors();
                List<Drawn> out = new ArrayList<>();
                for (MouseCursors.Cursor c : cursors.cursors()) {
                    out.add(new Drawn(c.getDevice(), c.getIndex(), c.getX(), c.getY(), c.getLines(), cursors.colorOf(c)));
                }
                drawn.set(out);
            });
            return drawn.get();
        }

        Drawn cursorOf(MouseDevice d) {
            for (Drawn c : frame()) {
                if (c.device == d) return c;
            }
            throw new AssertionError("no cursor for " + d);
        }

        /** Keeps the event dispatch thread inside a task of its own until the returned latch opens. */
        static CountDownLatch holdEdt() throws InterruptedException {
            CountDownLatch inside = new CountDownLatch(1);
            CountDownLatch release = new CountDownLatch(1);
            EventQueue.invokeLater(() -> {
                inside.countDown();
                try {
                    assertTrue(release.await(Rig.PATIENCE_MS, TimeUnit.MILLISECONDS), "the test never let go");
                } catch (InterruptedException e) {
                    throw new AssertionError(e);
                }
            });
            assertTrue(inside.await(Rig.PATIENCE_MS, TimeUnit.MILLISECONDS), "the event dispatch thread was not held");
            return release;
        }
    }

    private static void move(int id, int dx, int dy) {
        SimulatedMice.move(id, dx, dy, 0);
        Rig.awaitIdle();
    }

    private static String head(int index, int x, int y) {
        return "mouse " + index + "  (" + x + ", " + y + ")";
    }

    // A mouse plugged in while the event dispatch thread is busy, which drags at once: its
    // events wait behind the others, with the news of its coming among them, and its label
    // follows the drag to where it ends, beside the cursor.
    @Test
    void aMouseThatComesAndDragsWhileTheWindowLagsIsLabelledWhereItIs() throws Exception {
        try (PrivateXServer x = PrivateXServer.forTest()) {
            Child.runDrawingTextIn(PrivateXServer.environment(x), () -> {
                Demo demo = new Demo(3);
                AtomicReference<MultiMouseEvent> lastDrag = new AtomicReference<>();
                demo.window.source().addMultiMouseListener(e -> {
                    if (e.getKind() == MultiMouseEvent.MOUSE_DRAGGED) lastDrag.set(e.copy());
                }, Delivery.PUMP_THREAD);

                CountDownLatch release = Demo.holdEdt();
                move(demo.ids.get(0), 3, 0);  // the source's task now waits behind the hold
                int extra = SimulatedMice.plugIn();
                demo.script.rescanUntil(4);
                SimulatedMice.setButtons(extra, 1);
                Rig.awaitIdle();
                for (int s = 0; s < 6; s++) move(extra, 7, 5);
                release.countDown();

                MultiMouseEvent drag = lastDrag.get();
                assertNotNull(drag, "no drag");
                assertEquals(3, drag.getMouse(), "the mouse that came");
                Drawn c = demo.cursorOf(drag.getDevice());
                assertEquals(drag.getX(), c.x(), "cursor x");
                assertEquals(drag.getY(), c.y(), "cursor y");
                assertEquals(List.of(head(3, drag.getX(), drag.getY()), "MOUSE_DRAGGED"), c.lines(), "label");
            });
        }
    }

    // A mouse unplugged from between the others: its cursor and label go; the one after it keeps
    // its place and colour, moves on from there, and is labelled with its new index and nothing
    // of the one that went (its click count).
    @Test
    void aMouseUnpluggedFromTheMiddleTakesItsLabelAlongAndTheOthersStayPut() throws Exception {
        try (PrivateXServer x = PrivateXServer.forTest()) {
            Child.runDrawingTextIn(PrivateXServer.environment(x), () -> {
                Demo demo = new Demo(3);
                List<MouseDevice> mice = demo.window.source().getMice();
                move(demo.ids.get(0), -20, 10);
                move(demo.ids.get(1), 15, 25);
                SimulatedMice.setButtons(demo.ids.get(1), 1);
                Rig.awaitIdle();
                SimulatedMice.setButtons(demo.ids.get(1), 0);
                Rig.awaitIdle();
                move(demo.ids.get(2), 30, -15);
                MultiMouseState third = demo.window.source().getState(2);
                Drawn before = demo.cursorOf(mice.get(2));
                assertEquals(List.of(head(2, third.getX(), third.getY()), "MOUSE_MOVED"), before.lines(),
                        "label of the third mouse before");

                SimulatedMice.unplug(demo.ids.get(1));
                demo.script.rescanUntil(2);
                List<Drawn> cursors = demo.frame();
                assertEquals(2, cursors.size(), "cursors after the unplug");
                assertTrue(cursors.stream().noneMatch(c -> c.device == mice.get(1)), "the gone mouse's cursor");
                Drawn stays = demo.cursorOf(mice.get(2));
                assertEquals(1, stays.index(), "index of the mouse that stays");
                assertEquals(third.getX(), stays.x(), "x of the mouse that stays");
                assertEquals(third.getY(), stays.y(), "y of the mouse that stays");
                assertEquals(List.of(head(1, third.getX(), third.getY()), "MOUSE_MOVED"), stays.lines(),
                        "label of the mouse that stays, before it moves");
                assertEquals(Integer.toHexString(before.color()), Integer.toHexString(stays.color()),
                        "colour of the mouse that stays");

                move(demo.ids.get(2), 4, 6);
                stays = demo.cursorOf(mice.get(2));
                assertEquals(List.of(head(1, third.getX() + 4, third.getY() + 6), "MOUSE_MOVED"), stays.lines(),
                        "label of the mouse that stays, once it moved");
                assertEquals(third.getX() + 4, stays.x(), "x after the move");
                assertEquals(third.getY() + 6, stays.y(), "y after the move");
            });
        }
    }
}
