package org.lwjgl.glfw;

/** Stand-in: the X window of a GLFW window, with LWJGL's signature. */
public final class GLFWNativeX11 {
    private GLFWNativeX11() {}

    public static long glfwGetX11Window(long window) {
        throw new UnsupportedOperationException("a stand-in for compiling only");
    }
}
