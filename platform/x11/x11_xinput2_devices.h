// The pointer devices of an X server as X Input 2 lists them (XIQueryDevice): which are mice, and
// the X and Y valuators that a raw event's values are read against.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tarnix::x11 {

struct Axis {
    bool present = false;
    bool absolute = false;
    // An absolute valuator's range and its value when the device was listed.
    double min = 0;
    double max = 0;
    double value = 0;
};

// A valuator that scrolls (XIScrollClass): its value grows by increment for one step of the
// wheel, down or right.
struct ScrollAxis {
    uint16_t number = 0;
    bool horizontal = false;
    double increment = 0;
};

struct Pointer {
    uint16_t id = 0;
    uint16_t master = 0;  // the master it is attached to; 0 for a floating slave
    std::string name;
    // A virtual device that XTest drives: every master pointer has one.
    bool xtest = false;
    // Valuators 0 and 1: the server's X and Y of a pointer device.
    Axis x;
    Axis y;
    std::vector<ScrollAxis> scrolls;
};

// The enabled slave pointers, attached or floating, that move in X and Y, by device id; empty
// when the server does not answer.
std::vector<Pointer> queryPointers(xcb_connection_t* connection);

// What the server's input driver tells of a device beyond its name, where it does: the "Device
// Node" (/dev/input/eventN) and the "Device Product ID" (vendor, product).
struct DeviceProperties {
    std::string node;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
};

struct PropertyAtoms {
    xcb_atom_t productId = XCB_ATOM_NONE;
    xcb_atom_t node = XCB_ATOM_NONE;
};

// The atoms of the two properties, XCB_ATOM_NONE for one the server has never heard of.
PropertyAtoms propertyAtoms(xcb_connection_t* connection);
DeviceProperties deviceProperties(xcb_connection_t* connection, const PropertyAtoms& atoms, uint16_t device);

// The key of each pointer, in the order given: stable while the device is attached and, where the
// server names its node, the same when it comes back there; unique among the pointers.
std::vector<std::string> pointerKeys(const std::vector<Pointer>& pointers,
                                     const std::vector<DeviceProperties>& properties);
// The map from a device's own button numbers to those the user set (index: the device's button,
// value: the button it stands for; 0 disables it): the slave's own map (XI1's device button
// mapping, as xinput set-button-map sets it), and for a slave of the virtual core pointer the core
// pointer mapping after it (as xmodmap sets it). Empty where neither is set or the server does not
// answer: every button then is itself.
std::vector<uint8_t> buttonMap(xcb_connection_t* connection, const Pointer& pointer);

}  // namespace tarnix::x11
