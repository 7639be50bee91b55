package ovenna.tarnix.mouse;

import java.util.Objects;

/**
 * One physical mouse, as a source knows it: the same object for as long as the mouse stays
 * attached, whatever else is plugged in or out, with its position, box and held buttons kept
 * through such changes.
 *
 * <p>{@link #getId()} is the same for the same mouse plugged in again where the input system can
 * tell: with Raw Input it comes from the device's interface path, so a mouse plugged into the same
 * port again has the same id; with X Input 2 from the device's name and its device node where the
 * server names one; with DirectInput from the instance GUID that Windows keeps for the device.
 * A mouse plugged in again is a new {@code MouseDevice} with that same id.
 *
 * <p>Its index, the one that {@link MultiMouseEvent#getMouse()} and the settings take, is where the
 * mouse stands in the order of the last enumeration, and may change when other mice come or go;
 * read it when you need it. Its seat ({@link #getSeat()}) does not: "player 2 keeps mouse 2".
 * Instances are made by the source only.
 */
public final class MouseDevice {
    private final String id;
    private final String name;
    private final String productName;
    private final int vendorId;
    private final int productId;
    private final boolean absolute;
    private volatile int index;
    private volatile int seat = -1;

    MouseDevice(String id, String name, String productName, int vendorId, int productId, boolean absolute, int index) {
        this.id = Objects.requireNonNull(id, "id");
        this.name = Objects.requireNonNull(name, "name");
        this.productName = Objects.requireNonNull(productName, "productName");
        this.vendorId = vendorId;
        this.productId = productId;
        this.absolute = absolute;
        this.index = index;
    }

    /**
     * The mouse's id: the instance GUID that the input system reports for it, as
     * {@code "{6F1D2B61-D5A0-11CF-BFC7-444553540000}"}.
     *
     * @return the id
     */
    public String getId() {
        return id;
    }

    /**
     * The name the input system gives the mouse (the HID product string with Raw Input where the
     * device has one, else "Mouse"; the X device name; DirectInput's instance name).
     *
     * @return the name, never null
     */
    public String getName() {
        return name;
    }

    /**
     * The product's name where the input system tells it apart from the instance's, else the
     * same as {@link #getName()} or empty.
     *
     * @return the product name, never null
     */
    public String getProductName() {
        return productName;
    }

    /**
     * The USB or Bluetooth vendor id, where the input system has it.
     *
     * @return 0 .. 0xFFFF; 0 if unknown
     */
    public int getVendorId() {
        return vendorId;
    }

    /**
     * The USB or Bluetooth product id, where the input system has it.
     *
     * @return 0 .. 0xFFFF; 0 if unknown
     */
    public int getProductId() {
        return productId;
    }

    /**
     * Whether the device reports positions rather than motion (a tablet, a touch screen, a
     * virtual machine's pointer), where the input system tells.
     *
     * @return true for an absolute device known as such
     */
    public boolean isAbsolute() {
        return absolute;
    }

    /**
     * The mouse's index now.
     *
     * @return 0 .. mouse count - 1, or -1 once the mouse is gone or the source closed
     */
    public int getIndex() {
        return index;
    }

    /**
     * The mouse's seat: a small number, from 0, that the mouse keeps for as long as it stays
     * attached, whatever other mice come or go. A mouse takes, when it arrives, the seat assigned
     * to its id with {@link TarnixMultiMouseEventSource#assignSeat(String, int)} if that seat is
     * free; else the seat the same mouse (the same id) last had while this source is open, if that
     * is free; else the lowest seat free. A new source deals the seats afresh. So the first mice set up take seats 0, 1, 2, ... in the order of
     * their indices, a mouse plugged in takes the lowest seat that an unplugged one left, and a
     * mouse that comes back while its seat is still free gets it back.
     *
     * @return 0 or more; after the mouse went, the seat it had
     */
    public int getSeat() {
        return seat;
    }

    void setSeat(int seat) {
        this.seat = seat;
    }

    /**
     * Whether the mouse is still attached and read by the source.
     *
     * @return false once it was removed or the source closed
     */
    public boolean isAttached() {
        return index >= 0;
    }

    void setIndex(int index) {
        this.index = index;
    }

    /** As {@code MouseDevice[1, seat 0, "USB Optical Mouse", 046D:C077, {…}]}. */
    @Override
    public String toString() {
        return "MouseDevice[" + (index >= 0 ? Integer.toString(index) : "gone") + ", seat " + seat + ", \"" + name
                + "\", " + String.format("%04X:%04X", vendorId, productId) + ", " + id + "]";
    }
}
