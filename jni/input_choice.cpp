#include "input_choice.h"

#include <atomic>
#include <cctype>

#include "../input/diagnostics.h"

namespace tarnix {

namespace {

std::atomic<const char*> chosen{"none"};
std::atomic<bool> chosenNeedsWindow{true};

}  // namespace

std::string inputSystemKey(const std::string& value) {
    std::string key;
    for (char c : value) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalnum(u)) key += static_cast<char>(std::tolower(u));
    }
    return key;
}

void noteInputSystem(const char* name, bool needsWindow) {
    chosenNeedsWindow.store(needsWindow, std::memory_order_relaxed);
    chosen.store(name, std::memory_order_release);
}

const char* chosenInputSystem() { return chosen.load(std::memory_order_acquire); }

bool chosenInputSystemNeedsWindow() { return chosenNeedsWindow.load(std::memory_order_acquire); }

void reportUnknownInputSystem(const std::string& value, const char* fallback) {
    // The value is the user's: shown on one line whatever it holds, and not at any length.
    constexpr size_t kShown = 64;
    std::string shown;
    for (char c : value.substr(0, kShown)) {
        shown += (c >= 0x20 && c < 0x7f) ? c : '?';
    }
    if (value.size() > kShown) shown += "...";
    diag("Unknown input system \"%s\" in %s; using %s\n", shown.c_str(), kInputSystemProperty,
         fallback);
}

}  // namespace tarnix
