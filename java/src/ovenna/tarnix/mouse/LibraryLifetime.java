package ovenna.tarnix.mouse;

/**
 * The lifetimes of the native library in this process. The library keeps one state for the whole
 * process, from its load until a source's close terminates it; a source opened after that starts
 * a new lifetime, with everything of the library's made anew, once the pump of the previous one
 * has ended, so that nothing of the old state is used again.
 */
final class LibraryLifetime {
    private static final long PUMP_END_WAIT_MS = 2000;

    // Codes of the native renewal.
    private static final int RENEWED = 0;
    private static final int NOT_LOADED = 1;
    private static final int STILL_RUNNING = 2;
    private static final int STILL_HELD = 3;

    // The pump thread of the current lifetime, if it has one; guarded by the class.
    private static Thread pump;

    private LibraryLifetime() {
    }

    /** Called as a lifetime's pump thread is started, before it runs. */
    static synchronized void pumpStarted(Thread thread) {
        pump = thread;
    }

    /**
     * Starts a new lifetime after the previous one was terminated. Called with no source open, and
     * with the sources' process lock held, so that no native of the library runs meanwhile but the
     * leaving pump's.
     *
     * @throws IllegalStateException if the previous pump has not ended, or the library cannot
     *     start again
     */
    static synchronized void renew() {
        Thread old = pump;
        if (old != null) {
            if (old == Thread.currentThread()) {
                throw new IllegalStateException("a new TarnixMultiMouseEventSource cannot be opened on the pump "
                        + "thread of the closed one: open it on another thread, for instance the event dispatch thread");
            }
            joinFor(old, PUMP_END_WAIT_MS);
            if (old.isAlive()) {
                throw new IllegalStateException("the pump thread of the closed TarnixMultiMouseEventSource has not "
                        + "ended yet (a listener of it still runs): a new source can be opened once it has");
            }
            pump = null;
        }
        int result = renewLibrary();
        switch (result) {
            case RENEWED:
            case STILL_RUNNING: // a lifetime that was never terminated serves the new source as it is
                return;
            case NOT_LOADED:
                throw new IllegalStateException("the native library did not load through its JNI_OnLoad");
            case STILL_HELD:
                throw new IllegalStateException("the closed TarnixMultiMouseEventSource's native state is still "
                        + "being released: a new source can be opened once it is");
            default:
                throw new IllegalStateException("the native library cannot start again: DirectInput cannot be "
                        + "created (see its diagnostics)");
        }
    }

    private static void joinFor(Thread t, long millis) {
        boolean interrupted = false;
        long deadline = System.nanoTime() + millis * 1_000_000L;
        for (long left = millis; t.isAlive() && left > 0; left = (deadline - System.nanoTime()) / 1_000_000L) {
            try {
                t.join(left);
            } catch (InterruptedException e) {
                interrupted = true;
            }
        }
        if (interrupted) Thread.currentThread().interrupt();
    }

    private static native int renewLibrary();
}
