#include "win32_rawinput_reports.h"

#include <cstring>

namespace tarnix {

namespace {

// usButtonFlags' down and up bits of the five buttons, in the order of the standard mouse
// format's rgbButtons (primary, secondary, third, fourth) and the fifth after them.
struct ButtonFlags {
    USHORT down;
    USHORT up;
};
constexpr ButtonFlags kButtons[] = {
    {RI_MOUSE_LEFT_BUTTON_DOWN, RI_MOUSE_LEFT_BUTTON_UP},
    {RI_MOUSE_RIGHT_BUTTON_DOWN, RI_MOUSE_RIGHT_BUTTON_UP},
    {RI_MOUSE_MIDDLE_BUTTON_DOWN, RI_MOUSE_MIDDLE_BUTTON_UP},
    {RI_MOUSE_BUTTON_4_DOWN, RI_MOUSE_BUTTON_4_UP},
    {RI_MOUSE_BUTTON_5_DOWN, RI_MOUSE_BUTTON_5_UP},
};

// Absolute coordinates run from 0 to 65535 across the virtual desktop or the primary screen.
int32_t toPixels(LONG coordinate, int origin, int extent) {
    return static_cast<int32_t>(origin + static_cast<int64_t>(coordinate) * extent / 65536);
}

// A 32-bit process on 64-bit Windows gets GetRawInputBuffer's records as a 64-bit process has
// them: a 24-byte header (dwType, dwSize, 8-byte hDevice and wParam), the data after it, records
// 8-byte aligned; GetRawInputData gives it its own layout. Only dwType, dwSize and the low 32 bits
// of hDevice at offset 8 (all that a 32-bit handle has) are read from that header, and the data
// at offset 24. Wine's 64-bit prefix emulates this for its 32-bit programs but keeps a 32-bit
// header with the data moved to offset 24, which those same reads serve; what the rest of the
// real header holds cannot be seen here.
constexpr size_t kHeaderSize64 = 24;
constexpr size_t kRecordAlign64 = 8;
constexpr size_t kRecordAlignNative = sizeof(void*) == 8 ? 8 : 4;

}  // namespace

bool primaryButtonSwapped() { return GetSystemMetrics(SM_SWAPBUTTON) != 0; }

bool reportFromRawMouse(const RAWMOUSE& mouse, hub::Report& report) {
    return reportFromRawMouse(mouse, report, primaryButtonSwapped());
}

bool reportFromRawMouse(const RAWMOUSE& mouse, hub::Report& report, bool swapped) {
    HeldButtons unknown;
    return reportFromRawMouse(mouse, report, swapped, unknown);
}

bool reportFromRawMouse(const RAWMOUSE& mouse, hub::Report& report, bool swapped,
                        HeldButtons& held) {
    report = hub::Report{};
    if ((mouse.usFlags & MOUSE_MOVE_ABSOLUTE) != 0) {
        const bool desktop = (mouse.usFlags & MOUSE_VIRTUAL_DESKTOP) != 0;
        const int left = desktop ? GetSystemMetrics(SM_XVIRTUALSCREEN) : 0;
        const int top = desktop ? GetSystemMetrics(SM_YVIRTUALSCREEN) : 0;
        const int width = GetSystemMetrics(desktop ? SM_CXVIRTUALSCREEN : SM_CXSCREEN);
        const int height = GetSystemMetrics(desktop ? SM_CYVIRTUALSCREEN : SM_CYSCREEN);
        report.absolute = true;
        report.dx = toPixels(mouse.lLastX, left, width);
        report.dy = toPixels(mouse.lLastY, top, height);
    } else {
        report.dx = mouse.lLastX;
        report.dy = mouse.lLastY;
    }
    const USHORT flags = mouse.usButtonFlags;
    for (size_t k = 0; k < sizeof kButtons / sizeof kButtons[0]; ++k) {
        const bool down = (flags & kButtons[k].down) != 0;
        const bool up = (flags & kButtons[k].up) != 0;
        if (k >= 2) {
            if (down) report.pressed |= static_cast<uint8_t>(1u << k);
            if (up) report.released |= static_cast<uint8_t>(1u << k);
            continue;
        }
        // Raw Input reports the buttons as they are; the user's swap makes the right one primary.
        // A release ends the press it began: mapped as that press was, whatever the swap is now.
        const uint8_t mask = static_cast<uint8_t>(1u << k);
        const bool wasHeld = (held.held & mask) != 0;
        const bool releaseSwapped = wasHeld ? (held.swapped & mask) != 0 : swapped;
        if (up) report.released |= static_cast<uint8_t>(1u << (releaseSwapped ? 1 - k : k));
        if (down) report.pressed |= static_cast<uint8_t>(1u << (swapped ? 1 - k : k));
        // Within one report a held button is released before it is pressed again, and one not
        // held is pressed before it is released (hub::Report).
        const bool heldNow = down && (!up || wasHeld) ? true : up ? false : wasHeld;
        if (heldNow) {
            held.held |= mask;
            if (down) held.swapped = static_cast<uint8_t>(swapped ? held.swapped | mask : held.swapped & ~mask);
        } else {
            held.held &= static_cast<uint8_t>(~mask);
        }
    }
    // Both wheels carry their signed turn in usButtonData, in 120ths of a notch: a wheel of high
    // resolution reports fractions of a notch. The horizontal one is positive to the right.
    if ((flags & RI_MOUSE_WHEEL) != 0) report.wheel = static_cast<SHORT>(mouse.usButtonData);
    if ((flags & RI_MOUSE_HWHEEL) != 0) report.hwheel = static_cast<SHORT>(mouse.usButtonData);
    // Wine follows every move with a report that carries nothing.
    return report.absolute || report.dx != 0 || report.dy != 0 || report.wheel != 0 ||
           report.hwheel != 0 || report.pressed != 0 || report.released != 0;
}

// Only the first guess: the records' sizes decide (RecordReader).
bool bufferHas64BitLayout() {
    if (sizeof(void*) == 8) return false;  // the layout is the process's own
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

bool RecordReader::next(MouseRecord& out) {
    while (left_ > 0) {
        // dwType and dwSize lie at the start of either layout.
        if (static_cast<size_t>(end_ - at_) < 2 * sizeof(DWORD)) return false;
        DWORD type = 0;
        DWORD dwSize = 0;
        std::memcpy(&type, at_, sizeof type);
        std::memcpy(&dwSize, at_ + sizeof(DWORD), sizeof dwSize);
        const size_t size = dwSize;
        // A mouse record is as long as its header and a RAWMOUSE, which tells the header apart.
        if (sizeof(void*) == 4 && type == RIM_TYPEMOUSE) {
            if (size == kHeaderSize64 + sizeof(RAWMOUSE)) layout64_ = true;
            if (size == sizeof(RAWINPUTHEADER) + sizeof(RAWMOUSE)) layout64_ = false;
        }
        const size_t headerSize = layout64_ ? kHeaderSize64 : sizeof(RAWINPUTHEADER);
        const size_t align = layout64_ ? kRecordAlign64 : kRecordAlignNative;
        if (static_cast<size_t>(end_ - at_) < headerSize) return false;
        if (size < headerSize || size > static_cast<size_t>(end_ - at_)) return false;
        HANDLE device = nullptr;
        std::memcpy(&device, at_ + offsetof(RAWINPUTHEADER, hDevice), sizeof device);
        const BYTE* const record = at_;
        --left_;
        const size_t step = (size + align - 1) / align * align;
        at_ = step < static_cast<size_t>(end_ - at_) ? at_ + step : end_;
        if (type != RIM_TYPEMOUSE || size < headerSize + sizeof(RAWMOUSE)) continue;
        out.device = device;
        std::memcpy(&out.mouse, record + headerSize, sizeof out.mouse);
        return true;
    }
    return false;
}

}  // namespace tarnix
