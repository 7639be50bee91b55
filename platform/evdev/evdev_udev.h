// What udev's database says of an event device beyond sysfs: the mouse's resolution and report
// rate from the hardware database (MOUSE_DPI), which the pointer speed's curves use.
#pragma once

#include <string>

namespace tarnix::evdev {

struct MouseResolution {
    int dpi = 0;           // 0: not known
    int reportRateHz = 0;  // 0: not known
};

// A MOUSE_DPI value: one or more "dpi[@hz]" separated by spaces, the default marked with '*';
// with none marked, the first. Anything that does not read as such is not known.
MouseResolution parseMouseDpi(const std::string& value);

// The MOUSE_DPI of <root>/sys/class/input/<node> from <root>/run/udev/data/c<major>:<minor>;
// not known where udev keeps no entry (no udev, or no hardware database match).
MouseResolution udevMouseResolution(const std::string& root, const std::string& node);

}  // namespace tarnix::evdev
