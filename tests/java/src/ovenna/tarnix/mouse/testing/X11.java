package ovenna.tarnix.mouse.testing;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/** What the X server says of a window, through xwininfo. */
public final class X11 {
    private X11() {}

    /** The geometries ("WxH") of the direct children of a window. */
    public static List<String> childGeometries(long window) throws IOException, InterruptedException {
        Process p = new ProcessBuilder("xwininfo", "-children", "-id", Long.toString(window))
                .redirectErrorStream(true).start();
        String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        p.waitFor();
        List<String> sizes = new ArrayList<>();
        Matcher m = Pattern.compile("^\\s+0x[0-9a-f]+ .*?: \\(.*?\\)\\s+(\\d+x\\d+)\\+", Pattern.MULTILINE)
                .matcher(out);
        while (m.find()) sizes.add(m.group(1));
        return sizes;
    }

    /** The id of the window with this name (a top-level window's title). */
    public static long windowNamed(String name) throws IOException, InterruptedException {
        Process p = new ProcessBuilder("xwininfo", "-name", name).redirectErrorStream(true).start();
        String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        p.waitFor();
        Matcher m = Pattern.compile("Window id: 0x([0-9a-f]+)").matcher(out);
        if (!m.find()) throw new AssertionError("no window named " + name + ": " + out);
        return Long.parseLong(m.group(1), 16);
    }
}
