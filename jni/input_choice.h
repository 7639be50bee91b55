// The input system under the operations table, chosen once, when the library loads, from the Java
// system properties of the loading JVM.
#pragma once

#include <string>

#include "../input/platform.h"

namespace tarnix {

constexpr const char* kInputSystemProperty = "ovenna.tarnix.mouse.input";

// The loading JVM's system properties.
class LoadProperties {
public:
    // The property's value; empty when it is unset.
    virtual std::string get(const char* name) const = 0;

protected:
    ~LoadProperties() = default;
};

// Provided by the platform adapter. A value of kInputSystemProperty that names no input system
// here is reported in one line and the default taken. nullptr, after saying why, when there is
// no input system to take.
const Platform* chooseInputSystem(const LoadProperties& properties);

// The one line for such a value: "Unknown input system ..., using fallback".
void reportUnknownInputSystem(const std::string& value, const char* fallback);

}  // namespace tarnix
