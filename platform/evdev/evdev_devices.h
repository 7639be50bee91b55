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
    // Where the device is plugged in, as sysfs has it from the moment the device is there: its
    // path under /sys/devices without the numbers that the kernel counts up at every plug-in
    // ("pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/0003:046D:C077"); empty for a virtual device
    // (uinput, uhid).
    std::string port;
    Kind kind = Kind::kNotAMouse;
    Shape shape;
    // udev's MOUSE_DPI, where its database has one for the node.
    MouseResolution resolution;
    // For the hub: unique among the devices listed with it.
    std::string key;
};

// The key from what stays the same for the same device: a Bluetooth device's address (uniq),
// else where it is plugged in (port), else its serial (uniq) with its ids, else phys, else its
// node. Never a link that udev makes: a device plugged in while the library runs is listed
// before udev has made its links, and must get the key it gets at the next start.
std::string stableKey(const DeviceRecord& device);

// The port of the device that <sysPath> (a path under /sys/devices) belongs to: the path less its
// input/inputN tail, less the numbers counted up at each plug-in: the instance of a HID device
// (bus:vendor:product.instance, whose bus and ids stay) and virtio's device number (virtioN, given
// in the order that devices come); empty for a path under virtual/.
std::string portOf(const std::string& sysPath);

// The device behind <root>/sys/class/input/<node>; false when sysfs has no such event device.
bool readDevice(const std::string& root, const std::string& node, DeviceRecord& out);

// Every event device that is a mouse, by node number, with keys made unique among them.
std::vector<DeviceRecord> listMice(const std::string& root);

// "event5" -> 5; -1 for a name that is no event node.
int eventNumber(const std::string& node);

}  // namespace tarnix::evdev
