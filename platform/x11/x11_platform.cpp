// On Linux the library runs over the simulated input system of libtarnixsim.
#include "../../input/platform.h"
#include "../sim/sim_export.h"

namespace tarnix {

const Platform& currentPlatform() { return *tarnixsimPlatform(); }

}  // namespace tarnix
