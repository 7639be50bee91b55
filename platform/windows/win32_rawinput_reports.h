// Raw Input's records as the hub's reports: RAWMOUSE decoded, and the records of one
// GetRawInputBuffer read walked in the layout that the process gets them in.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "../hub/device_hub.h"

namespace tarnix {

// What one device's left and right buttons were pressed as: bit k (0 left, 1 right) held, and
// whether the swap was on when it went down.
struct HeldButtons {
    uint8_t held = 0;
    uint8_t swapped = 0;
};

// The hub's report for one RAWMOUSE; false when the report changes nothing. The primary and
// secondary buttons follow the user's swap (SM_SWAPBUTTON), as Windows' own mouse messages do,
// as it was when each went down: with held, a release ends the press that it began, also after
// the swap changed; without it, a release follows the swap given.
bool reportFromRawMouse(const RAWMOUSE& mouse, hub::Report& report);
bool reportFromRawMouse(const RAWMOUSE& mouse, hub::Report& report, bool swapped);
bool reportFromRawMouse(const RAWMOUSE& mouse, hub::Report& report, bool swapped,
                        HeldButtons& held);
bool primaryButtonSwapped();

// Whether GetRawInputBuffer lays its records out as a 64-bit process has them, which it does for
// a 32-bit process on 64-bit Windows.
bool bufferHas64BitLayout();

struct MouseRecord {
    HANDLE device;
    RAWMOUSE mouse;
};

// The mouse records among the first count records of a read into bytes (size bytes long).
// layout64 is the layout expected; in a 32-bit process each mouse record's size decides it.
class RecordReader {
public:
    RecordReader(const BYTE* bytes, size_t size, UINT count, bool layout64)
        : at_(bytes), end_(bytes + size), left_(count), layout64_(layout64) {}

    // False when no mouse record is left.
    bool next(MouseRecord& record);
    // The layout, as the last mouse record's size showed it (the one given until then).
    bool layout64() const { return layout64_; }

private:
    const BYTE* at_;
    const BYTE* end_;
    UINT left_;
    bool layout64_;
};

}  // namespace tarnix
