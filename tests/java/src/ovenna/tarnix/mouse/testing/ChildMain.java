package ovenna.tarnix.mouse.testing;

import java.lang.reflect.Constructor;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.util.logging.Handler;
import java.util.logging.Level;
import java.util.logging.LogRecord;
import java.util.logging.Logger;

/** The entry point of a child JVM: invokes one test method, whose Child.run executes its body. */
public final class ChildMain {
    /** How a record of the library's logger is written on standard error. */
    static final String LOG_PREFIX = "tarnix log: ";

    // Held, so that the configuration is not collected with a logger nobody else refers to.
    private static final Logger LIBRARY_LOGGER = Logger.getLogger("ovenna.tarnix.mouse");

    private ChildMain() {}

    // Every record of the library's logger, on standard error alone, as "tarnix log: LEVEL message"
    // with System.Logger's level names.
    private static void captureLibraryLog() {
        LIBRARY_LOGGER.setUseParentHandlers(false);
        LIBRARY_LOGGER.setLevel(Level.ALL);
        LIBRARY_LOGGER.addHandler(new Handler() {
            @Override
            public void publish(LogRecord r) {
                String level = r.getLevel().intValue() <= Level.FINE.intValue() ? "DEBUG" : r.getLevel().getName();
                System.err.println(LOG_PREFIX + level + " " + r.getMessage());
                System.err.flush();
            }

            @Override
            public void flush() {
                System.err.flush();
            }

            @Override
            public void close() {
            }
        });
    }

    public static void main(String[] args) throws Throwable {
        captureLibraryLog();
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
