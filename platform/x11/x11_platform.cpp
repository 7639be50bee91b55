// On Linux the library runs over the simulated input system of libtarnixsim.
#include "../../input/platform.h"
#include "../sim/sim_export.h"
#include "x11_window_kind.h"

namespace tarnix {

const Platform& currentPlatform() {
    tarnixsimSetWindowInspector(x11IsChildWindow);
    return *tarnixsimPlatform();
}

}  // namespace tarnix
