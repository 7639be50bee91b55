package ovenna.tarnix.mouse.xinput2;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.OutputStream;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;

import org.junit.jupiter.api.Test;

import ovenna.tarnix.mouse.MouseWindow;
import ovenna.tarnix.mouse.testing.Child;
import ovenna.tarnix.mouse.testing.PrivateXServer;

import static org.junit.jupiter.api.Assertions.assertTrue;

/**
 * A GLFW 3 window, as LWJGL and libGDX games have one, made by a small program of GLFW's own
 * (glfw_window), bound by the X window id that glfwGetX11Window gives; its focus is watched by the
 * library, since no Java toolkit tells it.
 */
class GlfwWindowTest {
    @Test
    void aGlfwWindowByItsNativeHandle() throws Exception {
        try (PrivateXServer x = PrivateXServer.forTest()) {
            ToolkitStory.check(Child.runIn(null, PrivateXServer.environment(x), null,
                    () -> ToolkitStory.tell(GlfwWindow::start, false),
                    ToolkitStory.options("-Dtarnix.test.glfwWindow=" + System.getProperty("tarnix.test.glfwWindow", ""))));
        }
    }

    @Test
    void aGlfwWindowsMiceReadInTheBackground() throws Exception {
        try (PrivateXServer x = PrivateXServer.forTest()) {
            ToolkitStory.check(Child.runIn(null, PrivateXServer.environment(x), null,
                    () -> ToolkitStory.tellInBackground(GlfwWindow::start),
                    ToolkitStory.options("-Dtarnix.test.glfwWindow=" + System.getProperty("tarnix.test.glfwWindow", ""))));
        }
    }

    private static final class GlfwWindow implements ToolkitStory.ToolkitWindow {
        private final Process process;
        private final OutputStream in;
        private final long xid;
        private final ToolkitStory.Lines presses = new ToolkitStory.Lines();

        static GlfwWindow start() {
            try {
                return new GlfwWindow();
            } catch (IOException e) {
                throw new UncheckedIOException(e);
            }
        }

        private GlfwWindow() throws IOException {
            String path = System.getProperty("tarnix.test.glfwWindow");
            assertTrue(path != null && !path.isEmpty(), "tarnix.test.glfwWindow names the glfw_window program");
            process = new ProcessBuilder(path).redirectError(ProcessBuilder.Redirect.INHERIT).start();
            in = process.getOutputStream();
            BufferedReader out = new BufferedReader(new InputStreamReader(process.getInputStream(), StandardCharsets.UTF_8));
            String first = out.readLine();
            assertTrue(first != null && first.startsWith("window "), "glfw_window said " + first);
            xid = Long.parseLong(first.substring("window ".length()));
            Thread reader = new Thread(() -> {
                try {
                    for (String l; (l = out.readLine()) != null;) {
                        // GLFW's buttons: 0 the left, 1 the right.
                        if (l.equals("press 0")) presses.add("press primary");
                        if (l.equals("press 1")) presses.add("press secondary");
                    }
                } catch (IOException e) {
                    // The program ended.
                }
            }, "glfw_window reader");
            reader.setDaemon(true);
            reader.start();
        }

        @Override
        public long xid() {
            return xid;
        }

        @Override
        public MouseWindow mouseWindow() {
            return MouseWindow.ofNativeHandle(xid);
        }

        @Override
        public String next() throws InterruptedException {
            return presses.next();
        }

        @Override
        public void close() throws Exception {
            in.close();
            process.waitFor();
        }
    }
}
