package org.lwjgl.system;

/** Stand-in: the platforms LWJGL names, and the one it runs on. */
public enum Platform {
    FREEBSD, LINUX, MACOSX, WINDOWS;

    public static Platform get() {
        throw new UnsupportedOperationException("a stand-in for compiling only");
    }
}
