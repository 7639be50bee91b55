// The evdev input system: every mouse's kernel event device read on its own, behind the
// DirectInput 8 operations of the device hub, with the bound window's focus from the X server
// (Xwayland on a Wayland desktop).
#pragma once

#include <string>
#include <vector>

#include "../../input/directinput8.h"

namespace tarnix {

// The operations; their DirectInput8Create connects to the display and fails without one.
const DirectInput8& evdevDirectInput8();

namespace evdev {

// Whether the X server's pointers, by name, are only Xwayland's virtual ones: then X Input 2
// tells no mice apart. XTEST pointers are left out before.
bool onlyXwaylandPointers(const std::vector<std::string>& pointerNames);

// What open(component) takes on Linux when nothing is chosen: evdev when the X server lists only
// Xwayland's virtual pointers and a mouse's event device can be read. Says in one line what to do
// when the devices are there but cannot be read.
bool preferredOverXInput2();
// The same for the X server's pointers of these names.
bool preferredOverXInput2(const std::vector<std::string>& pointerNames);

}  // namespace evdev
}  // namespace tarnix
