// The input systems of the Windows adapter, by the names that ovenna.tarnix.mouse.input takes.
#include <string>

#include "../../jni/input_choice.h"
#include "win32_platform.h"

namespace tarnix {

namespace {

struct InputSystem {
    const char* name;
    Platform platform;
};

// The first is the default: DirectInput 8, as the library has always read the mice.
const InputSystem kInputSystems[] = {
    {"directinput", {&win32DirectInput8, &win32Services}},
};

}  // namespace

const Platform* chooseInputSystem(const LoadProperties& properties) {
    const std::string choice = properties.get(kInputSystemProperty);
    for (const InputSystem& system : kInputSystems) {
        if (choice == system.name) return &system.platform;
    }
    if (!choice.empty()) reportUnknownInputSystem(choice, kInputSystems[0].name);
    return &kInputSystems[0].platform;
}

}  // namespace tarnix
