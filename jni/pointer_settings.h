// The platform's part of the pointer speed: the user's own "Enhance pointer precision" curve and
// pointer-speed slider where the system keeps them.
#pragma once

#include "../model/pointer_speed.h"

namespace tarnix {

// Fills the curve and the slider of speed from the user's settings and answers true; false, with
// speed untouched, where the system has none (then Windows' defaults stand).
bool systemPointerCurve(PointerSpeed& speed);

}  // namespace tarnix
