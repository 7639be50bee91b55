/**
 * The tarnixmouse demo: one coloured cursor per mouse in a window, each drawn by the demo itself
 * at its mouse's virtual position; {@link ovenna.tarnix.mouse.demo.MultiMouseDemo} is its main
 * class ({@code --help} lists its options).
 */
package ovenna.tarnix.mouse.demo;
