#include "evdev_reports.h"

#include <algorithm>
#include <limits>

namespace tarnix::evdev {

namespace {

constexpr int32_t kNotch = 120;

int32_t clamped(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// Sums that the kernel's values, each within int32, cannot carry past int64 in one record.
int32_t add(int32_t sum, int32_t value) { return clamped(int64_t(sum) + value); }

int64_t microseconds(const input_event& e) {
    return int64_t(e.input_event_sec) * 1000000 + int64_t(e.input_event_usec);
}

}  // namespace

uint8_t buttonOf(uint16_t code, const Shape& shape) {
    switch (code) {
        case BTN_LEFT: return kLeft;
        case BTN_RIGHT: return kRight;
        case BTN_MIDDLE: return kMiddle;
        case BTN_SIDE: return kSide;
        case BTN_EXTRA: return kExtra;
        case BTN_TOUCH: return shape.touchIsLeft ? kLeft : 0;
        default: return 0;
    }
}

void Decoder::feed(const input_event& e, std::vector<Record>& out) {
    if (e.type == EV_SYN && e.code == SYN_DROPPED) {
        // What came before it in this report is incomplete, and what follows up to the next
        // SYN_REPORT too: all of it goes.
        pending_ = Record{};
        wheelNotches_ = hwheelNotches_ = wheelHiRes_ = hwheelHiRes_ = 0;
        positionChanged_ = false;
        dropping_ = true;
        return;
    }
    if (dropping_) {
        if (e.type == EV_SYN && e.code == SYN_REPORT) {
            dropping_ = false;
            resync_ = true;
        }
        return;
    }
    switch (e.type) {
        case EV_SYN:
            if (e.code == SYN_REPORT) endRecord(out, microseconds(e));
            break;
        case EV_REL:
            switch (e.code) {
                case REL_X: pending_.dx = add(pending_.dx, e.value); break;
                case REL_Y: pending_.dy = add(pending_.dy, e.value); break;
                case REL_WHEEL: wheelNotches_ = add(wheelNotches_, e.value); break;
                case REL_HWHEEL: hwheelNotches_ = add(hwheelNotches_, e.value); break;
                case REL_WHEEL_HI_RES:
                    wheelHiRes_ = add(wheelHiRes_, e.value);
                    sawHiRes_ = true;
                    break;
                case REL_HWHEEL_HI_RES:
                    hwheelHiRes_ = add(hwheelHiRes_, e.value);
                    sawHiResH_ = true;
                    break;
                default: break;
            }
            break;
        case EV_ABS:
            if (e.code == ABS_X) {
                lastX_ = e.value;
                haveX_ = positionChanged_ = true;
            } else if (e.code == ABS_Y) {
                lastY_ = e.value;
                haveY_ = positionChanged_ = true;
            }
            break;
        case EV_KEY: key(e.code, e.value, out, microseconds(e)); break;
        default: break;
    }
}

void Decoder::key(uint16_t code, int32_t value, std::vector<Record>& out, int64_t timeUs) {
    const uint8_t b = buttonOf(code, shape_);
    // 2 is the kernel's autorepeat, which a held button has no use for.
    if (b == 0 || (value != 0 && value != 1)) return;
    if (value == 1) {
        if ((held_ & b) != 0) return;
        // A release and a press again in one report: two reports, so that the press is not
        // taken for one that came before the release.
        if ((pending_.released & b) != 0) endRecord(out, timeUs);
        pending_.pressed |= b;
        held_ |= b;
    } else {
        if ((held_ & b) == 0) return;
        pending_.released |= b;
        held_ &= static_cast<uint8_t>(~b);
    }
}

void Decoder::endRecord(std::vector<Record>& out, int64_t timeUs) {
    Record& r = pending_;
    // The kernel sends a notch's hi-res events in the report that has its legacy one, so a
    // device's first hi-res event comes no later than the legacy one it would double; a device
    // that has the capability and never uses it keeps its notches.
    const bool hiRes = sawHiRes_;
    const bool hiResH = sawHiResH_;
    r.wheel = hiRes ? wheelHiRes_ : clamped(int64_t(wheelNotches_) * kNotch);
    r.hwheel = hiResH ? hwheelHiRes_ : clamped(int64_t(hwheelNotches_) * kNotch);
    r.hiResWheel = (hiRes && wheelHiRes_ != 0) || (hiResH && hwheelHiRes_ != 0);
    // A position needs both axes: until the device gave both, it is nowhere yet.
    if (positionChanged_ && haveX_ && haveY_) {
        r.absolute = true;
        r.x = lastX_;
        r.y = lastY_;
    }
    r.timeUs = timeUs;
    if (!r.empty()) out.push_back(r);
    pending_ = Record{};
    wheelNotches_ = hwheelNotches_ = wheelHiRes_ = hwheelHiRes_ = 0;
    positionChanged_ = false;
}

void Decoder::resync(const uint8_t* keys, size_t size, std::vector<Record>& out) {
    resync_ = false;
    uint8_t now = 0;
    for (uint16_t code : {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE, BTN_EXTRA, BTN_TOUCH}) {
        const size_t byte = code / 8;
        if (byte < size && (keys[byte] & (1u << (code % 8))) != 0) now |= buttonOf(code, shape_);
    }
    Record r;
    r.pressed = static_cast<uint8_t>(now & ~held_);
    r.released = static_cast<uint8_t>(held_ & ~now);
    held_ = now;
    if (!r.empty()) out.push_back(r);
}

void Decoder::resyncPosition(int32_t x, int32_t y, std::vector<Record>& out) {
    const bool moved = !haveX_ || !haveY_ || x != lastX_ || y != lastY_;
    lastX_ = x;
    lastY_ = y;
    haveX_ = haveY_ = true;
    if (!moved) return;
    Record r;
    r.absolute = true;
    r.x = x;
    r.y = y;
    out.push_back(r);
}

hub::Report toHubReport(const Record& record) {
    constexpr uint8_t kHubButtons = kLeft | kRight | kMiddle | kSide | kExtra;
    // A time that nanoseconds cannot hold is no time of this clock: the hub stamps the report.
    constexpr int64_t kLatestUs = std::numeric_limits<int64_t>::max() / 1000;
    hub::Report r;
    r.absolute = record.absolute;
    r.dx = record.absolute ? record.x : record.dx;
    r.dy = record.absolute ? record.y : record.dy;
    r.wheel = record.wheel;
    r.hwheel = record.hwheel;
    r.pressed = record.pressed & kHubButtons;
    r.released = record.released & kHubButtons;
    r.timeNs = record.timeUs > 0 && record.timeUs <= kLatestUs ? record.timeUs * 1000 : 0;
    return r;
}

}  // namespace tarnix::evdev
