package ovenna.tarnix.mouse.demo;

import java.awt.AWTException;
import java.awt.Point;
import java.awt.Rectangle;
import java.awt.Robot;
import java.awt.Toolkit;
import java.awt.image.BufferedImage;
import java.util.List;
import java.util.concurrent.atomic.AtomicReference;
import java.util.function.Predicate;

import javax.swing.JFrame;

import org.junit.jupiter.api.Test;

import ovenna.tarnix.mouse.Mice;
import ovenna.tarnix.mouse.MouseDevice;
import ovenna.tarnix.mouse.MultiMouseEvent;
import ovenna.tarnix.mouse.testing.Child;
import ovenna.tarnix.mouse.testing.PrivateXServer;
import ovenna.tarnix.mouse.testing.Rig;

import static org.junit.jupiter.api.Assertions.fail;

/**
 * A drag's trail as the screen shows it, read back from an X server of the test's own: the next
 * press of the mouse takes it away, wherever it lay, also where the new trail does not reach.
 */
class TrailTest {
    private static final int BACKGROUND = CursorPanel.BACKGROUND.getRGB() & 0xFFFFFF;
    // Points of the two trails off the grid's lines, which lie every 40 units.
    private static final int[] FIRST = {610, 90};
    private static final int[] SECOND = {110, 290};

    @Test
    void aPressTakesAwayTheLastTrailWhereverItLay() throws Exception {
        try (PrivateXServer x = PrivateXServer.forTest()) {
            Child.runDrawingTextIn(PrivateXServer.environment(x), TrailTest::twoDrags);
        }
    }

    private static void twoDrags() throws AWTException {
        Robot robot = new Robot();
        MouseDevice mouse = Mice.attached(1).get(0);
        AtomicReference<CursorPanel> panel = new AtomicReference<>();
        Rig.onEdt(() -> {
            JFrame frame = new JFrame("trail test");
            frame.setFocusableWindowState(false);
            panel.set(new CursorPanel(DemoWindow.WIDTH, DemoWindow.HEIGHT));
            frame.setContentPane(panel.get());
            frame.pack();
            frame.setVisible(true);
            panel.get().setMouseCount(1);
        });

        drag(panel.get(), mouse, FIRST);
        awaitScreen(robot, panel.get(), "the first trail", img -> isTrail(img, FIRST));
        drag(panel.get(), mouse, SECOND);
        awaitScreen(robot, panel.get(), "the second trail, and the first one gone",
                img -> isTrail(img, SECOND) && rgb(img, FIRST) == BACKGROUND);
    }

    // A press left of the point, a drag through it, a release right of it.
    private static void drag(CursorPanel panel, MouseDevice mouse, int[] through) {
        int y = through[1];
        List<int[]> path = List.of(new int[] {through[0] - 10, y}, through, new int[] {through[0] + 10, y});
        Rig.onEdt(() -> {
            int[] first = path.get(0);
            panel.mouseEvent(event(MultiMouseEvent.MOUSE_PRESSED, first, mouse));
            for (int[] p : path) panel.mouseEvent(event(MultiMouseEvent.MOUSE_DRAGGED, p, mouse));
            panel.mouseEvent(event(MultiMouseEvent.MOUSE_RELEASED, path.get(path.size() - 1), mouse));
        });
    }

    private static MultiMouseEvent event(int kind, int[] at, MouseDevice mouse) {
        return new MultiMouseEvent(kind, MultiMouseEvent.PRIMARY_BUTTON, at[0], at[1], 0, 0, 0, mouse);
    }

    private static int rgb(BufferedImage image, int[] at) {
        return image.getRGB(at[0], at[1]) & 0xFFFFFF;
    }

    // The first mouse's red, half covering the background; and the panel painted around it (a
    // window not yet painted shows the server's black).
    private static boolean isTrail(BufferedImage image, int[] at) {
        int rgb = rgb(image, at);
        int red = rgb >> 16;
        int blue = rgb & 0xFF;
        return red - blue > 40 && rgb(image, new int[] {at[0], at[1] + 20}) == BACKGROUND;
    }

    /** Reads the panel back from the screen until it shows what the test needs. */
    private static void awaitScreen(Robot robot, CursorPanel panel, String what, Predicate<BufferedImage> shows) {
        long deadline = System.currentTimeMillis() + Rig.PATIENCE_MS;
        do {
            AtomicReference<Rectangle> at = new AtomicReference<>();
            Rig.onEdt(() -> {
                Toolkit.getDefaultToolkit().sync();
                Point origin = panel.getLocationOnScreen();
                at.set(new Rectangle(origin, panel.getSize()));
            });
            if (shows.test(robot.createScreenCapture(at.get()))) return;
            Thread.onSpinWait();
        } while (System.currentTimeMillis() < deadline);
        fail("the screen never showed " + what);
    }
}
