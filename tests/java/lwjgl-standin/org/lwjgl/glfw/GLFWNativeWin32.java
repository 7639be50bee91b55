package org.lwjgl.glfw;

/** Stand-in: the HWND of a GLFW window, with LWJGL's signature. */
public final class GLFWNativeWin32 {
    private GLFWNativeWin32() {}

    public static long glfwGetWin32Window(long window) {
        throw new UnsupportedOperationException("a stand-in for compiling only");
    }
}
