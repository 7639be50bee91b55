package ovenna.tarnix.mouse.demo;

import java.awt.Dimension;
import java.awt.Font;
import java.awt.Graphics;
import java.awt.Graphics2D;
import java.awt.RenderingHints;
import java.util.ArrayDeque;
import java.util.Deque;

import javax.swing.JComponent;

/**
 * The last changes of the attached mice, in a strip beneath the mice's area: outside it, no
 * cursor reaches the strip and no label is drawn over its lines.
 */
final class LogPanel extends JComponent {
    private static final long serialVersionUID = 1L;

    private static final int LINES = 4;
    private static final int LINE_HEIGHT = 16;
    private static final int MARGIN = 6;

    // Touched on the event dispatch thread only.
    private final Deque<String> lines = new ArrayDeque<>();

    LogPanel(int width) {
        setPreferredSize(new Dimension(width, LINES * LINE_HEIGHT + 2 * MARGIN));
        setOpaque(true);
    }

    void log(String line) {
        lines.addLast(line);
        while (lines.size() > LINES) lines.removeFirst();
        repaint();
    }

    @Override
    protected void paintComponent(Graphics graphics) {
        Graphics2D g = (Graphics2D) graphics.create();
        try {
            g.setColor(CursorPanel.BACKGROUND);
            g.fillRect(0, 0, getWidth(), getHeight());
            g.setColor(CursorPanel.GRID);
            g.drawLine(0, 0, getWidth(), 0);
            g.setRenderingHint(RenderingHints.KEY_TEXT_ANTIALIASING, RenderingHints.VALUE_TEXT_ANTIALIAS_ON);
            g.setFont(getFont().deriveFont(Font.PLAIN, 12f));
            g.setColor(CursorPanel.FAINT_INK);
            int y = MARGIN + g.getFontMetrics().getAscent();
            for (String line : lines) {
                g.drawString(line, 12, y);
                y += LINE_HEIGHT;
            }
        } finally {
            g.dispose();
        }
    }
}
