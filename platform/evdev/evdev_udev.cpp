#include "evdev_udev.h"

#include <cstdio>
#include <fstream>

namespace tarnix::evdev {

namespace {

// A positive decimal number of at most six digits, the whole text; 0 otherwise.
int number(const std::string& text) {
    if (text.empty() || text.size() > 6) return 0;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

MouseResolution entry(std::string text) {
    MouseResolution r;
    if (!text.empty() && text[0] == '*') text.erase(0, 1);
    const size_t at = text.find('@');
    r.dpi = number(text.substr(0, at));
    if (r.dpi == 0) return MouseResolution{};
    if (at != std::string::npos) r.reportRateHz = number(text.substr(at + 1));
    return r;
}

}  // namespace

MouseResolution parseMouseDpi(const std::string& value) {
    std::string first;
    size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && value[i] == ' ') ++i;
        const size_t end = value.find(' ', i);
        const std::string word = value.substr(i, end == std::string::npos ? std::string::npos : end - i);
        i = end == std::string::npos ? value.size() : end;
        if (word.empty()) continue;
        if (word[0] == '*') return entry(word);
        if (first.empty()) first = word;
    }
    return entry(first);
}

MouseResolution udevMouseResolution(const std::string& root, const std::string& node) {
    std::ifstream dev(root + "/sys/class/input/" + node + "/dev");
    std::string majorMinor;
    if (!std::getline(dev, majorMinor) || majorMinor.empty() || majorMinor.size() > 16) return {};
    std::ifstream data(root + "/run/udev/data/c" + majorMinor);
    const std::string key = "E:MOUSE_DPI=";
    for (std::string line; std::getline(data, line);) {
        if (line.compare(0, key.size(), key) == 0) return parseMouseDpi(line.substr(key.size()));
    }
    return {};
}

}  // namespace tarnix::evdev
