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

// A value as the choosers compare it: letters and digits only, in lower case, so that the names of
// the Java API's InputSystem constants (X_INPUT_2, EVDEV) choose as the property values do.
std::string inputSystemKey(const std::string& value);

// The chooser says which input system it took, as a user names it ("X Input 2"); the Java API's
// logger tells it at every open. A string literal. needsWindow false: the input system binds its
// mice to no real window (the simulation), so a source may run without one.
void noteInputSystem(const char* name, bool needsWindow = true);
const char* chosenInputSystem();
bool chosenInputSystemNeedsWindow();

}  // namespace tarnix
