/**
 * Mouse events from several physical mice, told apart, in a Java program.
 *
 * <p>{@link ovenna.tarnix.mouse.TarnixMultiMouseEventSource} is the entry point: opened for a
 * component of a window, it binds every attached mouse to that window and reports each mouse's
 * events ({@link ovenna.tarnix.mouse.MultiMouseEvent}, with the mouse's device, seat and index) to
 * {@link ovenna.tarnix.mouse.MultiMouseListener}s, and mice plugged in or out to
 * {@link ovenna.tarnix.mouse.MouseDeviceListener}s. Every mouse has a virtual position of its own,
 * which {@link ovenna.tarnix.mouse.MotionConstraint} can hold inside a box, and a seat
 * ({@link ovenna.tarnix.mouse.MouseDevice#getSeat()}) that stays with it while it is attached,
 * where its index moves as other mice come and go. The window may be of any toolkit
 * ({@link ovenna.tarnix.mouse.MouseWindow}: AWT, a native handle such as GLFW's, SWT, JavaFX), and
 * the mice held for it alone or shared with the desktop ({@link ovenna.tarnix.mouse.Access}). Over
 * the simulated mice of the Linux build a source may also be opened with no window at all
 * ({@link ovenna.tarnix.mouse.TarnixMultiMouseEventSource#openWithoutWindow()}), for tests on a
 * machine with no display.
 *
 * <h2>Cursors</h2>
 * The library draws nothing: it reports positions. A program that shows a cursor per mouse draws
 * them itself, and usually hides the system's cursor over its window (a blank
 * {@link java.awt.Cursor}), since the system's one cursor follows all mice together.
 *
 * <h2>One source at a time</h2>
 * The native library keeps one state per process, so one source is open at a time. Once a source
 * is closed (or its window disposed, which closes it) a new one can be opened, for the same window
 * or another; the library starts afresh for it.
 *
 * <h2>Diagnostics</h2>
 * What the native library and the source have to say goes to the {@link java.lang.System.Logger}
 * named {@code ovenna.tarnix.mouse}, from the library's load on: one line per open naming the input
 * system and the mice set up, and what a user should know of the set-up (devices left out), at
 * {@link java.lang.System.Logger.Level#INFO}; what was set up (the window each mouse is bound to)
 * at {@link java.lang.System.Logger.Level#DEBUG}; what failed or was refused, a property value the
 * library does not take included, at {@link java.lang.System.Logger.Level#WARNING}. Nothing of it
 * goes to standard output.
 *
 * <h2>Native access</h2>
 * The package loads a native library. From Java 24 on, the runtime warns about that unless native
 * access is enabled for it: {@code --enable-native-access=ovenna.tarnix.mouse} on the module path
 * (with {@code ,ovenna.tarnix.mouse.sim} for tests over the simulated mice),
 * {@code --enable-native-access=ALL-UNNAMED} on the class path, or
 * {@code Enable-Native-Access: ALL-UNNAMED} in the manifest of an executable jar.
 */
package ovenna.tarnix.mouse;
