package ovenna.tarnix.mouse.demo;

import java.awt.BorderLayout;
import java.awt.Graphics2D;
import java.awt.event.ComponentAdapter;
import java.awt.event.ComponentEvent;
import java.awt.event.WindowAdapter;
import java.awt.event.WindowEvent;
import java.awt.event.WindowFocusListener;
import java.awt.image.BufferedImage;
import java.io.IOException;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.IdentityHashMap;
import java.util.List;
import java.util.Map;

import javax.imageio.ImageIO;
import javax.swing.JFrame;
import javax.swing.JPanel;
import javax.swing.JRootPane;
import javax.swing.WindowConstants;

import ovenna.tarnix.mouse.Delivery;
import ovenna.tarnix.mouse.MotionConstraint;
import ovenna.tarnix.mouse.MouseCursorLayer;
import ovenna.tarnix.mouse.MouseDevice;
import ovenna.tarnix.mouse.MouseDeviceListener;
import ovenna.tarnix.mouse.TarnixMultiMouseEventSource;

/**
 * The demo's window and its source: the drawing is fed on the event dispatch thread, in the order
 * of the events; a mouse that comes is given its starting place on the pump thread, before it
 * moves.
 */
final class DemoWindow {
    /** The mice's area; the log lies beneath it. */
    static final int WIDTH = 720;
    static final int HEIGHT = 400;

    private final JFrame frame;
    private final CursorPanel panel;
    private final LogPanel log;
    private final MouseCursorLayer layer;
    private final TarnixMultiMouseEventSource source;
    private final Keeper keeper = new Keeper();
    private volatile int areaWidth;
    private volatile int areaHeight;

    /** Shows the window and opens the source for it; on the event dispatch thread. */
    DemoWindow(String subtitle, boolean simulated) {
        panel = new CursorPanel(WIDTH, HEIGHT);
        if (!simulated) panel.setNoMouseHint(noMouseHint());
        log = new LogPanel(WIDTH);
        frame = new JFrame("tarnixmouse demo" + subtitle);
        frame.setDefaultCloseOperation(WindowConstants.DISPOSE_ON_CLOSE);
        JPanel content = new JPanel(new BorderLayout());
        content.add(panel, BorderLayout.CENTER);
        content.add(log, BorderLayout.SOUTH);
        frame.setContentPane(content);
        frame.pack();
        frame.setLocationByPlatform(true);
        frame.setVisible(true);
        areaWidth = panel.getWidth();
        areaHeight = panel.getHeight();

        source = TarnixMultiMouseEventSource.open(panel);
        layer = MouseCursorLayer.install(panel, source);
        panel.setLayer(layer);
        // The box for all mice, which the source keeps for the mice it sets up later and gives
        // every mouse that comes.
        source.setMotionConstraint(MotionConstraint.area(areaWidth, areaHeight));
        source.addMouseDeviceListener(keeper, Delivery.PUMP_THREAD);
        source.addMultiMouseListener(panel::mouseEvent, Delivery.EVENT_DISPATCH_THREAD);
        source.addMouseDeviceListener(new MouseDeviceListener() {
            // Which mouse came or went; the count comes right after it.
            private MouseDevice device;

            // In its place among the events: after those from before the mouse came, before its own.
            @Override
            public void mouseAdded(MouseDevice d) {
                device = d;
                int[] at = keeper.startOf(d);
                if (at != null) panel.add(d, at[0], at[1]);
            }

            @Override
            public void mouseAdded(int count) {
                changed("mouse added: " + which() + ", " + count + (count == 1 ? " mouse" : " mice"), count);
            }

            @Override
            public void mouseRemoved(MouseDevice d) {
                device = d;
                panel.remove(d);
            }

            @Override
            public void mouseRemoved(int count) {
                changed("mouse removed: " + which() + ", " + count + (count == 1 ? " mouse" : " mice"), count);
            }

            private String which() {
                MouseDevice d = device;
                device = null;
                return d == null ? "a mouse" : "\"" + d.getName() + "\" (seat " + d.getSeat() + ")";
            }
        }, Delivery.EVENT_DISPATCH_THREAD);

        // The mice set up before the listeners were added, which they never heard of.
        for (MouseDevice d : source.getMice()) {
            int[] at = keeper.start(d);
            if (at != null) panel.add(d, at[0], at[1]);
        }
        int count = source.getMouseCount();
        panel.setMouseCount(count);
        updateTitle(count);

        panel.addComponentListener(new ComponentAdapter() {
            @Override
            public void componentResized(ComponentEvent e) {
                areaWidth = Math.max(1, panel.getWidth());
                areaHeight = Math.max(1, panel.getHeight());
                source.setMotionConstraint(MotionConstraint.area(areaWidth, areaHeight));
            }
        });
        frame.addWindowListener(new WindowAdapter() {
            @Override
            public void windowClosed(WindowEvent e) {
                layer.close();
                source.close();
                System.exit(0);
            }
        });
    }

    // On the event dispatch thread: an X server without a window manager can leave a window's
    // first request for the focus unanswered while it is being mapped.
    void askForFocus() {
        if (frame.isFocused()) return;
        frame.toFront();
        frame.requestFocus();
    }

    // On the event dispatch thread.
    boolean isFocused() {
        return frame.isFocused();
    }

    // On the event dispatch thread; after the source's own, so a listener added here hears of a
    // gain once the source has dealt with it.
    void addFocusListener(WindowFocusListener l) {
        frame.addWindowFocusListener(l);
    }

    void removeFocusListener(WindowFocusListener l) {
        frame.removeWindowFocusListener(l);
    }

    // The input system's first mouse is the system's own, all mice combined: with no other, the
    // window says where the mice went and how to see some.
    private static List<String> noMouseHint() {
        String jar = MultiMouseDemo.jarName();
        List<String> lines = new ArrayList<>();
        lines.add("The input system reports only the system's own mouse, all mice together, which");
        lines.add("the library keeps in reserve.");
        if (System.getProperty("os.name", "").startsWith("Windows")) {
            lines.add("Choose the input system that reports each mouse by itself, Raw Input:");
            lines.add("    java -D" + MultiMouseDemo.INPUT_PROPERTY + "=rawinput -jar " + jar);
            lines.add("(" + MultiMouseDemo.INPUT_PROPERTY + "=directinput reports the system's mouse only.)");
        } else {
            lines.add("Attach a mouse, or see simulated ones:");
            lines.add("    java -jar " + jar + " --simulate 3");
        }
        return lines;
    }

    private void changed(String line, int count) {
        System.out.println("demo: " + line);
        log.log(line);
        panel.setMouseCount(count);
        updateTitle(count);
    }

    private void updateTitle(int count) {
        panel.setTitle(count == 0 ? "No mouse to tell apart"
                : count == 1 ? "1 mouse, with a cursor of its own" : count + " mice, each with a cursor of its own");
    }

    TarnixMultiMouseEventSource source() {
        return source;
    }

    MouseCursorLayer layer() {
        return layer;
    }

    int areaWidth() {
        return areaWidth;
    }

    int areaHeight() {
        return areaHeight;
    }

    /** Where a mouse starts: the mice side by side across the middle. */
    static int[] home(int mouse, int count, int width, int height) {
        int x = (int) ((long) width * (mouse + 1) / (count + 1)) - 40;
        int y = height / 2 + (mouse % 2 == 0 ? -height / 10 : height / 10) - 20;
        return new int[] {Math.max(0, Math.min(width - 1, x)), Math.max(0, Math.min(height - 1, y))};
    }

    /** Writes the window's content, the cursors over it, as a PNG; on the event dispatch thread. */
    void screenshot(Path file) throws IOException {
        layer.frame();
        JRootPane root = frame.getRootPane();
        BufferedImage image = new BufferedImage(root.getWidth(), root.getHeight(), BufferedImage.TYPE_INT_RGB);
        Graphics2D g = image.createGraphics();
        try {
            root.printAll(g);
        } finally {
            g.dispose();
        }
        if (!ImageIO.write(image, "png", file.toFile())) throw new IOException("no PNG writer");
    }

    void dispose() {
        layer.close();
        source.close();
        frame.dispose();
    }

    /**
     * Starts each mouse that comes at a place of its own, beside the others; the source starts it
     * at (0, 0) and keeps every other mouse where it was, whatever its index does. On the pump
     * thread, before the mouse's first event; the event dispatch thread takes up the same place
     * when it hears of the mouse, in the order of the events, so that nothing it draws from it
     * can come after the mouse's own events.
     */
    private final class Keeper implements MouseDeviceListener {
        private final Map<MouseDevice, int[]> starts = new IdentityHashMap<>();

        @Override
        public void mouseAdded(MouseDevice d) {
            start(d);
        }

        @Override
        public synchronized void mouseRemoved(MouseDevice d) {
            starts.remove(d);
        }

        /** Where the mouse was started, null for one that has gone. */
        synchronized int[] startOf(MouseDevice d) {
            return starts.get(d);
        }

        /** Starts an attached mouse at its home, once; answers where it was started, null if it has gone. */
        synchronized int[] start(MouseDevice d) {
            int[] at = starts.get(d);
            int mouse = d.getIndex();
            if (at != null || mouse < 0) return at;
            // Homes for all the mice there are now: a set-up that tells of them one by one
            // spreads them as evenly as one that finds them at once.
            at = home(mouse, source.getMice().size(), areaWidth, areaHeight);
            starts.put(d, at);
            source.setMouseLocation(mouse, at[0], at[1], 0);
            layer.showAt(mouse, at[0], at[1]);
            return at;
        }
    }
}
