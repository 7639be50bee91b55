package ovenna.tarnix.mouse;

import java.util.ArrayList;
import java.util.Collections;
import java.util.IdentityHashMap;
import java.util.List;
import java.util.Map;
import java.util.Objects;
import java.util.function.IntFunction;

/**
 * The cursors of the mice, without a toolkit: where each mouse's cursor and label are, what they
 * show, and which regions of the surface changed since the last frame. {@link MouseCursorLayer}
 * paints it with AWT; another toolkit's surface (a JavaFX canvas) paints the same cursors from
 * {@link #cursors()} and repaints the regions that {@link #frame} answers.
 *
 * <p>Geometry is in the surface's units (the mice's virtual positions are taken as such), with
 * the hot spot of a cursor at its mouse's position. Colours are ARGB integers. One thread uses
 * it (the toolkit's): it is not thread-safe.
 */
public final class MouseCursors {
    /** A rectangle of the surface. */
    public static final class Region {
        /** The left edge. */
        public final int x;
        /** The top edge. */
        public final int y;
        /** The width, 0 or more. */
        public final int width;
        /** The height, 0 or more. */
        public final int height;

        /**
         * A rectangle; a negative size is taken as 0.
         *
         * @param x the left edge
         * @param y the top edge
         * @param width the width
         * @param height the height
         */
        public Region(int x, int y, int width, int height) {
            this.x = x;
            this.y = y;
            this.width = Math.max(0, width);
            this.height = Math.max(0, height);
        }

        /** @return whether it covers no area */
        public boolean isEmpty() {
            return width == 0 || height == 0;
        }

        /**
         * @param o another region
         * @return whether the two share some area
         */
        public boolean intersects(Region o) {
            return !isEmpty() && !o.isEmpty() && x < o.x + o.width && o.x < x + width && y < o.y + o.height
                    && o.y < y + height;
        }

        /**
         * @param o another region
         * @return the area both cover, 0 if none
         */
        public long overlap(Region o) {
            long w = Math.min(x + width, o.x + o.width) - (long) Math.max(x, o.x);
            long h = Math.min(y + height, o.y + o.height) - (long) Math.max(y, o.y);
            return w > 0 && h > 0 ? w * h : 0;
        }

        /**
         * @param o another region
         * @return whether it lies wholly inside this one
         */
        public boolean contains(Region o) {
            return o.x >= x && o.y >= y && o.x + o.width <= x + width && o.y + o.height <= y + height;
        }

        /**
         * @param o another region
         * @return the smallest region that holds both
         */
        public Region union(Region o) {
            if (isEmpty()) return o;
            if (o.isEmpty()) return this;
            int x0 = Math.min(x, o.x);
            int y0 = Math.min(y, o.y);
            return new Region(x0, y0, Math.max(x + width, o.x + o.width) - x0, Math.max(y + height, o.y + o.height) - y0);
        }

        /**
         * @param dx the horizontal offset
         * @param dy the vertical offset
         * @return the region moved by the offsets
         */
        public Region translate(int dx, int dy) {
            return new Region(x + dx, y + dy, width, height);
        }

        @Override
        public boolean equals(Object o) {
            if (!(o instanceof Region)) return false;
            Region r = (Region) o;
            return x == r.x && y == r.y && width == r.width && height == r.height;
        }

        @Override
        public int hashCode() {
            return Objects.hash(x, y, width, height);
        }

        @Override
        public String toString() {
            return "(" + x + ", " + y + ", " + width + " x " + height + ")";
        }
    }

    /** How the toolkit measures label text, in the surface's units. */
    public interface TextMeasure {
        /**
         * @param line one line of a label
         * @return its width in the label's font
         */
        int width(String line);

        /** @return the distance from one line's baseline to the next */
        int lineHeight();
    }

    /** A picture that the program gives for a mouse's cursor: the toolkit's image, its size and hot spot. */
    public static final class Picture {
        /** The toolkit's image. */
        public final Object image;
        /** Its width. */
        public final int width;
        /** Its height. */
        public final int height;
        /** The hot spot's x in the image: the point at the mouse's position. */
        public final int hotX;
        /** The hot spot's y in the image. */
        public final int hotY;

        /**
         * A picture.
         *
         * @param image the toolkit's image
         * @param width its width
         * @param height its height
         * @param hotX the hot spot's x in it
         * @param hotY the hot spot's y in it
         */
        public Picture(Object image, int width, int height, int hotX, int hotY) {
            this.image = Objects.requireNonNull(image, "image");
            this.width = width;
            this.height = height;
            this.hotX = hotX;
            this.hotY = hotY;
        }
    }

    /** One mouse's cursor as the last frame left it. */
    public static final class Cursor {
        private final MouseDevice device;
        private int index;
        private int x;
        private int y;
        private int buttonsDown;
        private boolean placedOver;
        private MultiMouseState placed;
        private List<String> lines = List.of();
        private Region label = new Region(0, 0, 0, 0);
        private Region drawn = new Region(0, 0, 0, 0);
        private int drawnButtons;

        Cursor(MouseDevice device) {
            this.device = device;
        }

        /** @return the mouse */
        public MouseDevice getDevice() {
            return device;
        }

        /** @return the mouse's index in the last frame */
        public int getIndex() {
            return index;
        }

        /** @return the position's x */
        public int getX() {
            return x;
        }

        /** @return the position's y */
        public int getY() {
            return y;
        }

        /** @return the buttons down, as {@link MultiMouseState#getButtonsDown()} */
        public int getButtonsDown() {
            return buttonsDown;
        }

        /** @return the label's lines; empty for none */
        public List<String> getLines() {
            return lines;
        }

        /** @return where the label goes: beside the cursor, clear of other labels and cursors where there is room */
        public Region getLabelRegion() {
            return label;
        }
    }

    /** The arrow's outline around its hot spot (0, 0): x, y pairs. */
    public static final int[][] ARROW = {{0, 0}, {0, 34}, {8, 26}, {14, 40}, {21, 37}, {15, 24}, {25, 24}};
    /** Radius of the ring that marks a held button, around the hot spot. */
    public static final int RING_RADIUS = 13;
    /** Where an arrow cursor draws around its hot spot: the arrow, its outline and the ring. */
    public static final Region ARROW_BOUNDS = new Region(-14, -14, 40, 55);
    /** Saturated and far apart, so that each mouse is told from the others at a glance. */
    public static final int[] PALETTE = {0xFFD7261E, 0xFF1F5FD6, 0xFF129E3A, 0xFFF08C00, 0xFF8E2DC5, 0xFF00A3AD};

    private static final int LABEL_GAP = 6;
    private static final int LABEL_PAD = 4;
    // A label's glyphs and antialiasing may reach a little past the measured box.
    private static final int LABEL_BLEED = 2;

    private final Map<MouseDevice, String> labels = new IdentityHashMap<>();
    private final Map<MouseDevice, Integer> colours = new IdentityHashMap<>();
    private final Map<MouseDevice, Picture> pictures = new IdentityHashMap<>();
    private final Map<MouseDevice, Cursor> byDevice = new IdentityHashMap<>();
    private List<Cursor> cursors = List.of();
    private final Map<Integer, Placement> shownAt = new java.util.HashMap<>();
    private int topInset = 2;
    private boolean settingsChanged;

    /**
     * Sets the label of a mouse.
     *
     * @param mouse the mouse
     * @param label its lines, split at '\n'; null for the mouse's name, "" for none
     */
    public void setLabel(MouseDevice mouse, String label) {
        Objects.requireNonNull(mouse, "mouse");
        if (label == null) labels.remove(mouse);
        else labels.put(mouse, label);
        settingsChanged = true;
    }

    /**
     * Sets the colour of a mouse's cursor.
     *
     * @param mouse the mouse
     * @param argb the colour, ARGB; null for the palette's
     */
    public void setColor(MouseDevice mouse, Integer argb) {
        Objects.requireNonNull(mouse, "mouse");
        if (argb == null) colours.remove(mouse);
        else colours.put(mouse, argb);
        settingsChanged = true;
    }

    /**
     * Sets a picture for a mouse's cursor instead of the arrow.
     *
     * @param mouse the mouse
     * @param picture the picture; null for the arrow
     */
    public void setPicture(MouseDevice mouse, Picture picture) {
        Objects.requireNonNull(mouse, "mouse");
        if (picture == null) pictures.remove(mouse);
        else pictures.put(mouse, picture);
        settingsChanged = true;
    }

    /**
     * @param c a cursor of the last frame
     * @return its colour, ARGB: the program's, else the palette's by index
     */
    public int colorOf(Cursor c) {
        Integer own = colours.get(c.device);
        return own != null ? own : PALETTE[Math.floorMod(c.index, PALETTE.length)];
    }

    /**
     * @param c a cursor of the last frame
     * @return the program's picture for it, null for the arrow
     */
    public Picture pictureOf(Cursor c) {
        return pictures.get(c.device);
    }

    /**
     * Keeps labels this far below the surface's top (room for a title, say).
     *
     * @param inset the margin, 2 unless set
     */
    public void setTopInset(int inset) {
        topInset = Math.max(0, inset);
        settingsChanged = true;
    }

    /**
     * Shows a mouse at a position that was set rather than reported (after
     * {@link TarnixMultiMouseEventSource#setMouseLocation}), until its state says more than
     * {@code current}, the state it had when the location was set.
     *
     * @param mouse the mouse's index
     * @param x the position's x
     * @param y the position's y
     * @param current the mouse's state when the location was set; null if it had none
     */
    public void showAt(int mouse, int x, int y, MultiMouseState current) {
        shownAt.put(mouse, new Placement(x, y, current));
    }

    private static final class Placement {
        final int x;
        final int y;
        final MultiMouseState before;

        Placement(int x, int y, MultiMouseState before) {
            this.x = x;
            this.y = y;
            this.before = before;
        }
    }

    // A set location stands until an event of the mouse: the state then differs from the one
    // the location was set over.
    private static boolean newer(MultiMouseState s, MultiMouseState before) {
        if (s == null) return false;
        if (before == null) return true;
        return s.getX() != before.getX() || s.getY() != before.getY() || s.getWhen() != before.getWhen()
                || s.getButtonsDown() != before.getButtonsDown();
    }

    /** @return the cursors of the last frame, in the order of the mice's indices */
    public List<Cursor> cursors() {
        return cursors;
    }

    /**
     * @param c a cursor of the last frame
     * @return where it draws around its position (its picture or arrow, and the ring), without its label
     */
    public Region shapeBounds(Cursor c) {
        Picture p = pictures.get(c.device);
        Region shape = p == null ? ARROW_BOUNDS : new Region(-p.hotX - 1, -p.hotY - 1, p.width + 2, p.height + 2);
        return shape.translate(c.x, c.y);
    }

    /**
     * One frame: takes the mice attached now and each one's state, places every cursor and label,
     * and answers the regions to repaint: where a cursor or label was and where it is, for each
     * that changed, came or went. Overlapping regions are merged.
     *
     * @param mice the mice, in the order of their indices ({@link TarnixMultiMouseEventSource#getMice()})
     * @param states each mouse's state by index, null where there is none
     * @param measure the label font's measure
     * @param width the surface's width
     * @param height the surface's height
     * @return the regions that changed
     */
    public List<Region> frame(List<MouseDevice> mice, IntFunction<MultiMouseState> states, TextMeasure measure,
            int width, int height) {
        List<Region> dirty = new ArrayList<>();
        Map<MouseDevice, Region> before = new IdentityHashMap<>();
        Map<MouseDevice, List<String>> linesBefore = new IdentityHashMap<>();
        for (Cursor c : cursors) {
            before.put(c.device, c.drawn);
            linesBefore.put(c.device, c.lines);
        }
        List<Cursor> now = new ArrayList<>(mice.size());
        for (int i = 0; i < mice.size(); i++) {
            MouseDevice d = mice.get(i);
            Cursor c = byDevice.computeIfAbsent(d, Cursor::new);
            c.index = i;
            MultiMouseState s = states.apply(i);
            Placement at = shownAt.remove(i);
            if (at != null) {
                c.x = at.x;
                c.y = at.y;
                c.placed = at.before;
                c.placedOver = true;
            }
            if (s != null && (!c.placedOver || newer(s, c.placed))) {
                c.placedOver = false;
                c.x = s.getX();
                c.y = s.getY();
                c.buttonsDown = s.getButtonsDown();
            }
            String text = labels.get(d);
            if (text == null) text = d.getName() == null || d.getName().isEmpty() ? "mouse " + i : d.getName();
            c.lines = text.isEmpty() ? List.of() : List.of(text.split("\n", -1));
            now.add(c);
        }
        // What was kept for a mouse that went goes with it.
        Map<MouseDevice, Boolean> attached = new IdentityHashMap<>();
        for (MouseDevice d : mice) attached.put(d, Boolean.TRUE);
        byDevice.keySet().retainAll(attached.keySet());
        labels.keySet().retainAll(attached.keySet());
        colours.keySet().retainAll(attached.keySet());
        pictures.keySet().retainAll(attached.keySet());
        placeLabels(now, measure, width, height);
        for (Cursor c : now) {
            Region shape = shapeBounds(c);
            // The ring of a held button lies inside the bounds: a press changes no region.
            int wasButtons = c.drawnButtons;
            c.drawn = c.label.isEmpty() ? shape : shape.union(c.label);
            Region old = before.remove(c.device);
            if (old == null) {
                dirty.add(c.drawn);
            } else if (settingsChanged || !old.equals(c.drawn) || !c.lines.equals(linesBefore.get(c.device))
                    || c.buttonsDown != wasButtons) {
                dirty.add(old);
                dirty.add(c.drawn);
            }
            c.drawnButtons = c.buttonsDown;
        }
        dirty.addAll(before.values());  // the cursors of mice that went
        cursors = Collections.unmodifiableList(now);
        settingsChanged = false;
        return merge(dirty);
    }

    /** Overlapping regions as one, so that no pixel is painted twice in a frame. */
    static List<Region> merge(List<Region> regions) {
        List<Region> out = new ArrayList<>();
        for (Region r : regions) {
            if (r.isEmpty()) continue;
            Region m = r;
            for (boolean grew = true; grew;) {
                grew = false;
                for (int i = 0; i < out.size(); i++) {
                    if (out.get(i).intersects(m)) {
                        m = m.union(out.remove(i));
                        grew = true;
                        break;
                    }
                }
            }
            out.add(m);
        }
        return out;
    }

    /**
     * Where labels go, each beside its cursor where it covers no other label and no cursor: to
     * the right, to the left, below, above, or further down or up, whichever is free first; else
     * where it covers least, pulled inside the surface (below {@code topInset}).
     *
     * @param shapes where each cursor draws
     * @param at each cursor's position
     * @param lines each cursor's label lines
     * @param measure the label font's measure
     * @param width the surface's width
     * @param height the surface's height
     * @param topInset the labels' top margin
     * @return each label's region, empty (at the cursor) for a label without lines
     */
    public static List<Region> placeLabels(List<Region> shapes, int[][] at, List<List<String>> lines,
            TextMeasure measure, int width, int height, int topInset) {
        List<Region> taken = new ArrayList<>(shapes);
        List<Region> out = new ArrayList<>(shapes.size());
        for (int i = 0; i < shapes.size(); i++) {
            List<String> text = lines.get(i);
            if (text.isEmpty()) {
                out.add(new Region(at[i][0], at[i][1], 0, 0));
                continue;
            }
            int w = 0;
            for (String line : text) w = Math.max(w, measure.width(line));
            Region box = place(shapes.get(i), at[i][0], at[i][1], w + LABEL_PAD + LABEL_BLEED,
                    text.size() * measure.lineHeight() + LABEL_BLEED, taken, width, height, measure.lineHeight(), topInset);
            taken.add(box);
            out.add(box);
        }
        return out;
    }

    private void placeLabels(List<Cursor> now, TextMeasure measure, int width, int height) {
        List<Region> shapes = new ArrayList<>(now.size());
        int[][] at = new int[now.size()][];
        List<List<String>> lines = new ArrayList<>(now.size());
        for (int i = 0; i < now.size(); i++) {
            Cursor c = now.get(i);
            shapes.add(shapeBounds(c));
            at[i] = new int[] {c.x, c.y};
            lines.add(c.lines);
        }
        List<Region> boxes = placeLabels(shapes, at, lines, measure, width, height, topInset);
        for (int i = 0; i < now.size(); i++) now.get(i).label = boxes.get(i);
    }

    private static Region place(Region b, int cx, int cy, int w, int h, List<Region> taken, int width, int height,
            int step, int topInset) {
        int right = b.x + b.width + LABEL_GAP;
        int left = b.x - LABEL_GAP - w;
        List<Region> candidates = new ArrayList<>();
        candidates.add(new Region(right, cy, w, h));
        candidates.add(new Region(left, cy, w, h));
        candidates.add(new Region(cx, b.y + b.height + 2, w, h));
        candidates.add(new Region(cx, b.y - h - 2, w, h));
        for (int k = 1; k <= 12; k++) {
            int dy = k * step;
            for (int x : new int[] {right, left}) {
                candidates.add(new Region(x, cy + dy, w, h));
                candidates.add(new Region(x, cy - dy, w, h));
            }
        }
        Region best = null;
        long bestOverlap = Long.MAX_VALUE;
        for (Region r : candidates) {
            Region inside = keptInside(r, width, height, topInset);
            long overlap = 0;
            for (Region t : taken) overlap += inside.overlap(t);
            if (overlap == 0 && inside.equals(r)) return r;
            if (overlap < bestOverlap) {
                bestOverlap = overlap;
                best = inside;
            }
        }
        return best;
    }

    private static Region keptInside(Region r, int width, int height, int topInset) {
        int x = Math.max(2, Math.min(width - 2 - r.width, r.x));
        int y = Math.max(topInset, Math.min(height - 2 - r.height, r.y));
        return new Region(x, y, r.width, r.height);
    }
}
