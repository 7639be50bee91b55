#include "x11_xinput2_reports.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarnix::x11 {

namespace {

// X's buttons in the order of the standard mouse format: the right button is X's 3, the middle 2,
// and the fourth button is X's "back" (8).
constexpr uint8_t kPrimary = 1u << 0;
constexpr uint8_t kSecondary = 1u << 1;
constexpr uint8_t kThird = 1u << 2;
constexpr uint8_t kFourth = 1u << 3;
constexpr uint8_t kFifth = 1u << 4;
// A wheel step, in Windows' units.
constexpr int32_t kWheelDelta = 120;

int32_t clampToInt32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// Whole units of relative motion; the fraction waits in rest for the next event.
int32_t takeWhole(int64_t& rest, xcb_input_fp3232_t v) {
    // The rest is below one unit; a server's value far beyond any mouse's is held where the sum
    // cannot overflow.
    constexpr int64_t kMostUnits = int64_t{1} << 30;
    const int64_t units = std::clamp<int64_t>(v.integral, -kMostUnits, kMostUnits);
    rest += units * (int64_t{1} << 32) + v.frac;
    const int64_t whole = rest >= 0 ? rest >> 32 : -((-rest) >> 32);
    rest -= whole * (int64_t{1} << 32);
    return clampToInt32(whole);
}

double value(xcb_input_fp3232_t v) { return v.integral + v.frac / 4294967296.0; }

int32_t toPixels(const Axis& axis, double v, int size) {
    if (!(axis.max > axis.min) || size <= 0) return clampToInt32(std::llround(v));
    const double t = std::clamp((v - axis.min) / (axis.max - axis.min), 0.0, 1.0);
    return static_cast<int32_t>(std::lround(t * (size - 1)));
}

// Whole 120ths of a scroll valuator's motion; the fraction waits in rest. X scrolls down and
// right with growing values; the vertical wheel here is positive away from the user.
int32_t takeWheel(double& rest, const ScrollAxis& axis, double delta) {
    const double units = delta / axis.increment * kWheelDelta * (axis.horizontal ? 1 : -1);
    if (!std::isfinite(units)) return 0;
    rest += std::clamp(units, -1e9, 1e9);
    // A sum of fractions that should come to a whole 120th may fall short of it by a rounding.
    const double whole = std::trunc(rest + std::copysign(1e-6, rest));
    rest -= whole;
    return static_cast<int32_t>(whole);
}

}  // namespace

Track trackFor(const Pointer& pointer) {
    Track t;
    t.x = pointer.x;
    t.y = pointer.y;
    t.scrolls = pointer.scrolls;
    return t;
}

bool Track::scrollsSmoothly(bool horizontal) const {
    return std::any_of(scrolls.begin(), scrolls.end(),
                       [horizontal](const ScrollAxis& a) { return a.horizontal == horizontal; });
}

bool buttonReport(uint32_t button, bool press, hub::Report& out) {
    uint8_t bit = 0;
    switch (button) {
        case 1: bit = kPrimary; break;
        case 3: bit = kSecondary; break;
        case 2: bit = kThird; break;
        case 8: bit = kFourth; break;
        case 9: bit = kFifth; break;
        case 4:
        case 5:
            // A wheel step is a press and its release at once; the press is the step.
            if (!press) return false;
            out.wheel = button == 4 ? kWheelDelta : -kWheelDelta;
            return true;
        case 6:
        case 7:
            if (!press) return false;
            out.hwheel = button == 7 ? kWheelDelta : -kWheelDelta;
            return true;
        default:
            return false;
    }
    (press ? out.pressed : out.released) = bit;
    return true;
}

bool deviceButtonReport(uint32_t rawButton, bool press, const Track& track, hub::Report& out) {
    uint32_t button = rawButton;
    if (rawButton < track.buttonMap.size()) button = track.buttonMap[rawButton];
    if ((button == 4 || button == 5) && track.scrollsSmoothly(false)) return false;
    if ((button == 6 || button == 7) && track.scrollsSmoothly(true)) return false;
    return buttonReport(button, press, out);
}

bool motionReport(const xcb_input_raw_motion_event_t* event, Track& track, ScreenSize screen, hub::Report& out) {
    const uint32_t* mask = xcb_input_raw_button_press_valuator_mask(event);
    const int words = xcb_input_raw_button_press_valuator_mask_length(event);
    const xcb_input_fp3232_t* values = xcb_input_raw_button_press_axisvalues_raw(event);
    const int count = xcb_input_raw_button_press_axisvalues_raw_length(event);
    bool hasX = false;
    bool hasY = false;
    xcb_input_fp3232_t vx{0, 0};
    xcb_input_fp3232_t vy{0, 0};
    // The values are those of the set bits of the mask, in order.
    int k = 0;
    for (int bit = 0; bit < words * 32 && k < count; ++bit) {
        if ((mask[bit / 32] >> (bit % 32) & 1u) == 0) continue;
        if (bit == 0) {
            hasX = true;
            vx = values[k];
        } else if (bit == 1) {
            hasY = true;
            vy = values[k];
        } else {
            for (const ScrollAxis& axis : track.scrolls) {
                if (axis.number != bit) continue;
                int32_t& wheel = axis.horizontal ? out.hwheel : out.wheel;
                wheel = static_cast<int32_t>(std::clamp<int64_t>(
                    int64_t{wheel} + takeWheel(axis.horizontal ? track.restHWheel : track.restWheel, axis, value(values[k])),
                    std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
            }
        }
        ++k;
    }
    const bool wheeled = out.wheel != 0 || out.hwheel != 0;
    if (!hasX && !hasY) return wheeled;
    if (track.x.absolute) {
        // An axis that did not move keeps its last value.
        if (hasX) track.x.value = value(vx);
        if (hasY) track.y.value = value(vy);
        out.absolute = true;
        out.dx = toPixels(track.x, track.x.value, screen.width);
        out.dy = toPixels(track.y, track.y.value, screen.height);
        return true;
    }
    if (hasX) out.dx = takeWhole(track.restX, vx);
    if (hasY) out.dy = takeWhole(track.restY, vy);
    return true;
}

int64_t eventTimeNs(uint32_t serverMs, int64_t nowNs) {
    constexpr int64_t kNsPerMs = 1000000;
    // How long a read may come after its event and the server's time still be believed.
    constexpr int64_t kLatestReadMs = 60000;
    const int64_t nowMs = nowNs / kNsPerMs;
    // The server's time is the low 32 bits of the same count: how far it is behind, modulo 2^32.
    int64_t behind = static_cast<int64_t>(static_cast<uint32_t>(static_cast<uint64_t>(nowMs) - serverMs));
    if (behind >= (int64_t{1} << 31)) behind -= int64_t{1} << 32;
    if (behind < -1 || behind > kLatestReadMs) return nowNs;
    const int64_t latest = (nowMs - behind + 2) * kNsPerMs - 1;
    return latest < nowNs ? latest : nowNs;
}

}  // namespace tarnix::x11
