package ovenna.tarnix.mouse;

/**
 * A {@link MultiMouseListener} with one method per kind of event, each doing nothing: override
 * those you need, as with {@link java.awt.event.MouseAdapter}.
 */
public abstract class MultiMouseAdapter implements MultiMouseListener {
    /** An adapter; it does nothing until a method is overridden. */
    protected MultiMouseAdapter() {}

    /**
     * Calls the method for the kind of the event; an unknown kind is ignored. Override the methods
     * per kind rather than this one.
     *
     * @param event what happened
     */
    @Override
    public void mouseEvent(MultiMouseEvent event) {
        switch (event.getKind()) {
            case MultiMouseEvent.MOUSE_PRESSED: mousePressed(event); break;
            case MultiMouseEvent.MOUSE_RELEASED: mouseReleased(event); break;
            case MultiMouseEvent.MOUSE_CLICKED: mouseClicked(event); break;
            case MultiMouseEvent.MOUSE_MOVED: mouseMoved(event); break;
            case MultiMouseEvent.MOUSE_DRAGGED: mouseDragged(event); break;
            case MultiMouseEvent.MOUSE_WHEEL: mouseWheelMoved(event); break;
            default: break;
        }
    }

    /**
     * A button went down.
     *
     * @param event a {@link MultiMouseEvent#MOUSE_PRESSED} event
     */
    public void mousePressed(MultiMouseEvent event) {}

    /**
     * A button went up; a click follows if the mouse had not moved since the press.
     *
     * @param event a {@link MultiMouseEvent#MOUSE_RELEASED} event
     */
    public void mouseReleased(MultiMouseEvent event) {}

    /**
     * A button went up where it went down.
     *
     * @param event a {@link MultiMouseEvent#MOUSE_CLICKED} event with its click count
     */
    public void mouseClicked(MultiMouseEvent event) {}

    /**
     * The mouse moved with no button held.
     *
     * @param event a {@link MultiMouseEvent#MOUSE_MOVED} event
     */
    public void mouseMoved(MultiMouseEvent event) {}

    /**
     * The mouse moved with a button held.
     *
     * @param event a {@link MultiMouseEvent#MOUSE_DRAGGED} event
     */
    public void mouseDragged(MultiMouseEvent event) {}

    /**
     * A wheel turned. {@link MultiMouseEvent#getWheelDelta()} has AWT's sign: positive when the
     * wheel turned towards the user; {@link MultiMouseEvent#getHorizontalWheelDelta()} is positive
     * to the right. Both are in 120ths of a notch.
     *
     * @param event a {@link MultiMouseEvent#MOUSE_WHEEL} event
     */
    public void mouseWheelMoved(MultiMouseEvent event) {}
}
