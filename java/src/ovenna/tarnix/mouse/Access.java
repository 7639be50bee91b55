package ovenna.tarnix.mouse;

/**
 * How the source holds the mice: for its window alone, or shared with the rest of the desktop.
 * Either way every mouse is reported apart, with its own virtual position and box, while the window
 * has the focus.
 */
public enum Access {
    /**
     * The mice are the window's alone while it has the focus: the system's cursor stays put and the
     * window's own widgets, and every other program, get nothing from them. Where the input system
     * allows (see the README), this is what a game or a shared screen with one cursor per person wants.
     */
    EXCLUSIVE,
    /**
     * The mice go on moving the system's cursor and clicking the window's own buttons and menus, and
     * are reported apart all the same: nothing is grabbed, the cursor is not confined, and the
     * system's own mouse messages are not held back.
     */
    SHARED,
    /**
     * As {@link #SHARED}, and the mice are read also while another window has the focus: for a
     * program that tells the mice apart behind the user's other programs (a classroom's monitor,
     * say). The mice are set up at once, whatever has the focus, and nothing is taken again when
     * the window regains it.
     */
    SHARED_IN_BACKGROUND
}
