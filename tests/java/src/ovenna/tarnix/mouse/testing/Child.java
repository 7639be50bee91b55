package ovenna.tarnix.mouse.testing;

import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Map;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.TimeUnit;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.fail;

/**
 * Runs the body of a test in a JVM of its own. The library keeps one state per process and is
 * started once, so every scenario needs a fresh process; the child's standard output, where the
 * library prints its diagnostics, comes back to the test.
 *
 * <p>Call {@link #run} from a test method: in the parent it starts a child JVM that invokes the
 * same test method, in which {@code run} executes the body and ends the process.
 */
public final class Child {
    private static final String CHILD_PROPERTY = "tarnix.test.child";
    private static final long TIMEOUT_SECONDS = 120;

    /** The body of a scenario. */
    public interface Body {
        void run() throws Exception;
    }

    /** What a child printed and how it ended. */
    public static final class Result {
        public final int exitCode;
        public final String stdout;
        public final String stderr;

        Result(int exitCode, String stdout, String stderr) {
            this.exitCode = exitCode;
            this.stdout = stdout;
            this.stderr = stderr;
        }

        /** The child's standard output as lines. */
        public List<String> lines() {
            List<String> lines = new ArrayList<>(Arrays.asList(stdout.split("\n", -1)));
            if (!lines.isEmpty() && lines.get(lines.size() - 1).isEmpty()) lines.remove(lines.size() - 1);
            return lines;
        }

        /** The library's diagnostics: the child's standard output, where the tests print nothing. */
        public List<String> diagnostics() {
            return lines();
        }

        /**
         * What the source's logger got: "LEVEL message" per record, in order, with
         * System.Logger's level names (DEBUG, WARNING).
         */
        public List<String> logged() {
            List<String> out = new ArrayList<>();
            for (String l : stderr.split("\n")) {
                if (l.startsWith(ChildMain.LOG_PREFIX)) out.add(l.substring(ChildMain.LOG_PREFIX.length()));
            }
            return out;
        }

        /** How many lines of standard output equal {@code line}. */
        public long count(String line) {
            return lines().stream().filter(line::equals).count();
        }

        @Override
        public String toString() {
            return "exit " + exitCode + "\n--- stdout\n" + stdout + "--- stderr\n" + stderr;
        }
    }

    private Child() {}

    /** True inside a child JVM. */
    public static boolean inChild() {
        return Boolean.getBoolean(CHILD_PROPERTY);
    }

    /** Runs {@code body} in a child JVM and returns what it did; it must end normally. */
    public static Result run(Body body, String... jvmOptions) {
        return expectSuccess(runCase(null, body, jvmOptions));
    }

    /**
     * The same for a parameterised test whose only parameter is the String {@code caseName}: the
     * child invokes the test method with it.
     */
    public static Result run(String caseName, Body body, String... jvmOptions) {
        return expectSuccess(runCase(caseName, body, jvmOptions));
    }

    /**
     * The same, with the child started in {@code directory} and with {@code environment} added to
     * the parent's, as a host program of the user's own may start it.
     */
    public static Result runIn(File directory, Map<String, String> environment, String caseName, Body body,
            String... jvmOptions) {
        return expectSuccess(runCase(directory, environment, caseName, body, false, jvmOptions));
    }

    /**
     * The same for a body that draws text: the runtime's own font code (sun.font) makes JNI calls
     * that -Xcheck:jni warns about; a warning raised anywhere else still fails.
     */
    public static Result runDrawingText(Body body, String... jvmOptions) {
        return expectSuccess(runCase(null, Map.of(), null, body, true, jvmOptions));
    }

    /** The same, with the given environment (an X server of the body's own, say). */
    public static Result runDrawingTextIn(Map<String, String> environment, Body body, String... jvmOptions) {
        return expectSuccess(runCase(null, environment, null, body, true, jvmOptions));
    }

    private static Result expectSuccess(Result r) {
        if (r.exitCode != 0) fail("the child failed: " + r);
        return r;
    }

    private static Result runCase(String caseName, Body body, String... jvmOptions) {
        return runCase(null, Map.of(), caseName, body, false, jvmOptions);
    }

    private static Result runCase(File directory, Map<String, String> environment, String caseName, Body body,
            boolean drawsText, String... jvmOptions) {
        if (inChild()) {
            runHere(body);
            throw new AssertionError("unreachable");
        }
        StackWalker.StackFrame caller = StackWalker.getInstance()
                .walk(frames -> frames.filter(f -> !f.getClassName().equals(Child.class.getName()))
                        .findFirst().orElseThrow());
        Result r = launch(directory, environment, caller.getClassName(), caller.getMethodName(), caseName,
                jvmOptions);
        if (drawsText) {
            assertNoJniWarningsButTheFonts(r);
        } else {
            assertNoJniWarnings(r);
        }
        return r;
    }

    private static void runHere(Body body) {
        int code = 0;
        try {
            body.run();
        } catch (Throwable t) {
            t.printStackTrace();
            code = 1;
        }
        System.out.flush();
        System.err.flush();
        Runtime.getRuntime().halt(code);
    }

    /** -Xcheck:jni reports misuse of JNI as warnings; any of them fails the test. */
    public static void assertNoJniWarnings(Result r) {
        for (String stream : new String[] {r.stdout, r.stderr}) {
            assertFalse(stream.contains("WARNING in native method")
                            || stream.contains("FATAL ERROR in native method")
                            || stream.contains("JNI local refs"),
                    "JNI warnings: " + r);
        }
    }

    private static void assertNoJniWarningsButTheFonts(Result r) {
        java.util.regex.Pattern warning =
                java.util.regex.Pattern.compile("(WARNING|FATAL ERROR) in native method: [^\\n]*\\n\\s+at ([\\w.$]+)");
        for (String stream : new String[] {r.stdout, r.stderr}) {
            java.util.regex.Matcher m = warning.matcher(stream);
            while (m.find()) {
                if (!m.group(2).startsWith("sun.font.")) fail("JNI warning in " + m.group(2) + ": " + r);
            }
            assertFalse(stream.contains("JNI local refs"), "JNI warnings: " + r);
        }
    }

    private static Result launch(File directory, Map<String, String> environment, String className,
            String methodName, String caseName, String... jvmOptions) {
        List<String> cmd = new ArrayList<>();
        cmd.add(System.getProperty("java.home") + "/bin/java");
        cmd.add("-Xcheck:jni");
        // No performance-data file: the JVM says on standard output, where the library's
        // diagnostics are compared, when another process holds one of the same name.
        cmd.add("-XX:-UsePerfData");
        cmd.add("-D" + CHILD_PROPERTY + "=true");
        cmd.add("-Djava.library.path=" + System.getProperty("java.library.path"));
        cmd.add("-cp");
        cmd.add(System.getProperty("java.class.path"));
        cmd.addAll(Arrays.asList(jvmOptions));
        cmd.add(ChildMain.class.getName());
        cmd.add(className);
        cmd.add(methodName);
        if (caseName != null) cmd.add(caseName);
        try {
            ProcessBuilder builder = new ProcessBuilder(cmd).directory(directory);
            // An empty value takes the variable away: a child without DISPLAY, say.
            environment.forEach((name, value) -> {
                if (value.isEmpty()) {
                    builder.environment().remove(name);
                } else {
                    builder.environment().put(name, value);
                }
            });
            Process p = builder.start();
            p.getOutputStream().close();
            CompletableFuture<String> out = drain(p.getInputStream());
            CompletableFuture<String> err = drain(p.getErrorStream());
            if (!p.waitFor(TIMEOUT_SECONDS, TimeUnit.SECONDS)) {
                p.destroyForcibly().waitFor();
                fail("the child did not end within " + TIMEOUT_SECONDS + " s: " + className + "."
                        + methodName + "\n--- stdout\n" + out.join() + "--- stderr\n" + err.join());
            }
            return new Result(p.exitValue(), out.join(), err.join());
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new AssertionError(e);
        }
    }

    private static CompletableFuture<String> drain(InputStream in) {
        return CompletableFuture.supplyAsync(() -> {
            try (in) {
                ByteArrayOutputStream buf = new ByteArrayOutputStream();
                in.transferTo(buf);
                return buf.toString(StandardCharsets.UTF_8);
            } catch (IOException e) {
                throw new UncheckedIOException(e);
            }
        });
    }

    /** The expected lines of standard output, in order. */
    public static void assertDiagnostics(Result r, String... lines) {
        assertEquals(Arrays.asList(lines), r.diagnostics(), r.toString());
    }
}
