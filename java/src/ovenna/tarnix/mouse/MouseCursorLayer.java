package ovenna.tarnix.mouse;

import java.awt.BasicStroke;
import java.awt.Color;
import java.awt.Component;
import java.awt.Cursor;
import java.awt.Dimension;
import java.awt.EventQueue;
import java.awt.Font;
import java.awt.FontMetrics;
import java.awt.Graphics;
import java.awt.Graphics2D;
import java.awt.Image;
import java.awt.Point;
import java.awt.Polygon;
import java.awt.Rectangle;
import java.awt.RenderingHints;
import java.awt.Toolkit;
import java.awt.Window;
import java.awt.image.BufferedImage;
import java.util.List;
import java.util.Objects;

import javax.swing.JComponent;
import javax.swing.JRootPane;
import javax.swing.SwingUtilities;
import javax.swing.Timer;

/**
 * One cursor per mouse, drawn over a Swing component at each mouse's virtual position, with a
 * colour and a label per mouse: the mouse's name, or what the program sets. An arrow unless the
 * program gives an image. Cursors come and go with their mice; the system cursor is hidden over
 * the window while the source has mice, and shown again when the layer is closed (or the source
 * has none).
 *
 * <pre>{@code
 * TarnixMultiMouseEventSource mice = TarnixMultiMouseEventSource.open(frame);
 * MouseCursorLayer cursors = MouseCursorLayer.install(panel, mice);
 * ...
 * cursors.close();
 * mice.close();
 * }</pre>
 *
 * <p><b>A glass pane.</b> The layer is the glass pane of the component's root pane, for three
 * reasons: it lies above every lightweight component of the window, whatever the content's own
 * layout and painting; it needs no change to the component tree (an overlay such as a
 * {@code JLayer} must wrap the content, which the program laid out); and as it listens to no
 * mouse events, the window's own mouse handling is unchanged beneath it. It cannot draw over a
 * heavyweight component (an AWT {@code Canvas}, which games use); there, paint the same cursors
 * in the canvas's own drawing with {@link #paintCursors(Graphics2D, MouseCursors, Font)}. The
 * glass pane the window had is put back at {@link #close()}. Its frames stop while the window is
 * disposed, so a window that is disposed without {@code close()} leaves nothing running, and go on
 * when it is shown again.
 *
 * <p><b>Repainting.</b> The layer never repaints per event. A frame timer (60 per second) reads
 * each mouse's state ({@link TarnixMultiMouseEventSource#getState}), which the pump keeps without
 * waiting, and repaints only the regions where a cursor or label was and now is, for each that
 * changed; many reports in one frame cost one repaint. The drawing is in the component's own
 * units, which Java 2D scales on a HiDPI screen, so the arrow and labels are as sharp and as large
 * as the system's cursor and text there.
 *
 * <p><b>Other toolkits.</b> What is drawn where lives in {@link MouseCursors}, which knows no
 * toolkit. A JavaFX version needs: a {@code Canvas} over the scene with the mice's positions,
 * an {@code AnimationTimer} that calls {@link MouseCursors#frame} with the mice and their states
 * and a text measure over a JavaFX {@code Font}, the arrow ({@link MouseCursors#ARROW}) and labels
 * drawn with the canvas's {@code GraphicsContext} after clearing the regions it answers, pictures
 * given as JavaFX images, and {@code Cursor.NONE} on the scene while the mice are bound.
 *
 * <p>Made, used and closed on the event dispatch thread.
 */
public final class MouseCursorLayer extends JComponent implements AutoCloseable {
    private static final long serialVersionUID = 1L;

    private static final int FRAME_MS = 16;
    private static final Color INK = new Color(0x2B, 0x2B, 0x2B);
    private static final Color FAINT_INK = new Color(0x77, 0x77, 0x77);

    private final transient TarnixMultiMouseEventSource source;
    private final transient JComponent area;
    private final transient JRootPane root;
    private final transient Component previousGlass;
    private final transient boolean previousGlassVisible;
    private final transient MouseCursors cursors = new MouseCursors();
    private final transient java.util.Queue<Runnable> placements = new java.util.concurrent.ConcurrentLinkedQueue<>();
    private final transient Timer timer;
    private final transient Cursor blank;
    private transient Cursor windowCursor;
    private transient Cursor areaCursor;
    private transient boolean hiding;
    private transient boolean closed;
    private transient Font labelFont;
    private transient long regionsPainted;
    private transient long framesWithChange;

    private MouseCursorLayer(JComponent area, TarnixMultiMouseEventSource source) {
        this.source = source;
        this.area = area;
        this.root = SwingUtilities.getRootPane(area);
        if (root == null) throw new IllegalArgumentException("the component is in no root pane (a JFrame, JDialog or JWindow)");
        previousGlass = root.getGlassPane();
        previousGlassVisible = previousGlass.isVisible();
        setOpaque(false);
        labelFont = area.getFont() == null ? new Font(Font.DIALOG, Font.BOLD, 13) : area.getFont().deriveFont(Font.BOLD, 13f);
        blank = blankCursor();
        root.setGlassPane(this);
        setVisible(true);
        timer = new Timer(FRAME_MS, e -> frame());
        timer.setCoalesce(true);
        timer.start();
    }

    /**
     * Puts the layer over a component: the cursors are drawn at the mice's positions taken as the
     * component's coordinates, their labels kept inside it.
     *
     * @param area the component whose coordinates the mice's positions are, in a Swing window
     * @param source the open source of the mice
     * @return the layer, installed as the window's glass pane
     * @throws NullPointerException if an argument is null
     * @throws IllegalArgumentException if {@code area} is in no root pane
     * @throws IllegalStateException if not called on the event dispatch thread
     */
    public static MouseCursorLayer install(JComponent area, TarnixMultiMouseEventSource source) {
        Objects.requireNonNull(area, "area");
        Objects.requireNonNull(source, "source");
        if (!EventQueue.isDispatchThread()) throw new IllegalStateException("install the layer on the event dispatch thread");
        return new MouseCursorLayer(area, source);
    }

    /**
     * Sets a mouse's label.
     *
     * @param mouse the mouse
     * @param label its lines, split at '\n'; null for the mouse's name, "" for none
     */
    public void setLabel(MouseDevice mouse, String label) {
        cursors.setLabel(mouse, label);
    }

    /**
     * Sets a mouse's colour.
     *
     * @param mouse the mouse
     * @param color the colour; null for the layer's palette (by index)
     */
    public void setColor(MouseDevice mouse, Color color) {
        cursors.setColor(mouse, color == null ? null : color.getRGB());
    }

    /**
     * A picture for a mouse's cursor instead of the arrow, its hot spot (the point at the mouse's
     * position) at (hotX, hotY) of the image; null for the arrow. The image is drawn at its size
     * in the component's units (a multi-resolution image gives the screen's variant).
     *
     * @param mouse the mouse
     * @param image the picture; null for the arrow
     * @param hotX the hot spot's x in the image
     * @param hotY the hot spot's y in the image
     */
    public void setImage(MouseDevice mouse, Image image, int hotX, int hotY) {
        if (image == null) {
            cursors.setPicture(mouse, null);
            return;
        }
        int w = Math.max(1, image.getWidth(null));
        int h = Math.max(1, image.getHeight(null));
        cursors.setPicture(mouse, new MouseCursors.Picture(image, w, h, hotX, hotY));
    }

    /**
     * Sets the labels' font; its plain form, a point smaller, is used for every line but the first.
     *
     * @param font the font of the first line
     */
    public void setLabelFont(Font font) {
        labelFont = Objects.requireNonNull(font, "font");
    }

    /**
     * Keeps labels at least this far below the component's top.
     *
     * @param inset the margin
     */
    public void setLabelTopInset(int inset) {
        cursors.setTopInset(inset);
    }

    /**
     * Shows a mouse at a position the program set ({@link TarnixMultiMouseEventSource#setMouseLocation}),
     * which its state tells only from its next event. Any thread: call it right after setting the
     * location on the same thread (in a pump-thread listener, where a program keeps its mice in
     * place across hot-plug), so that no event of the mouse comes between.
     *
     * @param mouse the mouse's index
     * @param x the position's x
     * @param y the position's y
     */
    public void showAt(int mouse, int x, int y) {
        MultiMouseState now = source.getState(mouse);
        placements.add(() -> cursors.showAt(mouse, x, y, now));
    }

    /** @return the cursors as the last frame placed them, toolkit-free */
    public MouseCursors getCursors() {
        return cursors;
    }

    /** @return how many regions the layer repainted since it was installed, for measuring */
    public long getRegionsPainted() {
        return regionsPainted;
    }

    /** @return how many frames found something to repaint since the layer was installed, for measuring */
    public long getFramesRepainted() {
        return framesWithChange;
    }

    /** Runs one frame now, as the timer does: reads the mice and repaints what changed. */
    public void frame() {
        if (closed) return;
        boolean bound = source.getMouseCount() > 0;
        hideSystemCursor(bound);
        for (Runnable r; (r = placements.poll()) != null;) r.run();
        List<MouseDevice> mice = bound ? source.getMice() : List.of();
        List<MouseCursors.Region> dirty =
                cursors.frame(mice, source::getState, measure(getFontMetrics(labelFont)), area.getWidth(), area.getHeight());
        if (dirty.isEmpty() || !isShowing()) return;
        framesWithChange++;
        Point origin = SwingUtilities.convertPoint(area, 0, 0, this);
        for (MouseCursors.Region r : dirty) {
            regionsPainted++;
            // Each region on its own: a union of regions far apart would repaint all between.
            paintImmediately(r.x + origin.x, r.y + origin.y, r.width, r.height);
        }
    }

    /**
     * @param fm the labels' font's metrics
     * @return the measure of labels in that font, as the layer places and paints them
     */
    public static MouseCursors.TextMeasure measure(FontMetrics fm) {
        int lineHeight = lineHeight(fm);
        return new MouseCursors.TextMeasure() {
            @Override
            public int width(String line) {
                return fm.stringWidth(line);
            }

            @Override
            public int lineHeight() {
                return lineHeight;
            }
        };
    }

    private static int lineHeight(FontMetrics fm) {
        return fm.getHeight() + 1;
    }

    @Override
    public Dimension getPreferredSize() {
        return root.getSize();
    }

    @Override
    protected void paintComponent(Graphics graphics) {
        Graphics2D g = (Graphics2D) graphics.create();
        try {
            Point origin = SwingUtilities.convertPoint(area, 0, 0, this);
            g.translate(origin.x, origin.y);
            g.clipRect(0, 0, area.getWidth(), area.getHeight());
            paintCursors(g, cursors, labelFont);
        } finally {
            g.dispose();
        }
    }

    /**
     * Paints the cursors of a frame: each mouse's picture or arrow, its ring while a button is
     * held, and its label. For a surface of the program's own (a heavyweight canvas, an
     * offscreen image), with {@code g} in the mice's coordinates.
     *
     * @param g where to paint
     * @param cursors the cursors, after {@link MouseCursors#frame}
     * @param font the labels' font
     */
    public static void paintCursors(Graphics2D g, MouseCursors cursors, Font font) {
        Rectangle clip = g.getClipBounds();
        Font plain = font.deriveFont(Font.PLAIN, Math.max(1f, font.getSize2D() - 1));
        FontMetrics fm = g.getFontMetrics(font);
        int lineHeight = lineHeight(fm);
        for (MouseCursors.Cursor c : cursors.cursors()) {
            MouseCursors.Region b = cursors.shapeBounds(c);
            if (clip != null && !clip.intersects(b.x, b.y, b.width, b.height)) continue;
            paintShape(g, cursors, c);
        }
        g.setRenderingHint(RenderingHints.KEY_TEXT_ANTIALIASING, RenderingHints.VALUE_TEXT_ANTIALIAS_ON);
        for (MouseCursors.Cursor c : cursors.cursors()) {
            MouseCursors.Region box = c.getLabelRegion();
            if (box.isEmpty() || clip != null && !clip.intersects(box.x, box.y, box.width, box.height)) continue;
            int baseline = box.y + fm.getAscent();
            List<String> lines = c.getLines();
            for (int i = 0; i < lines.size(); i++) {
                g.setFont(i == 0 ? font : plain);
                g.setColor(i == 0 ? INK : FAINT_INK);
                g.drawString(lines.get(i), box.x + 2, baseline + i * lineHeight);
            }
        }
    }

    private static void paintShape(Graphics2D g, MouseCursors cursors, MouseCursors.Cursor c) {
        Color color = new Color(cursors.colorOf(c), true);
        MouseCursors.Picture picture = cursors.pictureOf(c);
        if (picture != null) {
            g.drawImage((Image) picture.image, c.getX() - picture.hotX, c.getY() - picture.hotY, null);
        } else {
            // Without antialiasing: a solid colour, sharp at any position.
            Polygon arrow = new Polygon();
            for (int[] p : MouseCursors.ARROW) arrow.addPoint(c.getX() + p[0], c.getY() + p[1]);
            g.setColor(color);
            g.fillPolygon(arrow);
            g.setColor(INK);
            g.drawPolygon(arrow);
        }
        if (c.getButtonsDown() != 0) {
            Graphics2D r = (Graphics2D) g.create();
            r.setRenderingHint(RenderingHints.KEY_ANTIALIASING, RenderingHints.VALUE_ANTIALIAS_ON);
            r.setColor(color);
            r.setStroke(new BasicStroke(2.5f));
            int d = 2 * MouseCursors.RING_RADIUS;
            r.drawOval(c.getX() - MouseCursors.RING_RADIUS, c.getY() - MouseCursors.RING_RADIUS, d, d);
            r.dispose();
        }
    }

    // Over the window and the component, which a child without a cursor of its own inherits;
    // what they had before is put back.
    private void hideSystemCursor(boolean hide) {
        if (hide == hiding) return;
        hiding = hide;
        Window window = SwingUtilities.getWindowAncestor(area);
        if (hide) {
            windowCursor = window == null || !window.isCursorSet() ? null : window.getCursor();
            areaCursor = area.isCursorSet() ? area.getCursor() : null;
            if (window != null) window.setCursor(blank);
            area.setCursor(blank);
            setCursor(blank);
        } else {
            if (window != null) window.setCursor(windowCursor);
            area.setCursor(areaCursor);
            setCursor(null);
        }
    }

    /** @return whether the system cursor is hidden over the window now */
    public boolean isSystemCursorHidden() {
        return hiding;
    }

    private static Cursor blankCursor() {
        Toolkit toolkit = Toolkit.getDefaultToolkit();
        Dimension size = toolkit.getBestCursorSize(16, 16);
        if (size.width <= 0 || size.height <= 0) return Cursor.getDefaultCursor();
        BufferedImage image = new BufferedImage(size.width, size.height, BufferedImage.TYPE_INT_ARGB);
        return toolkit.createCustomCursor(image, new Point(0, 0), "tarnix: no system cursor");
    }

    // The frame timer runs only while the window is displayable: a timer that outlived a disposed
    // window would keep AWT from ever being idle, and a program that ends by disposing its window
    // would never exit.
    @Override
    public void addNotify() {
        super.addNotify();
        // null while the constructor makes the layer the glass pane, before the timer exists
        if (timer != null && !closed) timer.start();
    }

    @Override
    public void removeNotify() {
        timer.stop();
        super.removeNotify();
    }

    /**
     * Takes the layer off: the cursors go, the system cursor shows again and the window's glass
     * pane is the one it had. Calling it again does nothing.
     */
    @Override
    public void close() {
        if (closed) return;
        closed = true;
        timer.stop();
        hideSystemCursor(false);
        if (root.getGlassPane() == this) {
            root.setGlassPane(previousGlass);
            previousGlass.setVisible(previousGlassVisible);
        }
        root.repaint();
    }
}
