package ovenna.tarnix.mouse.demo;

import java.awt.BasicStroke;
import java.awt.Color;
import java.awt.Dimension;
import java.awt.Font;
import java.awt.FontMetrics;
import java.awt.Graphics;
import java.awt.Graphics2D;
import java.awt.Point;
import java.awt.Rectangle;
import java.awt.RenderingHints;
import java.awt.geom.Path2D;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.IdentityHashMap;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;

import javax.swing.JPanel;

import ovenna.tarnix.mouse.MouseCursorLayer;
import ovenna.tarnix.mouse.MouseCursors;
import ovenna.tarnix.mouse.MouseDevice;
import ovenna.tarnix.mouse.MultiMouseEvent;

/**
 * The demo's picture beneath the cursors, the area the mice move in: a grid, the title and each
 * mouse's drag trail. The cursors and their labels are the library's cursor layer; this panel
 * tells it what each label says (the mouse, its position, its wheel, its last event and click
 * count) and each cursor's colour, which goes with the mouse's seat, so that a mouse keeps its
 * colour while others come and go.
 */
final class CursorPanel extends JPanel {
    private static final long serialVersionUID = 1L;

    static final Color BACKGROUND = new Color(0xF6, 0xF5, 0xF0);
    static final Color GRID = new Color(0xE6, 0xE4, 0xDC);
    private static final Color INK = new Color(0x2B, 0x2B, 0x2B);
    static final Color FAINT_INK = new Color(0x77, 0x77, 0x77);
    private static final int TRAIL_POINTS = 400;
    /** Labels stay below the title. */
    static final int LABEL_TOP = 30;

    private static final class Cursor {
        final MouseDevice device;
        int index;
        int x;
        int y;
        int z;
        String lastEvent = "";
        int clicks;
        final List<Point> trail = new ArrayList<>();

        Cursor(MouseDevice device) {
            this.device = device;
            index = device.getIndex();
        }
    }

    // Touched on the event dispatch thread only. By mouse, not by index: a mouse that stays keeps
    // what it showed when another one goes, under its new index.
    private final Map<MouseDevice, Cursor> cursors = new IdentityHashMap<>();
    private int mouseCount;
    private String title = "";
    private List<String> noMouseHint = List.of();
    private MouseCursorLayer layer;

    CursorPanel(int width, int height) {
        setPreferredSize(new Dimension(width, height));
        setBackground(BACKGROUND);
        setOpaque(true);
    }

    /** The layer that draws the cursors, which this panel gives the labels. */
    void setLayer(MouseCursorLayer layer) {
        this.layer = layer;
        layer.setLabelFont(labelFont());
        layer.setLabelTopInset(LABEL_TOP);
    }

    void setTitle(String title) {
        this.title = title;
        repaint();
    }

    /** What the window says while there is no mouse to tell apart. */
    void setNoMouseHint(List<String> lines) {
        noMouseHint = List.copyOf(lines);
        repaint();
    }

    void setMouseCount(int count) {
        mouseCount = count;
        repaint();
    }

    /**
     * A mouse that came, at the position it was started at, which its events go on from; it may
     * come before the count. A mouse shown already stays as it is.
     */
    void add(MouseDevice device, int x, int y) {
        if (cursors.containsKey(device)) return;
        Cursor c = cursorOf(device);
        c.x = x;
        c.y = y;
        reindex();
    }

    /** A mouse that went: its cursor's label and trail go with it, the others take their new indices. */
    void remove(MouseDevice device) {
        Cursor c = cursors.remove(device);
        if (c == null) return;
        reindex();
        repaint();
    }

    // The indices as the source has them now: they change only when mice come or go.
    private void reindex() {
        for (Cursor c : cursors.values()) {
            int index = c.device.getIndex();
            if (index >= 0 && index != c.index) {
                c.index = index;
                repaint();
            }
            relabel(c);
        }
    }

    void mouseEvent(MultiMouseEvent e) {
        MouseDevice device = e.getDevice();
        if (device == null) return;
        Cursor c = cursorOf(device);
        c.index = e.getMouse();
        c.x = e.getX();
        c.y = e.getY();
        c.z = e.getZ();
        boolean trail = false;
        switch (e.getKind()) {
            case MultiMouseEvent.MOUSE_PRESSED:
                // The last drag's trail goes, also where the new one will not reach.
                if (!c.trail.isEmpty()) repaint(trailBounds(c));
                c.trail.clear();
                c.trail.add(new Point(c.x, c.y));
                trail = true;
                break;
            case MultiMouseEvent.MOUSE_CLICKED:
                c.clicks = e.getClickCount();
                break;
            case MultiMouseEvent.MOUSE_DRAGGED:
                if (c.trail.size() < TRAIL_POINTS) c.trail.add(new Point(c.x, c.y));
                trail = true;
                break;
            default:
                break;
        }
        c.lastEvent = MultiMouseEvent.kindName(e.getKind());
        relabel(c);
        if (trail) repaint(trailBounds(c));
    }

    private Cursor cursorOf(MouseDevice device) {
        Cursor c = cursors.get(device);
        if (c != null) return c;
        c = new Cursor(device);
        cursors.put(device, c);
        if (layer != null) layer.setColor(device, colorOf(c));
        return c;
    }

    private void relabel(Cursor c) {
        if (layer != null) layer.setLabel(c.device, String.join("\n", labelLines(c)));
    }

    private static Color colorOf(Cursor c) {
        int seat = Math.max(0, c.device.getSeat());
        return new Color(MouseCursors.PALETTE[seat % MouseCursors.PALETTE.length], true);
    }

    @Override
    protected void paintComponent(Graphics graphics) {
        super.paintComponent(graphics);
        Graphics2D g = (Graphics2D) graphics.create();
        try {
            paintGrid(g);
            g.setRenderingHint(RenderingHints.KEY_TEXT_ANTIALIASING, RenderingHints.VALUE_TEXT_ANTIALIAS_ON);
            g.setFont(getFont().deriveFont(Font.BOLD, 15f));
            g.setColor(INK);
            g.drawString(title, 12, 22);
            if (mouseCount == 0) {
                g.setFont(getFont().deriveFont(Font.PLAIN, 13f));
                g.setColor(FAINT_INK);
                int y = 46;
                for (String line : noMouseHint) {
                    g.drawString(line, 12, y);
                    y += 18;
                }
            }
            for (Cursor c : byIndex()) paintTrail(g, c);
        } finally {
            g.dispose();
        }
    }

    private void paintGrid(Graphics2D g) {
        g.setColor(GRID);
        for (int x = 40; x < getWidth(); x += 40) g.drawLine(x, 0, x, getHeight());
        for (int y = 40; y < getHeight(); y += 40) g.drawLine(0, y, getWidth(), y);
    }

    private static Rectangle trailBounds(Cursor c) {
        Rectangle r = new Rectangle(c.trail.get(0));
        for (Point p : c.trail) r.add(p);
        r.grow(4, 4);
        return r;
    }

    private static void paintTrail(Graphics2D g, Cursor c) {
        if (c.trail.size() < 2) return;
        Graphics2D t = (Graphics2D) g.create();
        t.setRenderingHint(RenderingHints.KEY_ANTIALIASING, RenderingHints.VALUE_ANTIALIAS_ON);
        Color color = colorOf(c);
        t.setColor(new Color(color.getRed(), color.getGreen(), color.getBlue(), 110));
        t.setStroke(new BasicStroke(4f, BasicStroke.CAP_ROUND, BasicStroke.JOIN_ROUND));
        Path2D.Float path = new Path2D.Float();
        path.moveTo(c.trail.get(0).x, c.trail.get(0).y);
        for (Point p : c.trail) path.lineTo(p.x, p.y);
        t.draw(path);
        t.dispose();
    }

    private static List<String> labelLines(Cursor c) {
        List<String> lines = new ArrayList<>();
        lines.add("mouse " + c.index + "  (" + c.x + ", " + c.y + ")");
        if (c.z != 0) lines.add(wheelLabel(c.z));
        if (!c.lastEvent.isEmpty()) lines.add(c.lastEvent);
        if (c.clicks > 0) lines.add("click count " + c.clicks);
        return lines;
    }

    // z sums the wheel in 120ths of a notch, positive away from the user.
    static String wheelLabel(int z) {
        String notches = z % 120 == 0 ? Integer.toString(z / 120) : String.format(java.util.Locale.ROOT, "%.2f", z / 120.0);
        return "wheel " + notches + (Math.abs(z) == 120 ? " notch" : " notches");
    }

    Font labelFont() {
        return getFont().deriveFont(Font.BOLD, 13f);
    }

    // In the order of the indices, as the cursor layer places the labels.
    private List<Cursor> byIndex() {
        List<Cursor> out = new ArrayList<>(cursors.values());
        out.sort(Comparator.comparingInt(c -> c.index));
        return out;
    }

    /** Where each cursor's label goes, by index, as the cursor layer places it for these lines. */
    Map<Integer, Rectangle> labelBoxes(FontMetrics fm) {
        List<Cursor> shown = byIndex();
        List<MouseCursors.Region> shapes = new ArrayList<>();
        int[][] at = new int[shown.size()][];
        List<List<String>> lines = new ArrayList<>();
        for (int i = 0; i < shown.size(); i++) {
            Cursor c = shown.get(i);
            shapes.add(MouseCursors.ARROW_BOUNDS.translate(c.x, c.y));
            at[i] = new int[] {c.x, c.y};
            lines.add(labelLines(c));
        }
        List<MouseCursors.Region> boxes = MouseCursors.placeLabels(shapes, at, lines, MouseCursorLayer.measure(fm),
                getWidth(), getHeight(), LABEL_TOP);
        Map<Integer, Rectangle> out = new TreeMap<>();
        for (int i = 0; i < shown.size(); i++) {
            MouseCursors.Region r = boxes.get(i);
            out.put(shown.get(i).index, new Rectangle(r.x, r.y, r.width, r.height));
        }
        return out;
    }

    /** Where a cursor draws, for a mouse of that index that is shown. */
    Rectangle cursorBounds(int mouse) {
        for (Cursor c : cursors.values()) {
            if (c.index != mouse) continue;
            MouseCursors.Region r = MouseCursors.ARROW_BOUNDS.translate(c.x, c.y);
            return new Rectangle(r.x, r.y, r.width, r.height);
        }
        throw new IllegalArgumentException("no mouse " + mouse + " is shown");
    }
}
