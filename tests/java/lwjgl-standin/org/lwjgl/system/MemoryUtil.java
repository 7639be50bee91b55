package org.lwjgl.system;

/** Stand-in: LWJGL's null pointer. */
public final class MemoryUtil {
    public static final long NULL = 0L;

    private MemoryUtil() {}
}
