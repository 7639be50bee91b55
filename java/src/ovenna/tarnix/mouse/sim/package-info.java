/**
 * Simulated mice for the tests of programs that use tarnixmouse: see
 * {@link ovenna.tarnix.mouse.sim.SimulatedMice}, which plugs mice in and out, moves them, presses
 * their buttons, makes the input system fail and moves the library's clock.
 */
package ovenna.tarnix.mouse.sim;
