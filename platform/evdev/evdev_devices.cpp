#include "evdev_devices.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace tarnix::evdev {

namespace {

constexpr unsigned kLongBits = sizeof(long) * CHAR_BIT;

std::string join(const std::string& root, const std::string& path) {
    if (root.empty() || root == "/") return path;
    return (root.back() == '/' ? root.substr(0, root.size() - 1) : root) + path;
}

// A sysfs attribute without its newline; empty when it cannot be read.
std::string attribute(const std::string& path) {
    std::ifstream in(path);
    std::string text;
    std::getline(in, text, '\0');
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

uint16_t hexAttribute(const std::string& path) {
    const std::string text = attribute(path);
    char* end = nullptr;
    const unsigned long v = std::strtoul(text.c_str(), &end, 16);
    return end != text.c_str() && v <= 0xFFFF ? static_cast<uint16_t>(v) : 0;
}

// A path resolved, links and all; empty when it cannot be.
std::string resolved(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) return "";
    std::string out = real;
    std::free(real);
    return out;
}

bool allOf(const std::string& s, size_t from, size_t to, int (*is)(int)) {
    if (from >= to || to > s.size()) return false;
    for (size_t i = from; i < to; ++i) {
        if (is(static_cast<unsigned char>(s[i])) == 0) return false;
    }
    return true;
}

// "0003:046D:C077.0001": HID's device, whose last part the kernel counts up at each plug-in.
bool hidDevice(const std::string& c) {
    return c.size() == 19 && c[4] == ':' && c[9] == ':' && c[14] == '.' && allOf(c, 0, 4, isxdigit) &&
           allOf(c, 5, 9, isxdigit) && allOf(c, 10, 14, isxdigit) && allOf(c, 15, 19, isxdigit);
}

bool numbered(const std::string& c, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return c.compare(0, n, prefix) == 0 && allOf(c, n, c.size(), isdigit);
}

}  // namespace

Bits Bits::parse(const std::string& text) {
    Bits bits;
    std::istringstream in(text);
    std::vector<uint64_t> highFirst;
    std::string word;
    while (in >> word) {
        char* end = nullptr;
        const unsigned long long v = std::strtoull(word.c_str(), &end, 16);
        if (*end != '\0') return Bits{};
        highFirst.push_back(v);
    }
    // Words of the kernel's long, lowest last; kept as 64-bit words, lowest first.
    std::vector<uint64_t> words;
    for (auto it = highFirst.rbegin(); it != highFirst.rend(); ++it) {
        const size_t bit = size_t(it - highFirst.rbegin()) * kLongBits;
        if (words.size() <= bit / 64) words.resize(bit / 64 + 1, 0);
        words[bit / 64] |= *it << (bit % 64);
    }
    bits.words_ = std::move(words);
    return bits;
}

bool Bits::has(unsigned bit) const {
    return bit / 64 < words_.size() && ((words_[bit / 64] >> (bit % 64)) & 1u) != 0;
}

Kind classify(const Capabilities& c) {
    if (c.ev.has(EV_REL) && c.ev.has(EV_KEY) && c.rel.has(REL_X) && c.rel.has(REL_Y) && c.key.has(BTN_LEFT)) {
        return Kind::kRelative;
    }
    if (c.ev.has(EV_ABS) && c.ev.has(EV_KEY) && c.abs.has(ABS_X) && c.abs.has(ABS_Y) &&
        (c.key.has(BTN_TOUCH) || c.key.has(BTN_LEFT))) {
        const bool touchpad =
            c.prop.has(INPUT_PROP_BUTTONPAD) || (c.key.has(BTN_TOOL_FINGER) && !c.prop.has(INPUT_PROP_DIRECT));
        return touchpad ? Kind::kNotAMouse : Kind::kAbsolute;
    }
    return Kind::kNotAMouse;
}

int eventNumber(const std::string& node) {
    if (node.size() <= 5 || node.compare(0, 5, "event") != 0 || node.size() > 14) return -1;
    int n = 0;
    for (size_t i = 5; i < node.size(); ++i) {
        if (node[i] < '0' || node[i] > '9') return -1;
        n = n * 10 + (node[i] - '0');
    }
    return n;
}

std::string portOf(const std::string& sysPath) {
    std::vector<std::string> parts;
    std::istringstream in(sysPath);
    for (std::string c; std::getline(in, c, '/');) {
        if (!c.empty()) parts.push_back(c);
    }
    if (!parts.empty() && numbered(parts.back(), "input")) parts.pop_back();
    if (!parts.empty() && parts.back() == "input") parts.pop_back();
    if (parts.empty() || parts.front() == "virtual") return "";
    std::string port;
    for (const std::string& c : parts) {
        if (numbered(c, "virtio")) continue;
        // The HID device's bus and ids stay: they tell apart the devices behind one receiver.
        port += (port.empty() ? "" : "/") + (hidDevice(c) ? c.substr(0, 14) : c);
    }
    return port;
}

std::string stableKey(const DeviceRecord& d) {
    char ids[16];
    std::snprintf(ids, sizeof ids, "%04x:%04x", unsigned(d.vendor), unsigned(d.product));
    const std::string serial = std::string("evdev:") + ids + ":uniq:" + d.uniq;
    // A Bluetooth device's place is its adapter and a connection's number; it has its address.
    if (d.bustype == BUS_BLUETOOTH && !d.uniq.empty()) return serial;
    if (!d.port.empty()) return "evdev:port:" + d.port;
    if (!d.uniq.empty()) return serial;
    if (!d.phys.empty()) return std::string("evdev:") + ids + ":phys:" + d.phys;
    return "evdev:node:" + d.node + ":" + d.name;
}

bool readDevice(const std::string& root, const std::string& node, DeviceRecord& out) {
    const int number = eventNumber(node);
    if (number < 0) return false;
    const std::string dev = join(root, "/sys/class/input/" + node + "/device/");
    const std::string ev = attribute(dev + "capabilities/ev");
    if (ev.empty()) return false;
    Capabilities caps;
    caps.ev = Bits::parse(ev);
    caps.key = Bits::parse(attribute(dev + "capabilities/key"));
    caps.rel = Bits::parse(attribute(dev + "capabilities/rel"));
    caps.abs = Bits::parse(attribute(dev + "capabilities/abs"));
    caps.prop = Bits::parse(attribute(dev + "properties"));
    out = DeviceRecord{};
    out.node = node;
    out.number = number;
    out.kind = classify(caps);
    out.name = attribute(dev + "name");
    out.phys = attribute(dev + "phys");
    out.uniq = attribute(dev + "uniq");
    out.bustype = hexAttribute(dev + "id/bustype");
    out.vendor = hexAttribute(dev + "id/vendor");
    out.product = hexAttribute(dev + "id/product");
    out.version = hexAttribute(dev + "id/version");
    // The device link names the input device; under a test's root folder, less that folder.
    const std::string sysDevices = resolved(join(root, "/sys")) + "/devices/";
    const std::string device = resolved(dev);
    if (device.compare(0, sysDevices.size(), sysDevices) == 0) out.port = portOf(device.substr(sysDevices.size()));
    out.shape.hiResWheel = caps.rel.has(REL_WHEEL_HI_RES);
    out.shape.hiResHWheel = caps.rel.has(REL_HWHEEL_HI_RES);
    out.shape.touchIsLeft = out.kind == Kind::kAbsolute && !caps.key.has(BTN_LEFT);
    return true;
}

std::vector<DeviceRecord> listMice(const std::string& root) {
    std::vector<DeviceRecord> mice;
    DIR* dir = opendir(join(root, "/sys/class/input").c_str());
    if (dir == nullptr) return mice;
    std::vector<std::string> nodes;
    while (dirent* e = readdir(dir)) {
        if (eventNumber(e->d_name) >= 0) nodes.push_back(e->d_name);
    }
    closedir(dir);
    for (const std::string& node : nodes) {
        DeviceRecord d;
        if (!readDevice(root, node, d) || d.kind == Kind::kNotAMouse) continue;
        d.resolution = udevMouseResolution(root, node);
        d.key = stableKey(d);
        mice.push_back(std::move(d));
    }
    std::sort(mice.begin(), mice.end(), [](const DeviceRecord& a, const DeviceRecord& b) { return a.number < b.number; });
    // Two devices that give the same serial, or none and the same place: told apart by node.
    std::map<std::string, int> seen;
    for (DeviceRecord& d : mice) {
        if (seen[d.key]++ > 0) d.key += "#" + d.node;
    }
    return mice;
}

}  // namespace tarnix::evdev
