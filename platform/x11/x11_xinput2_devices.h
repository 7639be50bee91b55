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

struct Pointer {
    uint16_t id = 0;
    std::string name;
    // A virtual device that XTest drives: every master pointer has one.
    bool xtest = false;
    // Valuators 0 and 1: the server's X and Y of a pointer device.
    Axis x;
    Axis y;
};

// The enabled slave pointers, attached or floating, that move in X and Y, by device id; empty
// when the server does not answer.
std::vector<Pointer> queryPointers(xcb_connection_t* connection);

}  // namespace tarnix::x11
