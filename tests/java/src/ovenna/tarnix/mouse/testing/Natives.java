package ovenna.tarnix.mouse.testing;

import java.awt.Component;
import java.lang.reflect.Constructor;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;

import ovenna.tarnix.mouse.TarnixMultiMouseEventSource;

/**
 * The native methods of the host class, called directly on a bare instance, so that a test drives
 * the library exactly as the class does and in any order it likes.
 */
public final class Natives {
    public final TarnixMultiMouseEventSource source;

    public Natives() {
        try {
            Constructor<TarnixMultiMouseEventSource> c = TarnixMultiMouseEventSource.class.getDeclaredConstructor();
            c.setAccessible(true);
            source = c.newInstance();
        } catch (InvocationTargetException e) {
            // The library loads here: its failure is the caller's to see.
            Throwable cause = e.getCause();
            if (cause instanceof RuntimeException) throw (RuntimeException) cause;
            if (cause instanceof Error) throw (Error) cause;
            throw new AssertionError(cause);
        } catch (ReflectiveOperationException e) {
            throw new AssertionError(e);
        }
    }

    private Object call(String name, Class<?>[] types, Object... args) {
        try {
            Method m = TarnixMultiMouseEventSource.class.getDeclaredMethod(name, types);
            m.setAccessible(true);
            return m.invoke(source, args);
        } catch (InvocationTargetException e) {
            Throwable cause = e.getCause();
            if (cause instanceof RuntimeException) throw (RuntimeException) cause;
            if (cause instanceof Error) throw (Error) cause;
            throw new AssertionError(cause);
        } catch (ReflectiveOperationException e) {
            throw new AssertionError(e);
        }
    }

    private static final Class<?> I = int.class;

    public int init(Component component) {
        return (Integer) call("init", new Class<?>[] {Component.class}, component);
    }

    public void getEvents() {
        call("getEvents", new Class<?>[0]);
    }

    public void gainedFocus() {
        call("gainedFocus", new Class<?>[0]);
    }

    public void terminate() {
        call("terminate", new Class<?>[0]);
    }

    public void setLocation(int mouse, int x, int y, int z) {
        call("setLocation", new Class<?>[] {I, I, I, I}, mouse, x, y, z);
    }

    public void setMotionConstraint(int minX, int maxX, int minY, int maxY, int minZ, int maxZ) {
        call("setMotionConstraint", new Class<?>[] {I, I, I, I, I, I}, minX, maxX, minY, maxY, minZ, maxZ);
    }

    public void setMotionConstraint(int mouse, int minX, int maxX, int minY, int maxY, int minZ, int maxZ) {
        call("setMotionConstraint", new Class<?>[] {I, I, I, I, I, I, I}, mouse, minX, maxX, minY, maxY, minZ, maxZ);
    }

    public void unsetMotionConstraint() {
        call("unsetMotionConstraint", new Class<?>[0]);
    }

    public void unsetMotionConstraint(int mouse) {
        call("unsetMotionConstraint", new Class<?>[] {I}, mouse);
    }

    public void setClickCountTimeSpan(long span) {
        call("setClickCountTimeSpan", new Class<?>[] {long.class}, span);
    }

    public long getClickCountTimeSpan() {
        return (Long) call("getClickCountTimeSpan", new Class<?>[0]);
    }
}
