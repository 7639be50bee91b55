package ovenna.tarnix.mouse;

import java.awt.Component;
import java.awt.Dimension;
import java.awt.EventQueue;
import java.awt.Insets;
import java.awt.Window;
import java.awt.event.WindowEvent;
import java.awt.event.WindowFocusListener;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.atomic.AtomicReference;

/** An AWT or Swing window: its focus is told on the event dispatch thread, its native window found through the AWT native interface. */
final class AwtWindowBinding implements WindowBinding {
    private final Window window;
    private volatile DisposalWatch disposal;
    private volatile WindowFocusListener listener;

    AwtWindowBinding(Window window) {
        this.window = window;
    }

    @Override
    public void onWindowThread(Runnable task) {
        if (EventQueue.isDispatchThread()) {
            task.run();
            return;
        }
        AtomicReference<Throwable> failure = new AtomicReference<>();
        CountDownLatch done = new CountDownLatch(1);
        EventQueue.invokeLater(() -> {
            try {
                task.run();
            } catch (Throwable t) {
                failure.set(t);
            } finally {
                done.countDown();
            }
        });
        awaitUninterruptibly(done);
        Throwable t = failure.get();
        if (t instanceof RuntimeException) throw (RuntimeException) t;
        if (t instanceof Error) throw (Error) t;
    }

    @Override
    public boolean watchFocus(FocusChanges changes) {
        if (!window.isFocusableWindow()) {
            LibraryDiagnostics.warning("the window (" + describe() + ") cannot take the focus, "
                    + "so its mice are set up only if it gains the focus all the same");
        }
        WindowFocusListener l = new WindowFocusListener() {
            @Override
            public void windowGainedFocus(WindowEvent e) {
                changes.gained();
            }

            @Override
            public void windowLostFocus(WindowEvent e) {
                changes.lost();
            }
        };
        listener = l;
        window.addWindowFocusListener(l);
        return window.isFocused();
    }

    @Override
    public void watchDisposal(Runnable close) {
        disposal = DisposalWatch.watch(window, close);
    }

    @Override
    public void unwatchFocus() {
        WindowFocusListener l = listener;
        if (l != null) window.removeWindowFocusListener(l);
        DisposalWatch d = disposal;
        if (d != null) d.stop();
    }

    @Override
    public int bind(Natives natives) {
        BindingTarget target = BindingTarget.of(window);
        try {
            return natives.init(target.component());
        } finally {
            target.release();
        }
    }

    @Override
    public Dimension clientSize() {
        if (!window.isDisplayable()) return null;
        Insets insets = window.getInsets();
        return new Dimension(window.getWidth() - insets.left - insets.right,
                window.getHeight() - insets.top - insets.bottom);
    }

    @Override
    public String describe() {
        return OpenReport.describe(window);
    }

    private static void awaitUninterruptibly(CountDownLatch latch) {
        boolean interrupted = false;
        while (true) {
            try {
                latch.await();
                break;
            } catch (InterruptedException e) {
                interrupted = true;
            }
        }
        if (interrupted) Thread.currentThread().interrupt();
    }
}
