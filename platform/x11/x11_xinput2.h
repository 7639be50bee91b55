// The X Input 2 input system: every slave pointer of the X server read on its own, behind the
// DirectInput 8 operations of the device hub.
#pragma once

#include <string>

#include "../../input/directinput8.h"

namespace tarnix {

// The operations; their DirectInput8Create connects to the display and fails without one.
const DirectInput8& xinput2DirectInput8();

// Whether the XTEST slave pointers, the virtual devices through which XTest moves each master
// pointer, are listed as mice. Left out unless asked for; tests drive them.
void setXInput2TakesXtest(bool takes);

// The value of ovenna.tarnix.mouse.xtest: true, 1, yes and on in any case ask for them; false,
// 0, no, off and no value at all do not; any other value is said in one line and asks for none.
bool xtestWanted(const std::string& value);

}  // namespace tarnix
