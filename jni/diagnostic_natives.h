// The Java API's hook for diagnostics, taken back when the library is unloaded.
#pragma once

namespace tarnix {

void unhookDiagnostics();

}  // namespace tarnix
