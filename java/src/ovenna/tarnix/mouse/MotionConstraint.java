package ovenna.tarnix.mouse;

/**
 * A box that holds a mouse's virtual position: after every sample each coordinate is clamped into
 * its range, bounds included.
 *
 * @param minX the smallest x
 * @param maxX the largest x, not below {@code minX}
 * @param minY the smallest y
 * @param maxY the largest y, not below {@code minY}
 * @param minZ the smallest wheel position
 * @param maxZ the largest wheel position, not below {@code minZ}
 */
public record MotionConstraint(int minX, int maxX, int minY, int maxY, int minZ, int maxZ) {
    /**
     * A box with these bounds, each included.
     *
     * @param minX the smallest x
     * @param maxX the largest x
     * @param minY the smallest y
     * @param maxY the largest y
     * @param minZ the smallest wheel position
     * @param maxZ the largest wheel position
     * @throws IllegalArgumentException if a minimum is above its maximum
     */
    public MotionConstraint {
        if (minX > maxX || minY > maxY || minZ > maxZ) {
            // The fields are not assigned yet here: toString would show zeros.
            throw new IllegalArgumentException("a minimum is above its maximum: x " + minX + " .. " + maxX
                    + ", y " + minY + " .. " + maxY + ", z " + minZ + " .. " + maxZ);
        }
    }

    /**
     * The box of an area of {@code width} by {@code height} pixels from (0, 0), as the size of a
     * component gives it, with the wheel left free.
     *
     * @param width the width, at least 1
     * @param height the height, at least 1
     * @return x in 0 .. width - 1, y in 0 .. height - 1, any z
     * @throws IllegalArgumentException if the area is empty
     */
    public static MotionConstraint area(int width, int height) {
        if (width < 1 || height < 1) {
            throw new IllegalArgumentException("an empty area: " + width + " x " + height);
        }
        return new MotionConstraint(0, width - 1, 0, height - 1, Integer.MIN_VALUE, Integer.MAX_VALUE);
    }
}
