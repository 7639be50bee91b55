package ovenna.tarnix.mouse.demo;

import java.awt.FontMetrics;
import java.awt.Graphics2D;
import java.awt.Rectangle;
import java.awt.image.BufferedImage;
import java.util.List;
import java.util.Map;
import java.util.stream.Stream;

import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

import ovenna.tarnix.mouse.Mice;
import ovenna.tarnix.mouse.MouseDevice;
import ovenna.tarnix.mouse.MultiMouseEvent;

import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.params.provider.Arguments.arguments;

/** The demo's cursor labels stay clear of each other and of every cursor, wherever the mice are. */
class CursorLabelTest {
    private static final int WIDTH = DemoWindow.WIDTH;
    private static final int HEIGHT = DemoWindow.HEIGHT;

    static Stream<Arguments> scenes() {
        return Stream.of(
                arguments("apart", new int[][] {{100, 100}, {400, 300}, {600, 120}}, false),
                arguments("on one spot", new int[][] {{300, 200}, {300, 200}, {300, 200}}, false),
                arguments("in a row, 10 px apart", new int[][] {{300, 200}, {310, 200}, {320, 200}, {330, 200}}, false),
                arguments("in a column, 15 px apart", new int[][] {{300, 200}, {300, 215}, {300, 230}}, false),
                arguments("at the right edge", new int[][] {{700, 200}, {705, 210}, {712, 190}}, false),
                arguments("in the bottom right corner", new int[][] {{710, 450}, {700, 440}, {715, 455}}, false),
                arguments("at the top left", new int[][] {{0, 0}, {8, 4}, {3, 12}}, false),
                arguments("close, with wheel, event and clicks", new int[][] {{300, 200}, {330, 210}, {310, 240}}, true));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("scenes")
    void labelsCoverNoOtherLabelAndNoCursor(String scene, int[][] at, boolean busy) {
        CursorPanel panel = new CursorPanel(WIDTH, HEIGHT);
        panel.setSize(WIDTH, HEIGHT);
        panel.setMouseCount(at.length);
        List<MouseDevice> mice = Mice.attached(at.length);
        for (int m = 0; m < at.length; m++) {
            if (busy) {
                panel.mouseEvent(new MultiMouseEvent(MultiMouseEvent.MOUSE_MOVED, 0, at[m][0], at[m][1], 3 + m, 0, m,
                        mice.get(m)));
                panel.mouseEvent(new MultiMouseEvent(MultiMouseEvent.MOUSE_CLICKED, MultiMouseEvent.PRIMARY_BUTTON,
                        at[m][0], at[m][1], 3 + m, 2, m, mice.get(m)));
            } else {
                panel.add(mice.get(m), at[m][0], at[m][1]);
            }
        }
        BufferedImage image = new BufferedImage(WIDTH, HEIGHT, BufferedImage.TYPE_INT_RGB);
        Graphics2D g = image.createGraphics();
        FontMetrics fm = g.getFontMetrics(panel.labelFont());
        Map<Integer, Rectangle> boxes = panel.labelBoxes(fm);
        g.dispose();

        Rectangle window = new Rectangle(0, 0, WIDTH, HEIGHT);
        for (Map.Entry<Integer, Rectangle> a : boxes.entrySet()) {
            Rectangle box = a.getValue();
            assertTrue(window.contains(box), scene + ": label of mouse " + a.getKey() + " leaves the window: " + box);
            for (Map.Entry<Integer, Rectangle> b : boxes.entrySet()) {
                if (a.getKey() < b.getKey()) {
                    assertFalse(box.intersects(b.getValue()),
                            scene + ": labels of mice " + a.getKey() + " and " + b.getKey() + " overlap");
                }
            }
            for (int m = 0; m < at.length; m++) {
                assertFalse(box.intersects(panel.cursorBounds(m)),
                        scene + ": label of mouse " + a.getKey() + " covers the cursor of mouse " + m);
            }
        }
    }
}
