package ovenna.tarnix.mouse.demo;

import java.awt.BasicStroke;
import java.awt.Color;
import java.awt.Dimension;
import java.awt.Font;
import java.awt.FontMetrics;
import java.awt.Graphics;
import java.awt.Graphics2D;
import java.awt.Point;
import java.awt.Polygon;
import java.awt.Rectangle;
import java.awt.RenderingHints;
import java.awt.geom.Path2D;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.Deque;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;

import javax.swing.JPanel;

import ovenna.tarnix.mouse.MultiMouseEvent;

/** Draws one cursor per mouse at its virtual position, with its last event and a log of changes. */
final class CursorPanel extends JPanel {
    private static final long serialVersionUID = 1L;

    /** Saturated and far apart, so that each mouse is told from the others at a glance. */
    static final Color[] COLORS = {
        new Color(0xD7, 0x26, 0x1E), new Color(0x1F, 0x5F, 0xD6), new Color(0x12, 0x9E, 0x3A),
        new Color(0xF0, 0x8C, 0x00), new Color(0x8E, 0x2D, 0xC5), new Color(0x00, 0xA3, 0xAD),
    };
    private static final Color BACKGROUND = new Color(0xF6, 0xF5, 0xF0);
    private static final Color GRID = new Color(0xE6, 0xE4, 0xDC);
    private static final Color INK = new Color(0x2B, 0x2B, 0x2B);
    private static final Color FAINT_INK = new Color(0x77, 0x77, 0x77);
    private static final int LOG_LINES = 4;
    private static final int TRAIL_POINTS = 400;
    private static final int[][] ARROW = {{0, 0}, {0, 34}, {8, 26}, {14, 40}, {21, 37}, {15, 24}, {25, 24}};
    /** Where a cursor draws, around its hot spot: the arrow and the ring of a held button. */
    private static final Rectangle CURSOR_BOUNDS = new Rectangle(-14, -14, 40, 55);
    private static final int LINE_HEIGHT = 16;
    private static final int LABEL_GAP = 6;

    private static final class Cursor {
        int x;
        int y;
        int z;
        int held;
        String lastEvent = "";
        int clicks;
        final List<Point> trail = new ArrayList<>();
    }

    // Touched on the event dispatch thread only.
    private final Map<Integer, Cursor> cursors = new TreeMap<>();
    private final Deque<String> log = new ArrayDeque<>();
    private int mouseCount;
    private String title = "";
    private List<String> noMouseHint = List.of();

    CursorPanel(int width, int height) {
        setPreferredSize(new Dimension(width, height));
        setBackground(BACKGROUND);
        setOpaque(true);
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
        cursors.keySet().removeIf(m -> m >= count);
        repaint();
    }

    /** Shows a mouse at a position that was set rather than reported; it may come before the count. */
    void place(int mouse, int x, int y) {
        Cursor c = cursors.computeIfAbsent(mouse, m -> new Cursor());
        c.x = x;
        c.y = y;
        repaint();
    }

    void mouseEvent(MultiMouseEvent e) {
        if (e.getMouse() >= mouseCount) return;
        Cursor c = cursors.computeIfAbsent(e.getMouse(), m -> new Cursor());
        c.x = e.getX();
        c.y = e.getY();
        c.z = e.getZ();
        switch (e.getKind()) {
            case MultiMouseEvent.MOUSE_PRESSED:
                c.held |= e.getButtons();
                c.trail.clear();
                c.trail.add(new Point(c.x, c.y));
                break;
            case MultiMouseEvent.MOUSE_RELEASED:
                c.held &= ~e.getButtons();
                break;
            case MultiMouseEvent.MOUSE_CLICKED:
                c.clicks = e.getClickCount();
                break;
            case MultiMouseEvent.MOUSE_DRAGGED:
                if (c.trail.size() < TRAIL_POINTS) c.trail.add(new Point(c.x, c.y));
                break;
            default:
                break;
        }
        c.lastEvent = MultiMouseEvent.kindName(e.getKind());
        repaint();
    }

    void log(String line) {
        log.addLast(line);
        while (log.size() > LOG_LINES) log.removeFirst();
        repaint();
    }

    static Color colorOf(int mouse) {
        return COLORS[mouse % COLORS.length];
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
            for (Map.Entry<Integer, Cursor> e : cursors.entrySet()) paintTrail(g, e.getKey(), e.getValue());
            for (Map.Entry<Integer, Cursor> e : cursors.entrySet()) paintCursor(g, e.getKey(), e.getValue());
            paintLabels(g);
            paintLog(g);
        } finally {
            g.dispose();
        }
    }

    private void paintGrid(Graphics2D g) {
        g.setColor(GRID);
        for (int x = 40; x < getWidth(); x += 40) g.drawLine(x, 0, x, getHeight());
        for (int y = 40; y < getHeight(); y += 40) g.drawLine(0, y, getWidth(), y);
    }

    private static void paintTrail(Graphics2D g, int mouse, Cursor c) {
        if (c.trail.size() < 2) return;
        Graphics2D t = (Graphics2D) g.create();
        t.setRenderingHint(RenderingHints.KEY_ANTIALIASING, RenderingHints.VALUE_ANTIALIAS_ON);
        Color color = colorOf(mouse);
        t.setColor(new Color(color.getRed(), color.getGreen(), color.getBlue(), 110));
        t.setStroke(new BasicStroke(4f, BasicStroke.CAP_ROUND, BasicStroke.JOIN_ROUND));
        Path2D.Float path = new Path2D.Float();
        path.moveTo(c.trail.get(0).x, c.trail.get(0).y);
        for (Point p : c.trail) path.lineTo(p.x, p.y);
        t.draw(path);
        t.dispose();
    }

    private void paintCursor(Graphics2D g, int mouse, Cursor c) {
        Color color = colorOf(mouse);
        // The arrow is drawn without antialiasing: solid colour, sharp at any position.
        Polygon arrow = new Polygon();
        for (int[] p : ARROW) arrow.addPoint(c.x + p[0], c.y + p[1]);
        g.setColor(color);
        g.fillPolygon(arrow);
        g.setColor(INK);
        g.drawPolygon(arrow);
        if (c.held != 0) {
            Graphics2D r = (Graphics2D) g.create();
            r.setRenderingHint(RenderingHints.KEY_ANTIALIASING, RenderingHints.VALUE_ANTIALIAS_ON);
            r.setColor(color);
            r.setStroke(new BasicStroke(2.5f));
            r.drawOval(c.x - 13, c.y - 13, 26, 26);
            r.dispose();
        }
    }

    private static List<String> labelLines(int mouse, Cursor c) {
        List<String> lines = new ArrayList<>();
        lines.add("mouse " + mouse + "  (" + c.x + ", " + c.y + ")");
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

    private void paintLabels(Graphics2D g) {
        Font bold = labelFont();
        Font plain = getFont().deriveFont(Font.PLAIN, 12f);
        FontMetrics fm = g.getFontMetrics(bold);
        Map<Integer, Rectangle> boxes = labelBoxes(fm);
        for (Map.Entry<Integer, Cursor> e : cursors.entrySet()) {
            List<String> lines = labelLines(e.getKey(), e.getValue());
            Rectangle box = boxes.get(e.getKey());
            int baseline = box.y + fm.getAscent();
            for (int i = 0; i < lines.size(); i++) {
                g.setFont(i == 0 ? bold : plain);
                g.setColor(i == 0 ? INK : FAINT_INK);
                g.drawString(lines.get(i), box.x + 2, baseline + i * LINE_HEIGHT);
            }
        }
    }

    Font labelFont() {
        return getFont().deriveFont(Font.BOLD, 13f);
    }

    /**
     * Where each cursor's label goes: beside it, where it covers no other label and no cursor, to
     * the right, to the left, below, above, or further down or up, whichever is free first.
     */
    Map<Integer, Rectangle> labelBoxes(FontMetrics fm) {
        List<Rectangle> taken = new ArrayList<>();
        for (Cursor c : cursors.values()) taken.add(bounds(c));
        Map<Integer, Rectangle> boxes = new TreeMap<>();
        for (Map.Entry<Integer, Cursor> e : cursors.entrySet()) {
            List<String> lines = labelLines(e.getKey(), e.getValue());
            int width = 0;
            for (String line : lines) width = Math.max(width, fm.stringWidth(line));
            Rectangle box = place(e.getValue(), width + 4, lines.size() * LINE_HEIGHT, taken);
            taken.add(box);
            boxes.put(e.getKey(), box);
        }
        return boxes;
    }

    /** Where a cursor draws, for a mouse that is shown. */
    Rectangle cursorBounds(int mouse) {
        return bounds(cursors.get(mouse));
    }

    private static Rectangle bounds(Cursor c) {
        Rectangle b = new Rectangle(CURSOR_BOUNDS);
        b.translate(c.x, c.y);
        return b;
    }

    private Rectangle place(Cursor c, int w, int h, List<Rectangle> taken) {
        Rectangle b = bounds(c);
        int right = b.x + b.width + LABEL_GAP;
        int left = b.x - LABEL_GAP - w;
        int top = c.y;
        List<Rectangle> candidates = new ArrayList<>();
        candidates.add(new Rectangle(right, top, w, h));
        candidates.add(new Rectangle(left, top, w, h));
        candidates.add(new Rectangle(c.x, b.y + b.height + 2, w, h));
        candidates.add(new Rectangle(c.x, b.y - h - 2, w, h));
        for (int step = 1; step <= 12; step++) {
            int dy = step * LINE_HEIGHT;
            for (int x : new int[] {right, left}) {
                candidates.add(new Rectangle(x, top + dy, w, h));
                candidates.add(new Rectangle(x, top - dy, w, h));
            }
        }
        Rectangle best = null;
        long bestOverlap = Long.MAX_VALUE;
        for (Rectangle r : candidates) {
            Rectangle inside = keptInside(r);
            long overlap = 0;
            for (Rectangle t : taken) {
                Rectangle i = inside.intersection(t);
                if (!i.isEmpty()) overlap += (long) i.width * i.height;
            }
            if (overlap == 0 && inside.equals(r)) return r;
            // Pulled inside the window it may cover something; the least covered is kept.
            if (overlap < bestOverlap) {
                bestOverlap = overlap;
                best = inside;
            }
        }
        return best;
    }

    private Rectangle keptInside(Rectangle r) {
        int x = Math.max(2, Math.min(getWidth() - 2 - r.width, r.x));
        int y = Math.max(30, Math.min(getHeight() - 2 - r.height, r.y));
        return new Rectangle(x, y, r.width, r.height);
    }

    private void paintLog(Graphics2D g) {
        g.setFont(getFont().deriveFont(Font.PLAIN, 12f));
        g.setColor(FAINT_INK);
        int y = getHeight() - 10 - (log.size() - 1) * 16;
        for (String line : log) {
            g.drawString(line, 12, y);
            y += 16;
        }
    }
}
