// Raw X Input 2 events of one slave device, turned into the hub's reports.
#pragma once

#include <xcb/xinput.h>

#include <cstdint>
#include <vector>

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
    // The scroll valuators, and the fractions of a 120th of a notch that they have not reported.
    std::vector<ScrollAxis> scrolls;
    double restWheel = 0;
    double restHWheel = 0;
    // The user's button mapping (buttonMap); empty: every button is itself.
    std::vector<uint8_t> buttonMap;

    bool scrollsSmoothly(bool horizontal) const;
};

struct ScreenSize {
    int width = 0;
    int height = 0;
};

Track trackFor(const Pointer& pointer);

// A raw button press or release: false for what gives no report (the release of a wheel button,
// buttons that the library has no place for). X's 4 and 5 are steps of the wheel, 6 and 7 of the
// horizontal wheel, 8 and 9 the fourth and fifth buttons.
bool buttonReport(uint32_t button, bool press, hub::Report& out);

// The same for a raw button of a device: its number as the user mapped it, and no wheel steps for
// a direction in which the device scrolls through a valuator, which reports the same turn in
// finer steps.
bool deviceButtonReport(uint32_t rawButton, bool press, const Track& track, hub::Report& out);

// A raw motion event: relative X and Y summed, an absolute device's position in pixels of the
// screen, the scroll valuators' motion in 120ths of a notch. False when it moves neither X nor Y
// nor a wheel.
bool motionReport(const xcb_input_raw_motion_event_t* event, Track& track, ScreenSize screen, hub::Report& out);

}  // namespace tarnix::x11
