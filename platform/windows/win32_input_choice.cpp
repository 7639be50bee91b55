// The input systems of the Windows adapter, by the names that ovenna.tarnix.mouse.input takes.
#include <string>

#include "../../jni/input_choice.h"
#include "win32_platform.h"

namespace tarnix {

namespace {

struct InputSystem {
    const char* name;
    const char* userName;
    Platform platform;
};

// The first is the default: DirectInput 8, as the library has always read the mice.
const InputSystem kInputSystems[] = {
    {"directinput", "DirectInput 8", {&win32DirectInput8, &win32Services}},
    {"rawinput", "Raw Input", {&win32RawInput8, &win32Services}},
};

}  // namespace

const Platform* chooseInputSystem(const LoadProperties& properties) {
    const std::string value = properties.get(kInputSystemProperty);
    const std::string choice = inputSystemKey(value);
    for (const InputSystem& system : kInputSystems) {
        if (choice == system.name) {
            noteInputSystem(system.userName);
            return &system.platform;
        }
    }
    if (!value.empty()) reportUnknownInputSystem(value, kInputSystems[0].name);
    noteInputSystem(kInputSystems[0].userName);
    return &kInputSystems[0].platform;
}

}  // namespace tarnix
