// The kernel's event stream of one mouse (struct input_event, as read() of an event device gives
// it) cut into reports: a report is what came between two SYN_REPORTs. Pure: no device, no
// thread, so that every recorded shape of a real mouse can be fed to it in a test.
#pragma once

#include <linux/input.h>

#include <cstdint>
#include <vector>

#include "../hub/device_hub.h"

namespace tarnix::evdev {

// Buttons of a record, bit k: left, right, middle, side, extra, as the hub's bits are.
enum Button : uint8_t {
    kLeft = 1u << 0,
    kRight = 1u << 1,
    kMiddle = 1u << 2,
    kSide = 1u << 3,
    kExtra = 1u << 4,
};
constexpr int kButtons = 5;

// One report as the kernel gave it, with more than the hub takes today.
struct Record {
    int32_t dx = 0;
    int32_t dy = 0;
    // An absolute pointer's position, in the device's units, when the record has one.
    bool absolute = false;
    int32_t x = 0;
    int32_t y = 0;
    // Wheels in 120ths of a notch: the hi-res events where the device has them, else 120 a
    // notch. Away from the user and right are positive, as the kernel and the hub have them.
    int32_t wheel = 0;
    int32_t hwheel = 0;
    // Whether the wheels came from hi-res events.
    bool hiResWheel = false;
    uint8_t pressed = 0;
    uint8_t released = 0;
    // The SYN_REPORT's time, in microseconds of the clock that the reader set for the device
    // (EVIOCSCLOCKID); 0 for a record that no report of the device's carried.
    int64_t timeUs = 0;

    bool empty() const {
        return dx == 0 && dy == 0 && !absolute && wheel == 0 && hwheel == 0 && pressed == 0 && released == 0;
    }
};

// What the decoder needs to know of the device, from its capabilities.
struct Shape {
    // REL_WHEEL_HI_RES / REL_HWHEEL_HI_RES: the kernel then sends both forms of each notch.
    // Which one counts is told by the events themselves; kept for what the device is.
    bool hiResWheel = false;
    bool hiResHWheel = false;
    // An absolute pointer without BTN_LEFT: its BTN_TOUCH is the primary button.
    bool touchIsLeft = false;
};

class Decoder {
public:
    explicit Decoder(Shape shape = {}) : shape_(shape) {}

    // Takes one event; appends to out the records that it completes.
    void feed(const input_event& event, std::vector<Record>& out);

    // After a SYN_DROPPED and the SYN_REPORT that ends what was dropped: the buttons must be read
    // from the device (EVIOCGKEY) and handed to resync.
    bool needsResync() const { return resync_; }
    // keys: the device's key state, bit n of byte n / 8 for key code n, size bytes. Appends the
    // record of the buttons that changed while events were dropped, if any did.
    void resync(const uint8_t* keys, size_t size, std::vector<Record>& out);

    // An absolute pointer's position, read from the device (EVIOCGABS) after a SYN_DROPPED as
    // its buttons are: appends a record of it when it moved while events were dropped.
    void resyncPosition(int32_t x, int32_t y, std::vector<Record>& out);

    // The buttons held now, as the records so far have them.
    uint8_t held() const { return held_; }

private:
    void endRecord(std::vector<Record>& out, int64_t timeUs);
    void key(uint16_t code, int32_t value, std::vector<Record>& out, int64_t timeUs);

    Shape shape_;
    Record pending_;
    int32_t wheelNotches_ = 0;
    int32_t hwheelNotches_ = 0;
    int32_t wheelHiRes_ = 0;
    int32_t hwheelHiRes_ = 0;
    bool sawHiRes_ = false;
    bool sawHiResH_ = false;
    bool haveX_ = false;
    bool haveY_ = false;
    int32_t lastX_ = 0;
    int32_t lastY_ = 0;
    bool positionChanged_ = false;
    uint8_t held_ = 0;
    bool dropping_ = false;
    bool resync_ = false;
};

// The button of a key code; 0 for a key that is no mouse button.
uint8_t buttonOf(uint16_t code, const Shape& shape);

// The hub's report of a record: all five buttons, both wheels in 120ths, and the record's time
// in nanoseconds, which is the hub's clock only where the device's events are stamped by
// CLOCK_MONOTONIC (else the caller clears it, and the hub stamps the report). An absolute
// position is scaled by the caller first.
hub::Report toHubReport(const Record& record);

}  // namespace tarnix::evdev
