// The X Input 2 input system: every slave pointer of the X server read on its own, behind the
// DirectInput 8 operations of the device hub.
#pragma once

#include "../../input/directinput8.h"

namespace tarnix {

// The operations; their DirectInput8Create connects to the display and fails without one.
const DirectInput8& xinput2DirectInput8();

// Whether the XTEST slave pointers, the virtual devices through which XTest moves each master
// pointer, are listed as mice. Left out unless asked for; tests drive them.
void setXInput2TakesXtest(bool takes);

}  // namespace tarnix
