// Raw X Input 2 events of one slave device, turned into the hub's reports.
#pragma once

#include <xcb/xinput.h>

#include <cstdint>

#include "../hub/device_hub.h"
#include "x11_xinput2_devices.h"

namespace tarnix::x11 {

// What the decoding keeps of one device from one event to the next.
struct Track {
    Axis x;
    Axis y;
    // Fractions of relative motion not reported yet, in units of 2^-32.
    int64_t restX = 0;
    int64_t restY = 0;
};

struct ScreenSize {
    int width = 0;
    int height = 0;
};

Track trackFor(const Pointer& pointer);

// A raw button press or release: false for what gives no report (the release of a wheel button,
// buttons that the standard mouse format has no place for).
bool buttonReport(uint32_t button, bool press, hub::Report& out);

// A raw motion event: relative X and Y summed, an absolute device's position in pixels of the
// screen. False when it moves neither X nor Y.
bool motionReport(const xcb_input_raw_motion_event_t* event, Track& track, ScreenSize screen, hub::Report& out);

}  // namespace tarnix::x11
