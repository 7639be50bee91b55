#include "input_choice.h"

#include "../input/diagnostics.h"

namespace tarnix {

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
