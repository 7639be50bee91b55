package ovenna.tarnix.mouse.xinput2;

import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.function.Supplier;

import javafx.application.Platform;
import javafx.scene.Scene;
import javafx.scene.control.Button;
import javafx.scene.input.MouseButton;
import javafx.stage.Stage;
import javafx.stage.StageStyle;

import org.junit.jupiter.api.Test;

import ovenna.tarnix.mouse.MouseWindow;
import ovenna.tarnix.mouse.testing.Child;
import ovenna.tarnix.mouse.testing.Rig;
import ovenna.tarnix.mouse.testing.PrivateXServer;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

/**
 * A JavaFX 11 stage with a button that fills it, bound through MouseWindow.ofJavaFx, which reaches
 * into JavaFX's internals: with them opened to the library the story runs; without, the call
 * says which options open them.
 */
class JavaFxStageTest {
    private static final String MODULES = System.getProperty("tarnix.test.javafxModules", "");
    private static final String[] MODULE_OPTIONS = {
        "--module-path=" + MODULES, "--add-modules=javafx.controls",
    };
    private static final String[] OPENS = {
        "--add-opens=javafx.graphics/com.sun.javafx.stage=ALL-UNNAMED",
        "--add-opens=javafx.graphics/com.sun.javafx.tk.quantum=ALL-UNNAMED",
        "--add-opens=javafx.graphics/com.sun.glass.ui=ALL-UNNAMED",
        "-Dtarnix.test.javafxModules=" + MODULES,
    };

    @Test
    void aJavaFxStageWithItsInternalsOpened() throws Exception {
        try (PrivateXServer x = PrivateXServer.forTest()) {
            ToolkitStory.check(Child.runIn(null, ToolkitStory.gtkEnvironment(x), null,
                    () -> ToolkitStory.tell(FxWindow::start, true), ToolkitStory.options(concat(MODULE_OPTIONS, OPENS))));
        }
    }

    @Test
    void withoutTheOpensTheCallSaysWhichAreMissing() throws Exception {
        try (PrivateXServer x = PrivateXServer.forTest()) {
            Child.Result r = Child.runIn(null, ToolkitStory.gtkEnvironment(x), null, () -> {
                try (FxWindow window = FxWindow.start()) {
                    IllegalStateException e = assertThrows(IllegalStateException.class, window::mouseWindow);
                    for (String open : OPENS) {
                        if (open.startsWith("--add-opens=")) {
                            String flag = "--add-opens " + open.substring("--add-opens=".length());
                            assertTrue(e.getMessage().contains(flag), e.getMessage());
                        }
                    }
                }
            }, ToolkitStory.options(MODULE_OPTIONS));
            assertEquals(java.util.List.of(), r.diagnostics(), r.toString());
        }
    }

    private static String[] concat(String[] a, String[] b) {
        String[] all = new String[a.length + b.length];
        System.arraycopy(a, 0, all, 0, a.length);
        System.arraycopy(b, 0, all, a.length, b.length);
        return all;
    }

    private static final String TITLE = "tarnixmouse javafx test";

    private static final class FxWindow implements ToolkitStory.ToolkitWindow {
        private final ToolkitStory.Lines lines = new ToolkitStory.Lines();
        private volatile Stage stage;

        static FxWindow start() {
            try {
                return new FxWindow();
            } catch (InterruptedException e) {
                throw new AssertionError(e);
            }
        }

        private FxWindow() throws InterruptedException {
            CountDownLatch started = new CountDownLatch(1);
            Platform.startup(started::countDown);
            assertTrue(started.await(Rig.PATIENCE_MS, TimeUnit.MILLISECONDS), "JavaFX did not start");
            onFx(() -> {
                Button button = new Button("press me");
                button.setMaxSize(Double.MAX_VALUE, Double.MAX_VALUE);
                button.setOnMousePressed(e -> lines.add(e.getButton() == MouseButton.PRIMARY ? "press primary"
                        : e.getButton() == MouseButton.SECONDARY ? "press secondary" : "press " + e.getButton()));
                button.setOnAction(e -> lines.add("select"));
                stage = new Stage(StageStyle.UNDECORATED);
                stage.setTitle(TITLE);
                stage.setScene(new Scene(button, 1280, 1024));
                stage.setX(0);
                stage.setY(0);
                stage.show();
                return null;
            });
        }

        private static <T> T onFx(Supplier<T> task) {
            return ToolkitStory.onToolkitThread(Platform::runLater, task);
        }

        @Override
        public long xid() throws Exception {
            return WindowByName.find(TITLE);
        }

        @Override
        public MouseWindow mouseWindow() {
            return onFx(() -> MouseWindow.ofJavaFx(stage));
        }

        @Override
        public String next() throws InterruptedException {
            return lines.next();
        }

        @Override
        public void close() {
            onFx(() -> {
                stage.close();
                return null;
            });
            Platform.exit();
        }
    }
}
