// The operation tables of the Windows adapter, one per file, joined by chooseInputSystem().
#pragma once

#include "../../input/platform.h"

namespace tarnix {

extern const DirectInput8 win32DirectInput8;
extern const PlatformServices win32Services;

}  // namespace tarnix
