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
    // The time of the device's last report: its times never go back.
    int64_t lastTimeNs = 0;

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

// When an event happened, in nanoseconds of CLOCK_MONOTONIC, from the server's time of it (X's
// timestamp: milliseconds, cut to 32 bits) and the time it was read (nowNs): an X server on
// Linux keeps its time on CLOCK_MONOTONIC, so a read that comes late still tells when the event
// was. The event was in the server's millisecond or the next (a coarse clock lags by one), and
// not after it was read. A server time that cannot be the same clock's (ahead of the read, or
// further behind than any read waits) says nothing: the time of the read stands.
int64_t eventTimeNs(uint32_t serverMs, int64_t nowNs);

}  // namespace tarnix::x11
