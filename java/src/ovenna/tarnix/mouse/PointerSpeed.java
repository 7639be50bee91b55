package ovenna.tarnix.mouse;

import java.util.Arrays;
import java.util.Objects;

/**
 * How a mouse's counts move its virtual position: one count one unit ({@link #RAW}, the default),
 * a constant factor, or a curve over the mouse's speed as the system cursor has one, so that a
 * slow aim stays fine and a fast flick goes far. Each mouse has its own
 * ({@link TarnixMultiMouseEventSource#setPointerSpeed(MouseDevice, PointerSpeed)}), applied in the
 * native library to every motion before the box, with the fractions of a unit carried over so
 * that none is lost.
 *
 * <p>The curves know the mouse's speed from the times of its reports (where the input system
 * stamps them, else at the report rate given here or that the input system knows, 125 Hz if
 * none) and its resolution where it is given ({@link #withResolution(int)}) or the input system
 * says it (udev's hardware database, {@code MOUSE_DPI}, for the evdev input system): a 3200-dpi
 * mouse then moves as far as an 800-dpi one for the same hand motion. The events' own motion ({@link MultiMouseEvent#getDx()}) stays the
 * mouse's counts.
 *
 * <p>Immutable.
 */
public final class PointerSpeed {
    /** The kinds of pointer speed. */
    public enum Profile {
        /** One count, one unit: the mouse's counts as they come. */
        RAW,
        /** A constant factor. */
        FLAT,
        /**
         * libinput's adaptive profile: slower than the counts when moved slowly, 1:1 in the
         * middle, faster above a threshold up to a cap; its speed setting, −1 … 1, moves the
         * threshold, the incline and the cap. Normalised to a 1000-dpi mouse where the resolution
         * is given.
         */
        ADAPTIVE,
        /**
         * Windows' "Enhance pointer precision": the five-point curve of mouse speed to pointer
         * speed (SmoothMouseXCurve, SmoothMouseYCurve, in inches per second), scaled by the
         * pointer-speed slider (1 … 20, 10 the middle) and by 96 pixels an inch over the mouse's
         * resolution (400 dpi where it is not given, as Windows assumes).
         */
        WINDOWS_CURVE,
    }

    /** The default: every count moves the position by one. */
    public static final PointerSpeed RAW = new PointerSpeed(Profile.RAW, 1, 0, 10, null, false, 0, 0);

    private static final int[] DEFAULT_CURVE_X = {0x00000000, 0x00006E15, 0x00014000, 0x0003DC29, 0x00280000};
    private static final int[] DEFAULT_CURVE_Y = {0x00000000, 0x000111FD, 0x00042400, 0x0012FC00, 0x01BBC000};
    private static final int CURVE_POINTS = 5;

    private final Profile profile;
    private final double factor;
    private final double speed;
    private final int sensitivity;
    private final int[] curve;  // x then y, 16.16; null: Windows' defaults
    private final boolean systemCurve;
    private final int dpi;
    private final int reportRate;

    private PointerSpeed(Profile profile, double factor, double speed, int sensitivity, int[] curve,
            boolean systemCurve, int dpi, int reportRate) {
        this.profile = profile;
        this.factor = factor;
        this.speed = speed;
        this.sensitivity = sensitivity;
        this.curve = curve;
        this.systemCurve = systemCurve;
        this.dpi = dpi;
        this.reportRate = reportRate;
    }

    /**
     * Every count moves the position by {@code factor}, whatever the speed.
     *
     * @param factor the factor, 0 or more
     * @return the pointer speed
     * @throws IllegalArgumentException if {@code factor} is negative, infinite or NaN
     */
    public static PointerSpeed flat(double factor) {
        if (!(factor >= 0) || Double.isInfinite(factor)) {
            throw new IllegalArgumentException("factor must be finite and 0 or more: " + factor);
        }
        return new PointerSpeed(Profile.FLAT, factor, 0, 10, null, false, 0, 0);
    }

    /**
     * libinput's adaptive profile, as a Linux desktop's pointer has it by default.
     *
     * @param speed −1 (slowest) … 1 (fastest), 0 libinput's default
     * @return the pointer speed
     * @throws IllegalArgumentException if {@code speed} is outside −1 … 1
     */
    public static PointerSpeed adaptive(double speed) {
        if (!(speed >= -1 && speed <= 1)) throw new IllegalArgumentException("speed must be in -1 .. 1: " + speed);
        return new PointerSpeed(Profile.ADAPTIVE, 1, speed, 10, null, false, 0, 0);
    }

    /**
     * Windows' "Enhance pointer precision" as the user has it: on Windows the curve and the
     * pointer-speed slider of the user's settings (the Mouse control panel's), read when the
     * speed is set; elsewhere, or where the user has none, Windows' default curve at the middle
     * of the slider.
     *
     * @return the pointer speed
     */
    public static PointerSpeed windowsCurve() {
        return new PointerSpeed(Profile.WINDOWS_CURVE, 1, 0, 10, null, true, 0, 0);
    }

    /**
     * Windows' default curve at a slider position of the program's choice.
     *
     * @param slider the pointer-speed slider's position, 1 … 20 (10 the middle)
     * @return the pointer speed
     * @throws IllegalArgumentException if {@code slider} is outside 1 … 20
     */
    public static PointerSpeed windowsCurve(int slider) {
        checkSlider(slider);
        return new PointerSpeed(Profile.WINDOWS_CURVE, 1, 0, slider, null, false, 0, 0);
    }

    /**
     * A curve of Windows' kind given point by point, as SmoothMouseXCurve and SmoothMouseYCurve
     * hold them: five values each, 16.16 fixed point (65536 is 1 inch per second), x rising.
     *
     * @param slider the pointer-speed slider's position, 1 … 20
     * @param curveX the mouse speeds
     * @param curveY the pointer speeds at them
     * @return the pointer speed
     * @throws IllegalArgumentException if a curve does not have five points, x does not rise, or
     *     {@code slider} is outside 1 … 20
     */
    public static PointerSpeed windowsCurve(int slider, int[] curveX, int[] curveY) {
        checkSlider(slider);
        if (curveX.length != CURVE_POINTS || curveY.length != CURVE_POINTS) {
            throw new IllegalArgumentException("a curve has " + CURVE_POINTS + " points");
        }
        for (int i = 1; i < CURVE_POINTS; i++) {
            if (curveX[i] <= curveX[i - 1]) throw new IllegalArgumentException("the curve's x must rise: " + Arrays.toString(curveX));
        }
        int[] curve = new int[2 * CURVE_POINTS];
        System.arraycopy(curveX, 0, curve, 0, CURVE_POINTS);
        System.arraycopy(curveY, 0, curve, CURVE_POINTS, CURVE_POINTS);
        return new PointerSpeed(Profile.WINDOWS_CURVE, 1, 0, slider, curve, false, 0, 0);
    }

    private static void checkSlider(int slider) {
        if (slider < 1 || slider > 20) throw new IllegalArgumentException("slider must be in 1 .. 20: " + slider);
    }

    /**
     * The same with the mouse's resolution, for the curves: the adaptive profile normalises to
     * 1000 dpi with it, Windows' curve reckons inches with it.
     *
     * @param dpi counts per inch, 1 or more; 0 for what the input system says, if anything
     * @return the pointer speed
     * @throws IllegalArgumentException if {@code dpi} is negative
     */
    public PointerSpeed withResolution(int dpi) {
        if (dpi < 0) throw new IllegalArgumentException("dpi must be 0 or more: " + dpi);
        return new PointerSpeed(profile, factor, speed, sensitivity, curve, systemCurve, dpi, reportRate);
    }

    /**
     * The same with the mouse's report rate, which the curves take as the time between reports
     * when the input system stamps them with no time.
     *
     * @param hertz reports per second, 1 or more; 0 for what the input system says (else 125)
     * @return the pointer speed
     * @throws IllegalArgumentException if {@code hertz} is negative
     */
    public PointerSpeed withReportRate(int hertz) {
        if (hertz < 0) throw new IllegalArgumentException("report rate must be 0 or more: " + hertz);
        return new PointerSpeed(profile, factor, speed, sensitivity, curve, systemCurve, dpi, hertz);
    }

    /** @return the kind */
    public Profile getProfile() {
        return profile;
    }

    /** @return the factor of {@link Profile#FLAT}, 1 for the others */
    public double getFactor() {
        return factor;
    }

    /** @return the speed setting of {@link Profile#ADAPTIVE}, 0 for the others */
    public double getSpeed() {
        return speed;
    }

    /** @return the resolution given, 0 if none */
    public int getResolution() {
        return dpi;
    }

    /** @return the report rate given, 0 if none */
    public int getReportRate() {
        return reportRate;
    }

    // The native setting's layout: profile, factor, speed, slider, dpi, report rate, the user's
    // curve wanted, the curve's five x and five y.
    double[] toNative() {
        double[] out = new double[7 + 2 * CURVE_POINTS];
        out[0] = profile.ordinal();
        out[1] = factor;
        out[2] = speed;
        out[3] = sensitivity;
        out[4] = dpi;
        out[5] = reportRate;
        out[6] = systemCurve ? 1 : 0;
        for (int i = 0; i < CURVE_POINTS; i++) {
            out[7 + i] = curve == null ? DEFAULT_CURVE_X[i] : curve[i];
            out[7 + CURVE_POINTS + i] = curve == null ? DEFAULT_CURVE_Y[i] : curve[CURVE_POINTS + i];
        }
        return out;
    }

    @Override
    public boolean equals(Object o) {
        if (!(o instanceof PointerSpeed)) return false;
        PointerSpeed p = (PointerSpeed) o;
        return profile == p.profile && factor == p.factor && speed == p.speed && sensitivity == p.sensitivity
                && Arrays.equals(curve, p.curve) && systemCurve == p.systemCurve && dpi == p.dpi
                && reportRate == p.reportRate;
    }

    @Override
    public int hashCode() {
        return Objects.hash(profile, factor, speed, sensitivity, Arrays.hashCode(curve), systemCurve, dpi, reportRate);
    }

    @Override
    public String toString() {
        StringBuilder b = new StringBuilder(profile.name().toLowerCase(java.util.Locale.ROOT));
        if (profile == Profile.FLAT) b.append(' ').append(factor);
        if (profile == Profile.ADAPTIVE) b.append(' ').append(speed);
        if (profile == Profile.WINDOWS_CURVE) b.append(systemCurve ? " (the user's)" : " slider " + sensitivity);
        if (dpi > 0) b.append(", ").append(dpi).append(" dpi");
        if (reportRate > 0) b.append(", ").append(reportRate).append(" Hz");
        return b.toString();
    }
}
