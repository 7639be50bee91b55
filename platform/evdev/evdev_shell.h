// The evdev shell around the device hub: every mouse's event device read on a thread of the
// shell's own, held with EVIOCGRAB while its device object is acquired.
#pragma once

#include <memory>

#include "../hub/device_hub.h"
#include "evdev_focus.h"

namespace tarnix::evdev {

// Over kernel() and root() as they are now; false from start() when they cannot be watched.
std::unique_ptr<hub::Shell> makeShell(std::unique_ptr<Focus> focus);

// The line said once for a mouse whose event device the user may not read.
void reportUnreadable(const std::string& devicePath);

}  // namespace tarnix::evdev
