package org.lwjgl.glfw;

/** Stand-in: the one GLFW call of the snippet, with LWJGL's signature. */
public final class GLFW {
    private GLFW() {}

    public static long glfwCreateWindow(int width, int height, CharSequence title, long monitor, long share) {
        throw new UnsupportedOperationException("a stand-in for compiling only");
    }
}
