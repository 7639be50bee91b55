// What a machine without /dev/uinput cannot give the evdev shell, stood in for: a root folder
// with a sysfs tree and /dev/input of the test's own, FIFOs as event device nodes that carry
// real struct input_event streams, and a kernel whose ioctls answer as the kernel documents
// (EBUSY for a grab held elsewhere, EINVAL for a release of no grab, ENODEV once unplugged).
#pragma once

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/evdev/evdev_kernel.h"

namespace tarnix::testing {

// A device's sysfs attributes; capability bitmaps in sysfs's own hex form.
struct FakeDevice {
    std::string name;
    std::string ev, key, rel, abs, prop;
    std::string phys, uniq;
    uint16_t vendor = 0, product = 0;
    // A /dev/input/by-path entry for the node, if not empty: a link that udev makes after the
    // node is there, at plug() here when the device was there before the test's program starts.
    std::string byPath;
    // Where it is plugged in: the parent device's path under /sys/devices, as the kernel has it
    // ("pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0"); empty for a virtual device (uinput).
    std::string port;
    // A HID device between the port and the input device ("0003:046D:C077.0001"), whose last
    // number the kernel counts up at every plug-in.
    bool hid = false;
    uint16_t bustype = 0x03;  // BUS_USB
};

// The port of a USB device whose phys is "usb-<controller>-<port>/input0": the interface of
// that port on the controller's first bus.
inline std::string usbPort(const std::string& phys) {
    const size_t dash = phys.rfind('-');
    const size_t slash = phys.find('/', dash == std::string::npos ? 0 : dash);
    if (phys.compare(0, 4, "usb-") != 0 || dash == std::string::npos || dash < 4 || slash == std::string::npos) return "";
    const std::string controller = phys.substr(4, dash - 4);
    const std::string port = phys.substr(dash + 1, slash - dash - 1);
    return "pci0000:00/" + controller + "/usb1/1-" + port + "/1-" + port + ":1.0";
}

// Bitmaps of 64-bit longs, as a 64-bit kernel writes them: the highest word first.
inline std::string bitmap(std::initializer_list<unsigned> bits) {
    std::vector<uint64_t> words;
    for (unsigned b : bits) {
        if (words.size() <= b / 64) words.resize(b / 64 + 1, 0);
        words[b / 64] |= uint64_t(1) << (b % 64);
    }
    if (words.empty()) return "0";
    std::string out;
    char buf[20];
    for (auto it = words.rbegin(); it != words.rend(); ++it) {
        std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(*it));
        if (!out.empty()) out += ' ';
        out += buf;
    }
    return out;
}

// The shapes of real devices, as their sysfs capabilities read.
inline FakeDevice usbMouse(const std::string& name, const std::string& phys, const std::string& uniq = "") {
    return {name,
            bitmap({EV_SYN, EV_KEY, EV_REL, EV_MSC}),
            bitmap({BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE, BTN_EXTRA}),
            bitmap({REL_X, REL_Y, REL_HWHEEL, REL_WHEEL, REL_WHEEL_HI_RES, REL_HWHEEL_HI_RES}),
            "0",
            "0",
            phys,
            uniq,
            0x046d,
            0xc077,
            "",
            usbPort(phys),
            !usbPort(phys).empty()};
}
inline FakeDevice keyboard() {
    return {"AT Translated Set 2 keyboard", bitmap({EV_SYN, EV_KEY, EV_MSC, EV_LED, EV_REP}),
            bitmap({KEY_ESC, KEY_A, KEY_B, KEY_ENTER}), "0", "0", "0", "isa0060/serio0/input0", "", 1, 1, "", "platform/i8042/serio0"};
}
inline FakeDevice joystick() {
    return {"Logitech Extreme 3D", bitmap({EV_SYN, EV_KEY, EV_ABS, EV_MSC}),
            bitmap({BTN_TRIGGER, BTN_THUMB, BTN_THUMB2}), "0", bitmap({ABS_X, ABS_Y, ABS_RZ, ABS_THROTTLE}),
            "0", "usb-0000:00:14.0-3/input0", "", 0x046d, 0xc215, "", usbPort("usb-0000:00:14.0-3/input0"), true};
}
inline FakeDevice touchpad(bool buttons) {
    std::initializer_list<unsigned> withButtons = {BTN_LEFT, BTN_TOOL_FINGER, BTN_TOUCH, BTN_TOOL_DOUBLETAP};
    std::initializer_list<unsigned> without = {BTN_TOOL_FINGER, BTN_TOUCH, BTN_TOOL_DOUBLETAP};
    return {"SynPS/2 Synaptics TouchPad", bitmap({EV_SYN, EV_KEY, EV_ABS}), bitmap(buttons ? withButtons : without),
            "0", bitmap({ABS_X, ABS_Y, ABS_PRESSURE, ABS_MT_POSITION_X, ABS_MT_POSITION_Y}),
            bitmap({INPUT_PROP_POINTER}), "isa0060/serio1/input0", "", 2, 7, "", "platform/i8042/serio1"};
}
inline FakeDevice touchscreen() {
    return {"ELAN Touchscreen", bitmap({EV_SYN, EV_KEY, EV_ABS}), bitmap({BTN_TOUCH}), "0",
            bitmap({ABS_X, ABS_Y, ABS_MT_POSITION_X, ABS_MT_POSITION_Y}), bitmap({INPUT_PROP_DIRECT}),
            "usb-0000:00:14.0-7/input0", "", 0x04f3, 0x2234, "", usbPort("usb-0000:00:14.0-7/input0"), true};
}

class FakeRoot {
public:
    FakeRoot() {
        char name[] = "/tmp/tarnix-evdev-XXXXXX";
        dir_ = mkdtemp(name) != nullptr ? name : "";
        std::filesystem::create_directories(dir_ + "/dev/input/by-path");
        std::filesystem::create_directories(dir_ + "/sys/class/input");
    }
    ~FakeRoot() {
        for (auto& [node, fd] : writers_) close(fd);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    const std::string& dir() const { return dir_; }

    // sysfs first, then the node, as the kernel and devtmpfs make them: the node's appearance
    // is what the shell hears of. As the kernel lays it out: the input device (inputN, numbered
    // on from every plug-in) under its parent, the event device inside it with a device link
    // back, and /sys/class/input/eventN a link to that.
    void plug(const std::string& node, const FakeDevice& d) {
        std::string parent = d.port.empty() ? "virtual/input" : d.port;
        if (d.hid) {
            char hid[32];
            std::snprintf(hid, sizeof hid, "/0003:%04X:%04X.%04X", unsigned(d.vendor), unsigned(d.product), ++hidDevices_);
            parent += hid;
        }
        // What goes with the device: its HID device, else its input device.
        const std::string own = parent;
        if (!d.port.empty()) parent += "/input";
        const std::string input = "input" + std::to_string(++inputDevices_);
        const std::string dev = dir_ + "/sys/devices/" + parent + "/" + input;
        std::filesystem::create_directories(dev + "/capabilities");
        std::filesystem::create_directories(dev + "/id");
        put(dev + "/name", d.name);
        put(dev + "/phys", d.phys);
        put(dev + "/uniq", d.uniq);
        put(dev + "/properties", d.prop);
        put(dev + "/capabilities/ev", d.ev);
        put(dev + "/capabilities/key", d.key);
        put(dev + "/capabilities/rel", d.rel);
        put(dev + "/capabilities/abs", d.abs);
        put(dev + "/id/vendor", hex(d.vendor));
        put(dev + "/id/product", hex(d.product));
        put(dev + "/id/bustype", hex(d.bustype));
        put(dev + "/id/version", "0111");
        std::filesystem::create_directories(dev + "/" + node);
        std::filesystem::create_directory_symlink("../../" + input, dev + "/" + node + "/device");
        std::filesystem::create_directory_symlink("../../devices/" + parent + "/" + input + "/" + node,
                                                  dir_ + "/sys/class/input/" + node);
        sysfs_[node] = d.hid ? dir_ + "/sys/devices/" + own : dev;
        if (!d.byPath.empty()) {
            std::filesystem::create_symlink("../" + node, dir_ + "/dev/input/by-path/" + d.byPath);
            byPath_[node] = d.byPath;
        }
        const std::string path = dir_ + "/dev/input/" + node;
        mkfifo(path.c_str(), 0600);
        // Read and write: the FIFO never ends while the test holds it; unplug() ends it.
        writers_[node] = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    }

    // udev's link for the node, made once udev has come to the device.
    void udevLink(const std::string& node, const std::string& byPath) {
        std::filesystem::create_symlink("../" + node, dir_ + "/dev/input/by-path/" + byPath);
        byPath_[node] = byPath;
    }

    // The node and sysfs go, and the device's readers see the end.
    void unplug(const std::string& node) {
        std::error_code ignored;
        std::filesystem::remove(dir_ + "/dev/input/" + node, ignored);
        if (byPath_.count(node) != 0) std::filesystem::remove(dir_ + "/dev/input/by-path/" + byPath_[node], ignored);
        byPath_.erase(node);
        std::filesystem::remove(dir_ + "/sys/class/input/" + node, ignored);
        if (sysfs_.count(node) != 0) std::filesystem::remove_all(sysfs_[node], ignored);
        sysfs_.erase(node);
        auto it = writers_.find(node);
        if (it != writers_.end()) {
            close(it->second);
            writers_.erase(it);
        }
    }

    // Whole events in one write, as the kernel hands a report to its readers. The kernel stamps
    // each event as it gets it, on CLOCK_MONOTONIC here; a reader that did not choose that
    // clock reads it as CLOCK_REALTIME, as the kernel's default is (FakeKernel's read). An event
    // that has a time keeps it.
    void send(const std::string& node, std::vector<input_event> events) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        for (input_event& e : events) {
            if (e.input_event_sec != 0 || e.input_event_usec != 0) continue;
            e.input_event_sec = now.tv_sec;
            e.input_event_usec = now.tv_nsec / 1000;
        }
        const size_t size = events.size() * sizeof(input_event);
        [[maybe_unused]] ssize_t n = write(writers_.at(node), events.data(), size);
    }

    // The bytes sent to the node that no reader has taken yet.
    int unread(const std::string& node) {
        int n = 0;
        return ioctl(writers_.at(node), FIONREAD, &n) == 0 ? n : -1;
    }

private:
    static void put(const std::string& path, const std::string& text) { std::ofstream(path) << text << "\n"; }
    static std::string hex(uint16_t v) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%04x", unsigned(v));
        return buf;
    }

    std::string dir_;
    std::map<std::string, int> writers_;
    std::map<std::string, std::string> byPath_;
    std::map<std::string, std::string> sysfs_;  // node -> its input device's folder
    unsigned inputDevices_ = 0;
    unsigned hidDevices_ = 0;
};

inline input_event ev(uint16_t type, uint16_t code, int32_t value) {
    input_event e{};
    e.type = type;
    e.code = code;
    e.value = value;
    return e;
}
inline input_event syn() { return ev(EV_SYN, SYN_REPORT, 0); }

// The kernel's side of the event devices: which client holds each device, which nodes the user
// may not open, each device's keys for EVIOCGKEY.
struct FakeKernel {
    std::mutex m;
    std::map<int, std::string> nodeOf;         // open fd -> node
    std::map<std::string, int> grabbedBy;      // node -> fd; kElsewhere for another process
    std::set<std::string> denied;              // EACCES on open
    std::set<std::string> gone;                // ENODEV
    std::map<std::string, std::vector<uint8_t>> keys;
    std::set<int> monotonic;                   // fds whose events are stamped by CLOCK_MONOTONIC
    int grabCalls = 0;
    static constexpr int kElsewhere = -2;

    static FakeKernel& get() {
        static FakeKernel k;
        return k;
    }
    void reset() {
        std::lock_guard<std::mutex> lock(m);
        nodeOf.clear();
        grabbedBy.clear();
        denied.clear();
        gone.clear();
        keys.clear();
        monotonic.clear();
        grabCalls = 0;
    }
    // Whether the shell (any fd of ours) holds the node.
    bool held(const std::string& node) {
        std::lock_guard<std::mutex> lock(m);
        auto it = grabbedBy.find(node);
        return it != grabbedBy.end() && it->second != kElsewhere;
    }
    bool stampsMonotonic(int fd) {
        std::lock_guard<std::mutex> lock(m);
        return monotonic.count(fd) != 0;
    }
    int openCount() {
        std::lock_guard<std::mutex> lock(m);
        return int(nodeOf.size());
    }

    static std::string base(const char* path) {
        const char* slash = std::strrchr(path, '/');
        return slash != nullptr ? slash + 1 : path;
    }

    static const evdev::Kernel& table() {
        static const evdev::Kernel t = {
            [](const char* path, int flags) {
                FakeKernel& k = get();
                std::lock_guard<std::mutex> lock(k.m);
                if (k.denied.count(base(path)) != 0) {
                    errno = EACCES;
                    return -1;
                }
                const int fd = ::open(path, flags);
                if (fd >= 0) k.nodeOf[fd] = base(path);
                return fd;
            },
            [](int fd) {
                FakeKernel& k = get();
                {
                    std::lock_guard<std::mutex> lock(k.m);
                    auto it = k.nodeOf.find(fd);
                    if (it != k.nodeOf.end()) {
                        // The kernel drops a grab with the file that held it.
                        auto g = k.grabbedBy.find(it->second);
                        if (g != k.grabbedBy.end() && g->second == fd) k.grabbedBy.erase(g);
                        k.nodeOf.erase(it);
                    }
                    k.monotonic.erase(fd);
                }
                return ::close(fd);
            },
            [](int fd, void* buffer, size_t size) -> ssize_t {
                const ssize_t n = ::read(fd, buffer, size);
                // A FIFO's end is what an unplugged device's ENODEV is here.
                if (n == 0) {
                    errno = ENODEV;
                    return -1;
                }
                if (n > 0 && !get().stampsMonotonic(fd)) {
                    timespec real{}, mono{};
                    clock_gettime(CLOCK_REALTIME, &real);
                    clock_gettime(CLOCK_MONOTONIC, &mono);
                    const int64_t offsetUs = (int64_t(real.tv_sec) - mono.tv_sec) * 1000000 + (real.tv_nsec - mono.tv_nsec) / 1000;
                    auto* events = static_cast<input_event*>(buffer);
                    for (ssize_t i = 0; i < n / ssize_t(sizeof(input_event)); ++i) {
                        const int64_t us = int64_t(events[i].input_event_sec) * 1000000 + events[i].input_event_usec + offsetUs;
                        events[i].input_event_sec = us / 1000000;
                        events[i].input_event_usec = us % 1000000;
                    }
                }
                return n;
            },
            [](int fd, int on) {
                FakeKernel& k = get();
                std::lock_guard<std::mutex> lock(k.m);
                ++k.grabCalls;
                const std::string node = k.nodeOf.count(fd) != 0 ? k.nodeOf[fd] : "";
                if (node.empty()) {
                    errno = EBADF;
                    return -1;
                }
                if (k.gone.count(node) != 0) {
                    errno = ENODEV;
                    return -1;
                }
                auto it = k.grabbedBy.find(node);
                if (on != 0) {
                    if (it != k.grabbedBy.end()) {
                        errno = EBUSY;
                        return -1;
                    }
                    k.grabbedBy[node] = fd;
                    return 0;
                }
                if (it == k.grabbedBy.end() || it->second != fd) {
                    errno = EINVAL;
                    return -1;
                }
                k.grabbedBy.erase(it);
                return 0;
            },
            [](int fd, uint8_t* bits, size_t size) {
                FakeKernel& k = get();
                std::lock_guard<std::mutex> lock(k.m);
                const std::string node = k.nodeOf.count(fd) != 0 ? k.nodeOf[fd] : "";
                if (node.empty() || k.gone.count(node) != 0) {
                    errno = node.empty() ? EBADF : ENODEV;
                    return -1;
                }
                std::memset(bits, 0, size);
                const auto& state = k.keys[node];
                std::memcpy(bits, state.data(), std::min(size, state.size()));
                return int(std::min(size, state.size()));
            },
            [](int, unsigned, input_absinfo* info) {
                *info = input_absinfo{};
                info->minimum = 0;
                info->maximum = 4095;
                return 0;
            },
            [](int fd, int clockId) {
                FakeKernel& k = get();
                std::lock_guard<std::mutex> lock(k.m);
                if (k.nodeOf.count(fd) == 0) {
                    errno = EBADF;
                    return -1;
                }
                if (clockId != CLOCK_REALTIME && clockId != CLOCK_MONOTONIC && clockId != CLOCK_BOOTTIME) {
                    errno = EINVAL;
                    return -1;
                }
                if (clockId == CLOCK_MONOTONIC) {
                    k.monotonic.insert(fd);
                } else {
                    k.monotonic.erase(fd);
                }
                return 0;
            },
        };
        return t;
    }

    void press(const std::string& node, unsigned code, bool down) {
        std::lock_guard<std::mutex> lock(m);
        auto& state = keys[node];
        if (state.size() < KEY_MAX / 8 + 1) state.resize(KEY_MAX / 8 + 1, 0);
        if (down) {
            state[code / 8] |= uint8_t(1u << (code % 8));
        } else {
            state[code / 8] &= uint8_t(~(1u << (code % 8)));
        }
    }
};

}  // namespace tarnix::testing
