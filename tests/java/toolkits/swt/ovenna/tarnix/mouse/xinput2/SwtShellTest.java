package ovenna.tarnix.mouse.xinput2;

import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicReference;

import org.eclipse.swt.SWT;
import org.eclipse.swt.layout.FillLayout;
import org.eclipse.swt.widgets.Button;
import org.eclipse.swt.widgets.Display;
import org.eclipse.swt.widgets.Shell;
import org.junit.jupiter.api.Test;

import ovenna.tarnix.mouse.MouseWindow;
import ovenna.tarnix.mouse.testing.Child;
import ovenna.tarnix.mouse.testing.Rig;
import ovenna.tarnix.mouse.testing.PrivateXServer;

import static org.junit.jupiter.api.Assertions.assertTrue;

/**
 * An SWT shell on GTK, with a push button that fills it, bound through MouseWindow.ofSwt: the X
 * window id of the shell's GDK window, its focus watched by the library.
 */
class SwtShellTest {
    @Test
    void anSwtShell() throws Exception {
        try (PrivateXServer x = PrivateXServer.forTest()) {
            ToolkitStory.check(Child.runIn(null, ToolkitStory.gtkEnvironment(x), null,
                    () -> ToolkitStory.tell(SwtWindow::start, true), ToolkitStory.options("-DGDK_BACKEND=x11")));
        }
    }

    private static final String TITLE = "tarnixmouse swt test";

    private static final class SwtWindow implements ToolkitStory.ToolkitWindow {
        private final ToolkitStory.Lines lines = new ToolkitStory.Lines();
        private final Thread ui;
        private volatile Display display;
        private volatile Shell shell;

        static SwtWindow start() {
            try {
                return new SwtWindow();
            } catch (InterruptedException e) {
                throw new AssertionError(e);
            }
        }

        // SWT's display runs on a thread of its own, as in an SWT program's main loop.
        private SwtWindow() throws InterruptedException {
            CountDownLatch open = new CountDownLatch(1);
            AtomicReference<Throwable> failure = new AtomicReference<>();
            ui = new Thread(() -> {
                try {
                    display = new Display();
                    shell = new Shell(display, SWT.NO_TRIM);
                    shell.setText(TITLE);
                    shell.setLayout(new FillLayout());
                    Button button = new Button(shell, SWT.PUSH);
                    button.setText("press me");
                    button.addListener(SWT.MouseDown, e -> lines.add(e.button == 1 ? "press primary"
                            : e.button == 3 ? "press secondary" : "press " + e.button));
                    button.addListener(SWT.Selection, e -> lines.add("select"));
                    shell.setBounds(0, 0, 1280, 1024);
                    shell.open();
                    // Mapped and drawn: the window exists on the server.
                    while (display.readAndDispatch()) {
                        // what came with the mapping
                    }
                } catch (Throwable t) {
                    failure.set(t);
                } finally {
                    open.countDown();
                }
                if (failure.get() != null) return;
                while (!shell.isDisposed()) {
                    if (!display.readAndDispatch()) display.sleep();
                }
                display.dispose();
            }, "swt display");
            ui.setDaemon(true);
            ui.start();
            assertTrue(open.await(Rig.PATIENCE_MS, TimeUnit.MILLISECONDS), "the shell did not open");
            if (failure.get() != null) throw new AssertionError("the shell could not be made", failure.get());
        }

        private <T> T onUi(java.util.function.Supplier<T> task) {
            return ToolkitStory.onToolkitThread(display::syncExec, task);
        }

        @Override
        public long xid() throws Exception {
            return WindowByName.find(TITLE);
        }

        @Override
        public MouseWindow mouseWindow() {
            return onUi(() -> MouseWindow.ofSwt(shell));
        }

        @Override
        public String next() throws InterruptedException {
            return lines.next();
        }

        @Override
        public void close() throws Exception {
            display.syncExec(shell::dispose);
            ui.join(Rig.PATIENCE_MS);
        }
    }
}
