package ovenna.tarnix.mouse.testing;

import java.lang.reflect.Constructor;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;

/** The entry point of a child JVM: invokes one test method, whose Child.run executes its body. */
public final class ChildMain {
    private ChildMain() {}

    public static void main(String[] args) throws Throwable {
        Class<?> cls = Class.forName(args[0]);
        Constructor<?> ctor = cls.getDeclaredConstructor();
        ctor.setAccessible(true);
        Object test = ctor.newInstance();
        boolean parameterised = args.length > 2;
        Method m = parameterised ? cls.getDeclaredMethod(args[1], String.class) : cls.getDeclaredMethod(args[1]);
        m.setAccessible(true);
        try {
            if (parameterised) {
                m.invoke(test, args[2]);
            } else {
                m.invoke(test);
            }
        } catch (InvocationTargetException e) {
            e.getCause().printStackTrace();
            Runtime.getRuntime().halt(1);
        }
        System.err.println("the test method did not call Child.run");
        Runtime.getRuntime().halt(2);
    }
}
