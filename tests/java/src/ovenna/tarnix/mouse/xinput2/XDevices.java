package ovenna.tarnix.mouse.xinput2;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.PrintWriter;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;

import static org.junit.jupiter.api.Assertions.assertTrue;

/**
 * The xi_devices helper: X Input 2 master pointers made and removed on the display, their XTEST
 * slaves driven, the focus moved and the grabs looked at.
 */
final class XDevices implements AutoCloseable {
    /** A master pointer and the XTEST slave pointer that XTest moves it through. */
    static final class Master {
        final int master;
        final int slave;

        Master(int master, int slave) {
            this.master = master;
            this.slave = slave;
        }
    }

    /** One slave pointer: its device id and name. */
    static final class Slave {
        final int id;
        final String name;

        Slave(int id, String name) {
            this.id = id;
            this.name = name;
        }
    }

    private final Process process;
    private final PrintWriter in;
    private final BufferedReader out;

    XDevices() throws IOException {
        String path = System.getProperty("tarnix.test.xiDevices");
        assertTrue(path != null && !path.isEmpty(), "tarnix.test.xiDevices names the xi_devices helper");
        process = new ProcessBuilder(path).redirectError(ProcessBuilder.Redirect.INHERIT).start();
        in = new PrintWriter(process.getOutputStream(), true, StandardCharsets.UTF_8);
        out = new BufferedReader(new InputStreamReader(process.getInputStream(), StandardCharsets.UTF_8));
    }

    /** Runs one command and returns what follows "ok" in its answer. */
    String command(String line) throws IOException {
        in.println(line);
        String answer = out.readLine();
        if (answer == null || !(answer.equals("ok") || answer.startsWith("ok "))) {
            throw new AssertionError("xi_devices: " + line + " -> " + answer);
        }
        return answer.length() > 3 ? answer.substring(3) : "";
    }

    Master add(String name) throws IOException {
        String[] ids = command("add " + name).split(" ");
        return new Master(Integer.parseInt(ids[0]), Integer.parseInt(ids[1]));
    }

    void remove(Master m) throws IOException {
        command("remove " + m.master);
    }

    List<Slave> slaves() throws IOException {
        List<Slave> slaves = new ArrayList<>();
        for (String s : command("slaves").split(" (?=\\d+:)")) {
            int colon = s.indexOf(':');
            slaves.add(new Slave(Integer.parseInt(s.substring(0, colon)), s.substring(colon + 1)));
        }
        return slaves;
    }

    void move(int slave, int dx, int dy) throws IOException {
        command("move " + slave + " " + dx + " " + dy);
    }

    void button(int slave, int button, boolean down) throws IOException {
        command("button " + slave + " " + button + (down ? " down" : " up"));
    }

    /** Swaps the device's own buttons 1 and 3, as a left-handed user's xinput set-button-map does. */
    void leftHanded(int slave) throws IOException {
        command("lefthanded " + slave);
    }

    void click(int slave, int button) throws IOException {
        button(slave, button, true);
        button(slave, button, false);
    }

    /** A mapped window of the helper's own. */
    long window() throws IOException {
        return Long.parseLong(command("window"));
    }

    void focus(long window) throws IOException {
        command("focus " + window);
    }

    long focused() throws IOException {
        return Long.parseLong(command("focused"));
    }

    /** Whether a client holds a grab on the device. */
    boolean grabbed(int slave) throws IOException {
        return command("grab " + slave).equals("grabbed");
    }

    /** Where a master pointer's cursor is: {x, y}. */
    int[] pointer(int master) throws IOException {
        String[] xy = command("pointer " + master).split(" ");
        return new int[] {Integer.parseInt(xy[0]), Integer.parseInt(xy[1])};
    }

    @Override
    public void close() throws InterruptedException {
        in.println("quit");
        in.close();
        process.waitFor();
    }
}
