// The kernel's event devices as sysfs lists them (/sys/class/input/event*/device): which are
// mice, what they are called, and the key that tells one from another across plug-ins.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "evdev_reports.h"
#include "evdev_udev.h"

namespace tarnix::evdev {

// A capability bitmap as sysfs writes it: words of the kernel's long in hex, the highest first.
class Bits {
public:
    static Bits parse(const std::string& text);
    bool has(unsigned bit) const;

private:
    std::vector<uint64_t> words_;  // lowest first, 64 bits each
};

struct Capabilities {
    Bits ev, key, rel, abs, prop;
};

enum class Kind {
    kNotAMouse,
    // REL_X and REL_Y and BTN_LEFT.
    kRelative,
    // ABS_X and ABS_Y and BTN_TOUCH or BTN_LEFT, and not a touchpad, whose positions are a
    // finger's on the pad and not the pointer's.
    kAbsolute,
};

Kind classify(const Capabilities& caps);

struct DeviceRecord {
    std::string node;  // "event5"
    int number = -1;   // 5
    std::string name;
    std::string phys;
    std::string uniq;
    uint16_t bustype = 0;
    uint16_t vendor = 0;
    uint16_t product = 0;
    uint16_t version = 0;
    // The /dev/input/by-path entry that names the node, if there is one.
    std::string byPath;
    Kind kind = Kind::kNotAMouse;
    Shape shape;
    // udev's MOUSE_DPI, where its database has one for the node.
    MouseResolution resolution;
    // For the hub: unique among the devices listed with it.
    std::string key;
};

// The key from what stays the same for the same device: where it is plugged in (by-path), else
// its serial (uniq, a Bluetooth device's address) with its ids, else phys, else its node.
std::string stableKey(const DeviceRecord& device);

// The device behind <root>/sys/class/input/<node>; false when sysfs has no such event device.
bool readDevice(const std::string& root, const std::string& node, DeviceRecord& out);

// Every event device that is a mouse, by node number, with keys made unique among them.
std::vector<DeviceRecord> listMice(const std::string& root);

// "event5" -> 5; -1 for a name that is no event node.
int eventNumber(const std::string& node);

}  // namespace tarnix::evdev
