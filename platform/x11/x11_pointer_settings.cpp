// X keeps no curve of Windows' kind (its own acceleration is the server's, per device): Windows'
// defaults stand.
#include "../../jni/pointer_settings.h"

namespace tarnix {

bool systemPointerCurve(PointerSpeed&) { return false; }

}  // namespace tarnix
