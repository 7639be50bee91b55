package ovenna.tarnix.mouse;

import java.awt.Component;
import java.awt.GraphicsEnvironment;
import java.awt.HeadlessException;
import java.awt.Window;
import java.lang.reflect.Field;
import java.lang.reflect.InaccessibleObjectException;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.util.Objects;
import java.util.function.Supplier;

/**
 * The window that a source binds the mice to, of whichever toolkit made it: an AWT or Swing
 * component, a window known by its native handle (GLFW, LWJGL, libGDX), an SWT shell or control, or
 * a JavaFX stage. Hand it to {@link TarnixMultiMouseEventSource#open(MouseWindow, Access)}.
 *
 * <p>For AWT the source hears the window's focus from AWT. For the others no toolkit tells Java
 * in a way the library can rely on, so the source watches the focus natively, on a daemon thread
 * of its own named {@value NativeHandleBinding#FOCUS_THREAD_NAME}: on X11 the X input focus on the
 * window or inside it, on Windows the foreground window. The mice are set up when the window
 * first has the focus, as for AWT.
 *
 * <p>SWT and JavaFX are reached by reflection: the library has no dependency on either.
 */
public final class MouseWindow {
    private final Supplier<WindowBinding> binding;
    private final boolean needsAwt;

    private MouseWindow(Supplier<WindowBinding> binding, boolean needsAwt) {
        this.binding = binding;
        this.needsAwt = needsAwt;
    }

    /**
     * An AWT or Swing component's window, as {@link TarnixMultiMouseEventSource#open(Component)}
     * takes it. It is looked at when the source is opened: it must be displayable then.
     *
     * @param component a component of the window, or the window
     * @return the window
     * @throws NullPointerException if {@code component} is null
     */
    public static MouseWindow of(Component component) {
        Objects.requireNonNull(component, "component");
        return new MouseWindow(() -> awtBinding(component), true);
    }

    /**
     * A window by its native handle: on Windows its {@code HWND} (GLFW's
     * {@code glfwGetWin32Window}), on X11 its X window id ({@code glfwGetX11Window}). The window
     * must exist while the source is open; a top-level window is bound, on Windows the top-level
     * window of a child one.
     *
     * @param nativeWindow the handle
     * @return the window
     * @throws IllegalArgumentException if {@code nativeWindow} is 0
     */
    public static MouseWindow ofNativeHandle(long nativeWindow) {
        if (nativeWindow == 0) throw new IllegalArgumentException("the native window handle is 0: no window");
        String description = "the native window 0x" + Long.toHexString(nativeWindow);
        return new MouseWindow(() -> new NativeHandleBinding(nativeWindow, description), false);
    }

    /**
     * The shell of an SWT control ({@code org.eclipse.swt.widgets.Control}, a {@code Shell}
     * included): its {@code HWND} on win32, on GTK the X window id of the shell's GDK window (GTK 3
     * on X11; under Wayland run SWT with {@code GDK_BACKEND=x11}). Call it on the SWT display's
     * thread, once the shell is open.
     *
     * @param control the SWT control
     * @return the window
     * @throws NullPointerException if {@code control} is null
     * @throws IllegalArgumentException if {@code control} is no SWT control
     * @throws IllegalStateException if the shell has no native window that can be bound (not
     *     open yet, disposed, called on another thread, or GTK not on X11)
     * @throws UnsupportedOperationException on an SWT platform other than win32 and GTK
     */
    public static MouseWindow ofSwt(Object control) {
        Objects.requireNonNull(control, "control");
        long handle = Toolkits.swtWindow(control);
        String description = "the SWT shell of " + control.getClass().getName() + " (0x" + Long.toHexString(handle) + ")";
        return new MouseWindow(() -> new NativeHandleBinding(handle, description), false);
    }

    /**
     * A JavaFX stage ({@code javafx.stage.Window}), opt-in: JavaFX has no public way to its native
     * window, so this reaches into the toolkit's internals, which must be opened to this library
     * with these options of the {@code java} command ({@code ALL-UNNAMED} on the class path, this
     * library's module name on the module path):
     *
     * <pre>
     * --add-opens javafx.graphics/com.sun.javafx.stage=ALL-UNNAMED
     * --add-opens javafx.graphics/com.sun.javafx.tk.quantum=ALL-UNNAMED
     * --add-opens javafx.graphics/com.sun.glass.ui=ALL-UNNAMED
     * </pre>
     *
     * Call it on the JavaFX application thread, once the stage is showing. A later JavaFX may
     * change these internals; the call then fails with a message that says so.
     *
     * @param stage the stage
     * @return the window
     * @throws NullPointerException if {@code stage} is null
     * @throws IllegalArgumentException if {@code stage} is no JavaFX window
     * @throws IllegalStateException if the internals are not open to this library, the stage is not
     *     showing, or this is not the JavaFX application thread
     */
    public static MouseWindow ofJavaFx(Object stage) {
        Objects.requireNonNull(stage, "stage");
        long handle = Toolkits.javaFxWindow(stage);
        String description = "the JavaFX stage " + stage.getClass().getName() + " (0x" + Long.toHexString(handle) + ")";
        return new MouseWindow(() -> new NativeHandleBinding(handle, description), false);
    }

    // An AWT window needs a display, keyboard and mouse of AWT's; a native one only its own.
    void requireDisplay() {
        if (needsAwt && GraphicsEnvironment.isHeadless()) {
            throw new HeadlessException("this JVM has no display (no DISPLAY, or java.awt.headless=true), and the "
                    + "mice of an AWT window need one; for simulated mice in a test, openWithoutWindow() needs none");
        }
    }

    WindowBinding binding() {
        return binding.get();
    }

    private static WindowBinding awtBinding(Component component) {
        if (!component.isDisplayable()) {
            throw new IllegalStateException("the component is not displayable yet: open the source after its window's "
                    + "pack() or setVisible(true), when it has a native window");
        }
        Window window = component instanceof Window ? (Window) component : windowAncestor(component);
        if (window == null) throw new IllegalStateException("the component is in no window");
        return new AwtWindowBinding(window);
    }

    private static Window windowAncestor(Component c) {
        for (Component p = c.getParent(); p != null; p = p.getParent()) {
            if (p instanceof Window) return (Window) p;
        }
        return null;
    }

    /** The toolkits reached by reflection, each through the calls its own code makes. */
    static final class Toolkits {
        private Toolkits() {
        }

        static long swtWindow(Object control) {
            Class<?> controlClass = superclassNamed(control.getClass(), "org.eclipse.swt.widgets.Control");
            if (controlClass == null) {
                throw new IllegalArgumentException(control.getClass().getName() + " is no SWT control (org.eclipse.swt.widgets.Control)");
            }
            ClassLoader loader = controlClass.getClassLoader();
            Object shell = call(control, "getShell", "the SWT control's shell (on the SWT display's thread, not disposed)");
            String platform = (String) callStatic(loader, "org.eclipse.swt.SWT", "getPlatform", new Class<?>[0]);
            if ("win32".equals(platform)) {
                // The shell's own window is its handle there.
                return longField(shell, "handle");
            }
            if (!"gtk".equals(platform)) {
                throw new UnsupportedOperationException("SWT on " + platform + " is not supported: win32 and GTK are");
            }
            Object x11 = callStatic(loader, "org.eclipse.swt.internal.gtk.OS", "isX11", new Class<?>[0]);
            if (!Boolean.TRUE.equals(x11)) {
                throw new IllegalStateException("SWT's GTK does not run on X11 here: run it with GDK_BACKEND=x11 under Wayland");
            }
            // The shell's handle is a GtkWidget, no window: its GtkWindow's GDK window has the X id.
            long gtkWindow = longField(shell, "shellHandle");
            long gdkWindow = gtkWidgetWindow(loader, gtkWindow);
            if (gdkWindow == 0) throw new IllegalStateException("the SWT shell has no GDK window yet: open it first");
            long xid = (Long) callStatic(loader, "org.eclipse.swt.internal.gtk.GDK", "gdk_x11_window_get_xid",
                    new Class<?>[] {long.class}, gdkWindow);
            if (xid == 0) throw new IllegalStateException("the SWT shell's GDK window has no X window");
            return xid;
        }

        // GTK 3's call lives in GTK3 from SWT 4.17 on, in GTK before.
        private static long gtkWidgetWindow(ClassLoader loader, long widget) {
            for (String owner : new String[] {"org.eclipse.swt.internal.gtk3.GTK3", "org.eclipse.swt.internal.gtk.GTK"}) {
                try {
                    Method m = Class.forName(owner, true, loader).getMethod("gtk_widget_get_window", long.class);
                    return (Long) m.invoke(null, widget);
                } catch (ClassNotFoundException | NoSuchMethodException e) {
                    continue;
                } catch (IllegalAccessException | InvocationTargetException e) {
                    throw new IllegalStateException("SWT's gtk_widget_get_window could not be called: " + cause(e), e);
                }
            }
            throw new IllegalStateException("this SWT has no gtk_widget_get_window for GTK 3");
        }

        static long javaFxWindow(Object stage) {
            Class<?> windowClass = superclassNamed(stage.getClass(), "javafx.stage.Window");
            if (windowClass == null) {
                throw new IllegalArgumentException(stage.getClass().getName() + " is no JavaFX window (javafx.stage.Window)");
            }
            ClassLoader loader = windowClass.getClassLoader();
            Object fxThread = callStatic(loader, "javafx.application.Platform", "isFxApplicationThread", new Class<?>[0]);
            if (!Boolean.TRUE.equals(fxThread)) {
                throw new IllegalStateException("a JavaFX stage's native window is to be had on the JavaFX application thread only");
            }
            try {
                Class<?> helper = Class.forName("com.sun.javafx.stage.WindowHelper", true, loader);
                Object peer = helper.getMethod("getPeer", windowClass).invoke(null, stage);
                if (peer == null) throw new IllegalStateException("the JavaFX stage is not showing: show it first");
                Method platformWindow = methodIn(peer.getClass(), "getPlatformWindow");
                platformWindow.setAccessible(true);
                Object glassWindow = platformWindow.invoke(peer);
                if (glassWindow == null) throw new IllegalStateException("the JavaFX stage has no native window yet");
                Method nativeWindow = Class.forName("com.sun.glass.ui.Window", true, loader).getMethod("getNativeWindow");
                long handle = (Long) nativeWindow.invoke(glassWindow);
                if (handle == 0) throw new IllegalStateException("the JavaFX stage has no native window yet");
                return handle;
            } catch (IllegalAccessException | InaccessibleObjectException e) {
                throw new IllegalStateException("JavaFX's internals are not open to this library (" + cause(e)
                        + "): run with --add-opens javafx.graphics/com.sun.javafx.stage=ALL-UNNAMED "
                        + "--add-opens javafx.graphics/com.sun.javafx.tk.quantum=ALL-UNNAMED "
                        + "--add-opens javafx.graphics/com.sun.glass.ui=ALL-UNNAMED "
                        + "(the library's module name instead of ALL-UNNAMED on the module path)", e);
            } catch (ClassNotFoundException | NoSuchMethodException e) {
                throw new IllegalStateException("this JavaFX has not the internals that lead to a stage's native window ("
                        + cause(e) + ")", e);
            } catch (InvocationTargetException e) {
                throw new IllegalStateException("JavaFX could not tell the stage's native window: " + cause(e), e);
            }
        }

        private static Class<?> superclassNamed(Class<?> c, String name) {
            for (; c != null; c = c.getSuperclass()) {
                if (c.getName().equals(name)) return c;
            }
            return null;
        }

        private static Method methodIn(Class<?> c, String name) throws NoSuchMethodException {
            for (Class<?> k = c; k != null; k = k.getSuperclass()) {
                for (Method m : k.getDeclaredMethods()) {
                    if (m.getName().equals(name) && m.getParameterCount() == 0) return m;
                }
            }
            throw new NoSuchMethodException(c.getName() + "." + name + "()");
        }

        private static Object call(Object target, String method, String what) {
            try {
                return target.getClass().getMethod(method).invoke(target);
            } catch (InvocationTargetException e) {
                throw new IllegalStateException(what + " could not be had: " + cause(e), e);
            } catch (ReflectiveOperationException e) {
                throw new IllegalStateException(what + " could not be had: " + cause(e), e);
            }
        }

        private static Object callStatic(ClassLoader loader, String owner, String method, Class<?>[] types, Object... args) {
            try {
                return Class.forName(owner, true, loader).getMethod(method, types).invoke(null, args);
            } catch (InvocationTargetException e) {
                throw new IllegalStateException(owner + "." + method + " failed: " + cause(e), e);
            } catch (ReflectiveOperationException e) {
                throw new IllegalStateException(owner + "." + method + " cannot be called here: " + cause(e), e);
            }
        }

        private static long longField(Object target, String name) {
            for (Class<?> c = target.getClass(); c != null; c = c.getSuperclass()) {
                try {
                    Field f = c.getDeclaredField(name);
                    if (f.getType() != long.class) break;
                    f.setAccessible(true);
                    return f.getLong(target);
                } catch (NoSuchFieldException e) {
                    continue;
                } catch (IllegalAccessException | RuntimeException e) {
                    throw new IllegalStateException("the SWT field " + name + " cannot be read: " + cause(e), e);
                }
            }
            throw new IllegalStateException("this SWT has no field " + name + " of type long (a 64-bit SWT is needed)");
        }

        private static String cause(Throwable e) {
            Throwable t = e instanceof InvocationTargetException && e.getCause() != null ? e.getCause() : e;
            return t.getClass().getSimpleName() + (t.getMessage() == null ? "" : ": " + t.getMessage());
        }
    }
}
