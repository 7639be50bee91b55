package ovenna.tarnix.mouse;

import java.awt.Component;
import java.util.concurrent.CopyOnWriteArrayList;

/**
 * Mouse events from several physical mice, told apart.
 */
public final class TarnixMultiMouseEventSource {
    static {
        NativeLibrary.load();
    }

    private final CopyOnWriteArrayList<MultiMouseListener> mouseListeners = new CopyOnWriteArrayList<>();
    private final CopyOnWriteArrayList<MouseDeviceListener> deviceListeners = new CopyOnWriteArrayList<>();
    private volatile int mouseCount;

    private TarnixMultiMouseEventSource() {}

    /** Adds a listener for the events of every mouse. */
    public void addMultiMouseListener(MultiMouseListener listener) {
        mouseListeners.add(listener);
    }

    /** Adds a listener for mice plugged in or out. */
    public void addMouseDeviceListener(MouseDeviceListener listener) {
        deviceListeners.add(listener);
    }

    /** The number of mice that can be told apart now. */
    public int getMouseCount() {
        return mouseCount;
    }

    private native int init(Component component);

    private native void getEvents();

    private native void gainedFocus();

    private native void terminate();

    private native void setLocation(int mouse, int x, int y, int z);

    private native void setMotionConstraint(int minX, int maxX, int minY, int maxY, int minZ, int maxZ);

    private native void setMotionConstraint(int mouse, int minX, int maxX, int minY, int maxY, int minZ, int maxZ);

    private native void unsetMotionConstraint();

    private native void unsetMotionConstraint(int mouse);

    private native void setClickCountTimeSpan(long span);

    private native long getClickCountTimeSpan();

    private void generateMouseEvent(int kind, int buttons, int x, int y, int z, int clickCount, int mouse) {
        MultiMouseEvent event = new MultiMouseEvent(kind, buttons, x, y, z, clickCount, mouse);
        for (MultiMouseListener l : mouseListeners) {
            l.mouseEvent(event);
        }
    }

    private void addDevice() {
        int count = ++mouseCount;
        for (MouseDeviceListener l : deviceListeners) {
            l.mouseAdded(count);
        }
    }

    private void removeDevice() {
        int count = Math.max(0, --mouseCount);
        mouseCount = count;
        for (MouseDeviceListener l : deviceListeners) {
            l.mouseRemoved(count);
        }
    }
}
