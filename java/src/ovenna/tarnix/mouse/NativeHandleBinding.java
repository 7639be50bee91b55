package ovenna.tarnix.mouse;

import java.awt.Dimension;

/**
 * A window known by its native handle (an HWND on Windows, an X window id on X11), as GLFW, SWT
 * and JavaFX have one: no Java toolkit tells its focus, so a thread of the source's own watches it
 * natively (the X input focus on the window; on Windows the foreground window). The watch belongs
 * to that thread from its start to its end; others only wake it.
 */
final class NativeHandleBinding implements WindowBinding {
    /** The name of the thread that watches the window's focus. */
    static final String FOCUS_THREAD_NAME = "tarnix focus watch";

    private final long handle;
    private final String description;

    private final Object lock = new Object();
    private long watch; // with lock; 0 once closed
    private boolean stopping; // with lock

    NativeHandleBinding(long handle, String description) {
        this.handle = handle;
        this.description = description;
    }

    long handle() {
        return handle;
    }

    @Override
    public void onWindowThread(Runnable task) {
        task.run();
    }

    @Override
    public boolean watchFocus(FocusChanges changes) {
        long w = NativeWindows.openFocusWatch(handle);
        if (w == 0) {
            throw new IllegalStateException(description + " names no window whose focus can be watched: "
                    + "pass the window's native handle once it exists (glfwGetX11Window or glfwGetWin32Window, say)");
        }
        boolean has = NativeWindows.hasFocus(w);
        synchronized (lock) {
            watch = w;
        }
        Thread t = new Thread(() -> watch(w, has, changes), FOCUS_THREAD_NAME);
        t.setDaemon(true);
        t.start();
        return has;
    }

    private void watch(long w, boolean has, FocusChanges changes) {
        boolean had = has;
        try {
            while (true) {
                synchronized (lock) {
                    if (stopping) return;
                }
                int now = NativeWindows.awaitFocusChange(w, had);
                // Woken, or the window is gone: either way nothing more is told.
                if (now < 0) return;
                had = now == 1;
                if (had) {
                    changes.gained();
                } else {
                    changes.lost();
                }
            }
        } finally {
            synchronized (lock) {
                watch = 0;
                NativeWindows.closeFocusWatch(w);
            }
        }
    }

    @Override
    public void unwatchFocus() {
        synchronized (lock) {
            stopping = true;
            if (watch != 0) NativeWindows.wakeFocusWatch(watch);
        }
    }

    @Override
    public int bind(Natives natives) {
        return natives.bindWindow(handle);
    }

    @Override
    public Dimension clientSize() {
        int[] size = new int[2];
        return NativeWindows.clientSize(handle, size) ? new Dimension(size[0], size[1]) : null;
    }

    @Override
    public String describe() {
        return description;
    }
}
