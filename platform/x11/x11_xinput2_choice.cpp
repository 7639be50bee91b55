// The value of ovenna.tarnix.mouse.xtest in the spellings that Java programs use for a switch.
#include <cctype>
#include <string>

#include "../../input/diagnostics.h"
#include "x11_xinput2.h"

namespace tarnix {

bool xtestWanted(const std::string& value) {
    std::string lower;
    for (char c : value) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "true" || lower == "1" || lower == "yes" || lower == "on") return true;
    if (lower.empty() || lower == "false" || lower == "0" || lower == "no" || lower == "off") {
        return false;
    }
    // The value is the user's: shown on one line whatever it holds, and not at any length.
    constexpr size_t kShown = 64;
    std::string shown;
    for (char c : value.substr(0, kShown)) shown += (c >= 0x20 && c < 0x7f) ? c : '?';
    if (value.size() > kShown) shown += "...";
    diag("Unknown value \"%s\" of ovenna.tarnix.mouse.xtest; XTEST pointers are left out\n",
         shown.c_str());
    return false;
}

}  // namespace tarnix
