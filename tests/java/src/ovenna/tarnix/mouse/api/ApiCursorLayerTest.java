package ovenna.tarnix.mouse.api;

import java.awt.AWTException;
import java.awt.Color;
import java.awt.Cursor;
import java.awt.Dimension;
import java.awt.Point;
import java.awt.Rectangle;
import java.awt.Robot;
import java.awt.Toolkit;
import java.awt.image.BufferedImage;
import java.util.List;
import java.util.concurrent.atomic.AtomicReference;

import javax.swing.JPanel;

import org.junit.jupiter.api.Test;

import ovenna.tarnix.mouse.MouseCursorLayer;
import ovenna.tarnix.mouse.MouseCursors;
import ovenna.tarnix.mouse.MouseDevice;
import ovenna.tarnix.mouse.TarnixMultiMouseEventSource;
import ovenna.tarnix.mouse.sim.SimulatedMice;
import ovenna.tarnix.mouse.testing.Child;
import ovenna.tarnix.mouse.testing.PrivateXServer;
import ovenna.tarnix.mouse.testing.Rig;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

/**
 * The cursor layer on a real window of the X server, read back from the screen: a cursor of each
 * mouse's colour at its position with its label, the system cursor hidden over the window while
 * the mice are bound, a cursor gone once its mouse is unplugged, and the window as it was after
 * close.
 */
class ApiCursorLayerTest {
    private static final int WIDTH = 400;
    private static final int HEIGHT = 300;
    // A point well inside the arrow, below and right of its hot spot.
    private static final int ARROW_INSIDE_X = 3;
    private static final int ARROW_INSIDE_Y = 16;

    private static final class Window {
        Scene.TestFrame frame;
        JPanel area;
        TarnixMultiMouseEventSource source;
        MouseCursorLayer layer;
        final Robot robot;

        Window() throws AWTException {
            robot = new Robot();
        }

        /** The screen as it is now over the area, once the layer's frame has painted. */
        BufferedImage capture() {
            AtomicReference<Rectangle> at = new AtomicReference<>();
            Rig.onEdt(() -> {
                layer.frame();
                Toolkit.getDefaultToolkit().sync();
                at.set(new Rectangle(area.getLocationOnScreen(), area.getSize()));
            });
            return robot.createScreenCapture(at.get());
        }

        /** Waits, capturing the screen again, until the picture shows what the test needs. */
        BufferedImage awaitPicture(String what, java.util.function.Predicate<BufferedImage> shows) {
            long deadline = System.currentTimeMillis() + Rig.PATIENCE_MS;
            BufferedImage image;
            do {
                image = capture();
                if (shows.test(image)) return image;
                Thread.onSpinWait();
            } while (System.currentTimeMillis() < deadline);
            fail("the screen never showed " + what);
            return image;
        }
    }

    private static Window open() throws Exception {
        Rig.plugIn(3);
        Window w = new Window();
        Rig.onEdt(() -> {
            w.frame = new Scene.TestFrame("cursor layer test");
            w.area = new JPanel();
            w.area.setBackground(Color.WHITE);
            w.area.setPreferredSize(new Dimension(WIDTH, HEIGHT));
            w.frame.getContentPane().add(w.area);
            w.frame.pack();
            w.frame.setVisible(true);
        });
        TestWindows.focus(w.frame, true);
        w.source = TarnixMultiMouseEventSource.open(w.area);
        Rig.onEdt(() -> w.layer = MouseCursorLayer.install(w.area, w.source));
        for (int i = 0; i < 6000 && w.source.getMouseCount() < 2; i++) Thread.sleep(10);
        assertEquals(2, w.source.getMouseCount());
        Rig.awaitIdle();
        return w;
    }

    private static int rgb(BufferedImage image, int x, int y) {
        return image.getRGB(x, y) & 0xFFFFFF;
    }

    private static int inkPixels(BufferedImage image, MouseCursors.Region r) {
        int n = 0;
        for (int y = Math.max(0, r.y); y < Math.min(image.getHeight(), r.y + r.height); y++) {
            for (int x = Math.max(0, r.x); x < Math.min(image.getWidth(), r.x + r.width); x++) {
                Color c = new Color(image.getRGB(x, y));
                if (c.getRed() < 0x70 && c.getGreen() < 0x70 && c.getBlue() < 0x70) n++;
            }
        }
        return n;
    }

    private static MouseCursors.Cursor cursorOf(Window w, int mouse) {
        AtomicReference<MouseCursors.Cursor> c = new AtomicReference<>();
        Rig.onEdt(() -> {
            for (MouseCursors.Cursor k : w.layer.getCursors().cursors()) if (k.getIndex() == mouse) c.set(k);
        });
        return c.get();
    }

    @Test
    void aCursorPerMouseAtItsPositionWithItsLabelAndNoSystemCursor() throws Exception {
        // The pictures are read back from the screen: on an X server of the test's own, where no
        // other test's window can lie over the one read, nor take its focus.
        try (PrivateXServer x = PrivateXServer.forTest()) {
            Child.runDrawingTextIn(PrivateXServer.environment(x), ApiCursorLayerTest::cursorsAndLabels);
        }
    }

    // Twice the pixels a unit: the screen read back at the window's units shows the same picture,
    // so the arrow is drawn twice as large (unscaled, the point looked at would lie outside it).
    @Test
    void onAHiDpiScreenTheCursorsScaleWithTheWindow() throws Exception {
        try (PrivateXServer x = PrivateXServer.forTest()) {
            Child.runDrawingTextIn(PrivateXServer.environment(x), ApiCursorLayerTest::cursorsAndLabels,
                    "-Dsun.java2d.uiScale=2");
        }
    }

    private static void cursorsAndLabels() throws Exception {
        {
            Window w = open();
            List<MouseDevice> mice = w.source.getMice();
            Rig.onEdt(() -> w.layer.setLabel(mice.get(1), "pupil B"));
            Scene.move(0, 60, 80, 0);
            Scene.move(1, 240, 150, 0);
            int[][] at = {{60, 80}, {240, 150}};

            BufferedImage image = w.awaitPicture("both cursors and their labels", img ->
                    rgb(img, at[0][0] + ARROW_INSIDE_X, at[0][1] + ARROW_INSIDE_Y) == (MouseCursors.PALETTE[0] & 0xFFFFFF)
                    && rgb(img, at[1][0] + ARROW_INSIDE_X, at[1][1] + ARROW_INSIDE_Y) == (MouseCursors.PALETTE[1] & 0xFFFFFF)
                    && inkPixels(img, cursorOf(w, 0).getLabelRegion()) > 15
                    && inkPixels(img, cursorOf(w, 1).getLabelRegion()) > 15);
            // Nowhere near a cursor the area is as the program painted it.
            assertEquals(0xFFFFFF, rgb(image, 10, HEIGHT - 10), "background");
            assertEquals(0xFFFFFF, rgb(image, at[0][0] - 20, at[0][1] - 20), "above mouse 0's cursor");

            MouseCursors.Cursor first = cursorOf(w, 0);
            MouseCursors.Cursor second = cursorOf(w, 1);
            assertEquals(List.of(mice.get(0).getName()), first.getLines(), "mouse 0's label is its name");
            assertEquals(List.of("pupil B"), second.getLines(), "mouse 1's label is the program's");
            for (MouseCursors.Cursor c : List.of(first, second)) {
                MouseCursors.Region label = c.getLabelRegion();
                assertTrue(inkPixels(image, label) > 15, "label of mouse " + c.getIndex() + " drawn at " + label);
            }

            AtomicReference<Cursor[]> cursors = new AtomicReference<>();
            Rig.onEdt(() -> cursors.set(new Cursor[] {w.frame.getCursor(), w.area.getCursor()}));
            assertTrue(w.layer.isSystemCursorHidden());
            for (Cursor c : cursors.get()) assertEquals(Cursor.CUSTOM_CURSOR, c.getType(), "system cursor over the window");

            Rig.onEdt(w.layer::close);
            Rig.onEdt(() -> cursors.set(new Cursor[] {w.frame.getCursor(), w.area.getCursor()}));
            for (Cursor c : cursors.get()) assertEquals(Cursor.DEFAULT_CURSOR, c.getType(), "system cursor after close");
            AtomicReference<Point> screen = new AtomicReference<>();
            Rig.onEdt(() -> {
                w.area.paintImmediately(0, 0, WIDTH, HEIGHT);
                Toolkit.getDefaultToolkit().sync();
                screen.set(w.area.getLocationOnScreen());
            });
            BufferedImage after = w.robot.createScreenCapture(new Rectangle(screen.get(), new Dimension(WIDTH, HEIGHT)));
            assertEquals(0xFFFFFF, rgb(after, at[0][0] + ARROW_INSIDE_X, at[0][1] + ARROW_INSIDE_Y), "cursor after close");
            assertNotEquals(w.layer, w.frame.getRootPane().getGlassPane(), "glass pane after close");
            w.source.close();
        }
    }

    @Test
    void aCursorGoesWithItsMouse() throws Exception {
        try (PrivateXServer x = PrivateXServer.forTest()) {
            Child.runDrawingTextIn(PrivateXServer.environment(x), () -> {
                Window w = open();
                Scene.move(0, 60, 80, 0);
                Scene.move(1, 240, 150, 0);
                int gone = MouseCursors.PALETTE[1] & 0xFFFFFF;
                w.awaitPicture("mouse 1's cursor", img -> rgb(img, 240 + ARROW_INSIDE_X, 150 + ARROW_INSIDE_Y) == gone);
                MouseDevice stays = w.source.getMice().get(0);

                SimulatedMice.unplug(2);
                Scene.rescan();
                // The mouse that stays keeps its cursor, moved by the one count that started the rescan.
                BufferedImage image = w.awaitPicture("mouse 1's cursor gone, mouse 0's kept", img ->
                        rgb(img, 240 + ARROW_INSIDE_X, 150 + ARROW_INSIDE_Y) == 0xFFFFFF
                        && rgb(img, 61 + ARROW_INSIDE_X, 80 + ARROW_INSIDE_Y) == (MouseCursors.PALETTE[0] & 0xFFFFFF));
                List<MouseCursors.Cursor> left = new java.util.ArrayList<>();
                Rig.onEdt(() -> left.addAll(w.layer.getCursors().cursors()));
                assertEquals(1, left.size());
                assertSame(stays, left.get(0).getDevice());
                assertFalse(inkPixels(image, new MouseCursors.Region(240 + 30, 150, WIDTH - 270, 40)) > 0,
                        "mouse 1's label gone");

                // A mouse plugged in gets a cursor of its own.
                SimulatedMice.plugIn();
                Scene.rescan();
                SimulatedMice.move(3, 300, 200, 0);
                Rig.awaitIdle();
                w.awaitPicture("the new mouse's cursor", img ->
                        rgb(img, 300 + ARROW_INSIDE_X, 200 + ARROW_INSIDE_Y) == (MouseCursors.PALETTE[1] & 0xFFFFFF));
                Rig.onEdt(w.layer::close);
                w.source.close();
            });
        }
    }

    // A program that ends by disposing its window (DISPOSE_ON_CLOSE) and never closes the layer:
    // the layer's frame timer must not outlive the window, or AWT never finds itself idle, its
    // event dispatch thread never ends, and the program never exits.
    @Test
    void aLayerLeftOpenLetsAwtEndOnceItsWindowIsDisposed() {
        Child.runDrawingText(() -> {
            Rig.plugIn(2);
            AtomicReference<Scene.TestFrame> frame = new AtomicReference<>();
            AtomicReference<JPanel> area = new AtomicReference<>();
            Rig.onEdt(() -> {
                frame.set(new Scene.TestFrame("cursor layer left open"));
                area.set(new JPanel());
                area.get().setPreferredSize(new Dimension(WIDTH, HEIGHT));
                frame.get().getContentPane().add(area.get());
                frame.get().pack();
                frame.get().setVisible(true);
            });
            TestWindows.focus(frame.get(), true);
            TarnixMultiMouseEventSource source = TarnixMultiMouseEventSource.open(area.get());
            Rig.onEdt(() -> MouseCursorLayer.install(area.get(), source));
            Rig.onEdt(frame.get()::dispose);
            long end = System.nanoTime() + Rig.PATIENCE_MS * 1_000_000L;
            while (eventDispatchThreadAlive() && System.nanoTime() - end < 0) Thread.sleep(10);
            assertFalse(eventDispatchThreadAlive(), "AWT's event dispatch thread did not end");
        });
    }

    private static boolean eventDispatchThreadAlive() {
        for (Thread t : Thread.getAllStackTraces().keySet()) {
            if (t.getName().startsWith("AWT-EventQueue") && t.isAlive()) return true;
        }
        return false;
    }
}
