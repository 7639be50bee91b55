package ovenna.tarnix.mouse.api;

import java.awt.BorderLayout;
import java.awt.Canvas;
import java.awt.Component;
import java.awt.Container;
import java.awt.Dialog;
import java.awt.Frame;
import java.awt.Dimension;
import java.awt.Panel;
import java.awt.Window;
import java.lang.reflect.Method;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicReference;

import javax.swing.JDialog;
import javax.swing.JFrame;
import javax.swing.JPanel;

import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

import ovenna.tarnix.mouse.Delivery;
import ovenna.tarnix.mouse.MouseDeviceListener;
import ovenna.tarnix.mouse.TarnixMultiMouseEventSource;
import ovenna.tarnix.mouse.sim.SimulatedMice;
import ovenna.tarnix.mouse.testing.Child;
import ovenna.tarnix.mouse.testing.Rig;
import ovenna.tarnix.mouse.testing.X11;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static ovenna.tarnix.mouse.testing.Child.assertDiagnostics;

/**
 * Hosts of a source as programs build them: whenever and for whatever component it is opened, the
 * mice are set up once the window has the focus, bound to the component's own top-level window
 * (never a child window, never a dialog's owner), and nothing is printed.
 */
class ApiHostTest {
    private static final int ATTACHED = 3;
    private static final int MICE = ATTACHED - 1;

    /** A window built for a row: what has the focus, what the source is opened for. */
    private static final class Host {
        TestWindows.Focus focus;
        Window window;
        Component component;
        String title;
    }

    // Row: the host, then when the source is opened: "packed" (pack() only, shown and focused
    // later), "focused" (shown and focused), "behind" (shown, another window in front, brought
    // back later).
    @ParameterizedTest
    @ValueSource(strings = {
        "swing canvas, packed",
        "swing canvas, focused",
        "swing canvas, behind",
        "canvas in a panel in a frame, focused",
        "canvas in a panel in a frame, packed",
        "owned dialog, focused",
        "owned dialog, behind",
        "swing dialog, focused",
        "swing dialog, packed",
    })
    void theMiceAreBoundToTheTopLevelWindowOnceItHasTheFocus(String row) {
        Child.Result r = Child.run(row, () -> {
            String[] p = row.split(", ");
            String when = p[1];
            Rig.plugIn(ATTACHED);
            Host h = build(p[0], "tarnixmouse host " + ProcessHandle.current().pid());
            if (!when.equals("packed")) Rig.onEdt(() -> h.window.setVisible(true));
            Scene.TestFrame front = null;
            if (when.equals("behind")) {
                front = new Scene.TestFrame("tarnixmouse host in front");
                Scene.TestFrame shown = front;
                Rig.onEdt(() -> {
                    shown.setSize(100, 100);
                    shown.setVisible(true);
                });
                TestWindows.focusElsewhere(front, true);
            }
            if (when.equals("focused")) TestWindows.focus(h.focus, true);

            TarnixMultiMouseEventSource source = TarnixMultiMouseEventSource.open(h.component);
            LinkedBlockingQueue<String> added = new LinkedBlockingQueue<>();
            source.addMouseDeviceListener(new MouseDeviceListener() {
                @Override
                public void mouseAdded(int count) {
                    added.add("added " + count);
                }
            }, Delivery.PUMP_THREAD);

            if (when.equals("focused")) {
                assertEquals(MICE, source.getMouseCount(), "the mice are set up at open");
            } else {
                assertEquals(0, source.getMouseCount(), "no mouse before the focus");
                for (int m = 0; m < ATTACHED; m++) {
                    assertEquals(0, SimulatedMice.calls(m, "CreateDevice"), "mouse " + m + " before the focus");
                }
                if (when.equals("packed")) Rig.onEdt(() -> h.window.setVisible(true));
                if (front != null) TestWindows.focusElsewhere(front, false);
                TestWindows.focus(h.focus, true);
                List<String> announced = new ArrayList<>();
                for (int i = 1; i <= MICE; i++) {
                    String a = added.poll(Rig.PATIENCE_MS, TimeUnit.MILLISECONDS);
                    assertNotNull(a, "mouse " + i + " was not announced");
                    announced.add(a);
                }
                assertEquals(List.of("added 1", "added 2"), announced);
                assertEquals(MICE, source.getMouseCount());
            }

            long bound = SimulatedMice.window(0);
            assertEquals(X11.windowNamed(h.title), bound, "the bound window is the top-level window");
            for (int m = 0; m < ATTACHED; m++) {
                assertEquals(bound, SimulatedMice.window(m), "mouse " + m);
                assertEquals(1, SimulatedMice.calls(m, "SetCooperativeLevel"), "mouse " + m);
            }

            // A gain that only confirms the focus changes nothing; a loss and a gain take the mice
            // again; and they move.
            TestWindows.focus(h.focus, true);
            for (int m = 0; m < ATTACHED; m++) {
                assertEquals(1, SimulatedMice.calls(m, "SetCooperativeLevel"), "mouse " + m);
            }
            TestWindows.focus(h.focus, false);
            // The pump's own attempt to take the mice again, which fails while the window is in
            // the background, is over before the window comes back, as it is between real focus
            // changes.
            Rig.awaitIdle();
            TestWindows.focus(h.focus, true);
            for (int m = 0; m < ATTACHED; m++) {
                assertEquals(2, SimulatedMice.calls(m, "SetCooperativeLevel"), "mouse " + m);
            }
            Scene.Recorder recorder = new Scene.Recorder();
            source.addMultiMouseListener(recorder);
            Scene.move(1, 4, 5, 0);
            assertEquals(List.of(Rig.event(1, 0, 4, 5, 0, 0, 1)), recorder.calls());
            source.close();
        });
        assertDiagnostics(r);
    }

    // The rule for Windows, where the library binds the owner of a window it is handed: what the
    // source hands over instead, for each host, and that a probe leaves the window as it was.
    // Row: the host, then what is handed over.
    @ParameterizedTest
    @ValueSource(strings = {
        "swing frame -> the window",
        "owned dialog with a canvas -> the canvas",
        "owned dialog with a lightweight centre -> a probe",
        "swing dialog -> a probe",
        "swing dialog with a canvas in a panel -> the canvas",
    })
    void onWindowsAWindowWithAnOwnerIsReachedThroughAComponentInIt(String row) {
        Child.run(row, () -> {
            String[] p = row.split(" -> ");
            Rig.onEdt(() -> {
                Window w;
                Component own = null;
                switch (p[0]) {
                    case "swing frame":
                        w = new JFrame("a frame");
                        break;
                    case "owned dialog with a canvas":
                    case "owned dialog with a lightweight centre": {
                        Frame owner = new Frame("owner");
                        owner.setFocusableWindowState(false);
                        owner.setVisible(true);
                        Dialog d = new Dialog(owner, "owned");
                        own = p[0].endsWith("canvas") ? canvas() : new Component() {
                            private static final long serialVersionUID = 1L;
                        };
                        d.add(own, BorderLayout.CENTER);
                        w = d;
                        break;
                    }
                    case "swing dialog":
                        w = new JDialog();
                        ((JDialog) w).getContentPane().add(new JPanel());
                        break;
                    case "swing dialog with a canvas in a panel": {
                        JDialog d = new JDialog();
                        JPanel panel = new JPanel();
                        own = canvas();
                        panel.add(own);
                        d.getContentPane().add(panel);
                        w = d;
                        break;
                    }
                    default:
                        throw new IllegalArgumentException(p[0]);
                }
                w.setSize(200, 150);
                // The X server is shared with tests that need its focus: these take none.
                w.setFocusableWindowState(false);
                w.setVisible(true);
                List<Component> before = tree(w);
                Object target = bindingTarget(w);
                Component handed = (Component) invoke(target, "component");
                switch (p[1]) {
                    case "the window":
                        assertEquals(w, handed);
                        break;
                    case "the canvas":
                        assertEquals(own, handed);
                        break;
                    case "a probe":
                        assertEquals(false, handed.isLightweight(), "a heavyweight probe");
                        assertEquals(true, handed.isDisplayable(), "the probe has its native window");
                        assertEquals(w, heavyweightParent(handed), "the probe's window is a child of the dialog's");
                        break;
                    default:
                        throw new IllegalArgumentException(p[1]);
                }
                invoke(target, "release");
                assertEquals(before, tree(w), "the window's components after the probe");
                if (own != null && own.getParent() == w) {
                    assertEquals(own, ((BorderLayout) w.getLayout()).getLayoutComponent(BorderLayout.CENTER));
                }
            });
        });
    }

    private static Object bindingTarget(Window w) {
        try {
            Class<?> c = Class.forName("ovenna.tarnix.mouse.BindingTarget");
            Method of = c.getDeclaredMethod("of", Window.class, boolean.class);
            of.setAccessible(true);
            return of.invoke(null, w, true);
        } catch (ReflectiveOperationException e) {
            throw new AssertionError(e);
        }
    }

    private static Object invoke(Object target, String method) {
        try {
            Method m = target.getClass().getDeclaredMethod(method);
            m.setAccessible(true);
            return m.invoke(target);
        } catch (ReflectiveOperationException e) {
            throw new AssertionError(e);
        }
    }

    private static Component heavyweightParent(Component c) {
        Component p = c.getParent();
        while (p != null && p.isLightweight()) p = p.getParent();
        return p;
    }

    private static List<Component> tree(Container c) {
        List<Component> out = new ArrayList<>();
        for (Component child : c.getComponents()) {
            out.add(child);
            if (child instanceof Container) out.addAll(tree((Container) child));
        }
        return out;
    }

    private static Host build(String kind, String title) {
        AtomicReference<Host> out = new AtomicReference<>();
        Rig.onEdt(() -> {
            Host h = new Host();
            h.title = title;
            switch (kind) {
                case "swing canvas": {
                    Scene.TestFrame f = new Scene.TestFrame(title);
                    Canvas c = canvas();
                    f.getContentPane().add(c, BorderLayout.CENTER);
                    h.focus = f;
                    h.window = f;
                    h.component = c;
                    break;
                }
                case "canvas in a panel in a frame": {
                    TestWindows.AwtFrame f = new TestWindows.AwtFrame(title);
                    Panel outer = new Panel(new BorderLayout());
                    Panel inner = new Panel();
                    Canvas c = canvas();
                    inner.add(c);
                    outer.add(inner, BorderLayout.CENTER);
                    f.add(outer);
                    h.focus = f;
                    h.window = f;
                    h.component = c;
                    break;
                }
                case "owned dialog": {
                    TestWindows.AwtFrame owner = new TestWindows.AwtFrame(title + " owner");
                    owner.setSize(200, 150);
                    owner.setVisible(true);
                    TestWindows.AwtDialog d = new TestWindows.AwtDialog(owner, title);
                    // No text: the runtime's font code trips -Xcheck:jni.
                    Canvas c = canvas();
                    d.add(c);
                    h.focus = d;
                    h.window = d;
                    h.component = c;
                    break;
                }
                case "swing dialog": {
                    TestWindows.SwingDialog d = new TestWindows.SwingDialog(title);
                    JPanel panel = new JPanel();
                    panel.setPreferredSize(new Dimension(150, 100));
                    d.getContentPane().add(panel);
                    h.focus = d;
                    h.window = d;
                    h.component = panel;
                    break;
                }
                default:
                    throw new IllegalArgumentException(kind);
            }
            h.window.pack();
            out.set(h);
        });
        return out.get();
    }

    private static Canvas canvas() {
        Canvas c = new Canvas();
        c.setPreferredSize(new Dimension(160, 120));
        return c;
    }
}
