// The operation tables of the Windows adapter, one per file, joined by chooseInputSystem().
#pragma once

#include "../../input/platform.h"

namespace tarnix {

extern const DirectInput8 win32DirectInput8;
// Raw Input behind the same operations: each mouse on its own.
extern const DirectInput8 win32RawInput8;
extern const PlatformServices win32Services;

}  // namespace tarnix
