// Raw Input's records as the hub's reports: RAWMOUSE decoded, and the records of a buffered read
// walked in the process's own layout and in the one a 32-bit process gets on 64-bit Windows.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/windows/win32_rawinput_reports.h"

namespace tarnix {
namespace {

RAWMOUSE rawMouse(USHORT flags, USHORT buttonFlags, USHORT buttonData, LONG x, LONG y) {
    RAWMOUSE m = {};
    m.usFlags = flags;
    m.usButtonFlags = buttonFlags;
    m.usButtonData = buttonData;
    m.lLastX = x;
    m.lLastY = y;
    return m;
}

// One row of the table: the record to decode, the return value expected from reportFromRawMouse,
// and the fields it should fill in.
struct RelativeCase {
    const char* name;
    RAWMOUSE mouse;
    bool changes;
    hub::Report report;
};

// hwheel comes last with a default, so the rows without a horizontal wheel can leave it out.
hub::Report report(int32_t dx, int32_t dy, int32_t wheel, uint8_t pressed, uint8_t released,
                   int32_t hwheel = 0) {
    hub::Report r;
    r.hwheel = hwheel;
    r.dx = dx;
    r.dy = dy;
    r.wheel = wheel;
    r.pressed = pressed;
    r.released = released;
    return r;
}

// Buttons come out as one bit each: 1, 2, 4, 8, 16 from primary to fifth. A record can carry a
// press and a release together: 0x4 | 0x8 gives pressed 2 and released 2. The wheel data is
// unsigned in the record but meant as signed: -120 is stored as 65416 and has to come back as
// -120. Data without its wheel flag must be ignored, and a record that changes nothing returns
// false.
TEST(RawMouseReport, RelativeMotionButtonsAndWheel) {
    const RelativeCase cases[] = {
        {"motion", rawMouse(0, 0, 0, 5, -3), true, report(5, -3, 0, 0, 0)},
        {"the empty report after a move", rawMouse(0, 0, 0, 0, 0), false, report(0, 0, 0, 0, 0)},
        {"primary down", rawMouse(0, 0x1, 0, 0, 0), true, report(0, 0, 0, 1, 0)},
        {"primary up", rawMouse(0, 0x2, 0, 0, 0), true, report(0, 0, 0, 0, 1)},
        {"secondary down, up", rawMouse(0, 0x4 | 0x8, 0, 0, 0), true, report(0, 0, 0, 2, 2)},
        {"third down", rawMouse(0, 0x10, 0, 0, 0), true, report(0, 0, 0, 4, 0)},
        {"third up", rawMouse(0, 0x20, 0, 0, 0), true, report(0, 0, 0, 0, 4)},
        {"fourth down, up", rawMouse(0, 0x40 | 0x80, 0, 0, 0), true, report(0, 0, 0, 8, 8)},
        {"fifth down, up", rawMouse(0, 0x100 | 0x200, 0, 0, 0), true, report(0, 0, 0, 16, 16)},
        {"fifth up", rawMouse(0, 0x200, 0, 0, 0), true, report(0, 0, 0, 0, 16)},
        {"a wheel notch", rawMouse(0, 0x400, 120, 0, 0), true, report(0, 0, 120, 0, 0)},
        {"a notch back", rawMouse(0, 0x400, static_cast<USHORT>(-120), 0, 0), true,
         report(0, 0, -120, 0, 0)},
        {"wheel data without the wheel flag", rawMouse(0, 0, 120, 0, 0), false,
         report(0, 0, 0, 0, 0)},
        {"a fraction of a notch", rawMouse(0, 0x400, 30, 0, 0), true, report(0, 0, 30, 0, 0)},
        {"the horizontal wheel, right", rawMouse(0, 0x800, 120, 0, 0), true, report(0, 0, 0, 0, 0, 120)},
        {"the horizontal wheel, a fraction left", rawMouse(0, 0x800, static_cast<USHORT>(-40), 0, 0), true,
         report(0, 0, 0, 0, 0, -40)},
        {"motion with a press", rawMouse(0, 0x1, 0, -7, 2), true, report(-7, 2, 0, 1, 0)},
    };
    for (const RelativeCase& c : cases) {
        // A fresh report for each row, so a value left by the row before cannot hide a field that
        // was not set.
        hub::Report r;
        // The explicit false turns the button swap off, which keeps the expected bits independent
        // of the settings of the machine running the test.
        EXPECT_EQ(reportFromRawMouse(c.mouse, r, false), c.changes) << c.name;
        EXPECT_FALSE(r.absolute) << c.name;
        EXPECT_EQ(r.dx, c.report.dx) << c.name;
        EXPECT_EQ(r.dy, c.report.dy) << c.name;
        EXPECT_EQ(r.wheel, c.report.wheel) << c.name;
        EXPECT_EQ(r.hwheel, c.report.hwheel) << c.name;
        EXPECT_EQ(r.pressed, c.report.pressed) << c.name;
        EXPECT_EQ(r.released, c.report.released) << c.name;
    }
}

// A user who swapped the buttons has the right one as the primary, as Windows' messages do; the
// other buttons stay.
TEST(RawMouseReport, TheUsersSwapOfThePrimaryButton) {
    // With the swap on, the first two buttons trade bits: 0x1 gives pressed 2 and 0x4 gives
    // pressed 1. The third, fourth and fifth keep 4, 8 and 16.
    const struct {
        USHORT flags;
        uint8_t pressed;
        uint8_t released;
    } cases[] = {
        {0x1, 2, 0}, {0x2, 0, 2}, {0x4, 1, 0}, {0x8, 0, 1}, {0x10, 4, 0}, {0x40, 8, 0}, {0x100, 16, 0},
    };
    for (const auto& c : cases) {
        hub::Report r;
        EXPECT_TRUE(reportFromRawMouse(rawMouse(0, c.flags, 0, 0, 0), r, true)) << c.flags;
        EXPECT_EQ(r.pressed, c.pressed) << c.flags;
        EXPECT_EQ(r.released, c.released) << c.flags;
    }
    hub::Report r;
    // Without the third argument the system's own setting applies, so the expected bit is asked
    // from primaryButtonSwapped and not fixed.
    reportFromRawMouse(rawMouse(0, 0x1, 0, 0, 0), r);
    EXPECT_EQ(r.pressed, primaryButtonSwapped() ? 2 : 1) << "as the system is set now";
}

// Absolute coordinates are scaled by the screen's size over 65536: on a width of 1920, 32768
// becomes 960 and 65535 becomes 1919, the last pixel. With the virtual desktop flag the scale is
// the whole desktop and its origin is added, so an origin of -1920 and a width of 3840 put the
// middle at 0. The expected far corner is computed in 64 bits because 65535 times a very wide
// screen would not fit in 32.
TEST(RawMouseReport, AbsolutePositionsInPixels) {
    const int vx = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int vy = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int vw = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int vh = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    const int sw = GetSystemMetrics(SM_CXSCREEN);
    const int sh = GetSystemMetrics(SM_CYSCREEN);
    // GetSystemMetrics returns 0 on failure, and a width of 0 would make the corner, middle and
    // far corner expect the same x.
    ASSERT_GT(sw, 0);
    const struct {
        const char* name;
        USHORT flags;
        LONG x, y;
        int32_t px, py;
    } cases[] = {
        {"the primary screen's corner", MOUSE_MOVE_ABSOLUTE, 0, 0, 0, 0},
        {"the primary screen's middle", MOUSE_MOVE_ABSOLUTE, 32768, 32768, sw / 2, sh / 2},
        {"the primary screen's far corner", MOUSE_MOVE_ABSOLUTE, 65535, 65535,
         static_cast<int32_t>(65535LL * sw / 65536), static_cast<int32_t>(65535LL * sh / 65536)},
        {"the virtual desktop's corner", MOUSE_MOVE_ABSOLUTE | MOUSE_VIRTUAL_DESKTOP, 0, 0, vx,
         vy},
        {"the virtual desktop's middle", MOUSE_MOVE_ABSOLUTE | MOUSE_VIRTUAL_DESKTOP, 32768, 32768,
         vx + vw / 2, vy + vh / 2},
    };
    for (const auto& c : cases) {
        hub::Report r;
        // A position is news even when it repeats: the hub takes the differences.
        EXPECT_TRUE(reportFromRawMouse(rawMouse(c.flags, 0, 0, c.x, c.y), r)) << c.name;
        EXPECT_TRUE(r.absolute) << c.name;
        EXPECT_EQ(r.dx, c.px) << c.name;
        EXPECT_EQ(r.dy, c.py) << c.name;
    }
    // Button flags are decoded beside a position too.
    hub::Report r;
    EXPECT_TRUE(reportFromRawMouse(rawMouse(MOUSE_MOVE_ABSOLUTE, 0x1, 0, 0, 0), r));
    EXPECT_EQ(r.pressed, 1);
}

// Records as GetRawInputBuffer writes them: a header of headerSize bytes, the data, each record
// starting on a multiple of align.
class Records {
public:
    // The header size and alignment are given and not taken from the build, so a 32-bit test can
    // write the 64-bit layout. The alignment must not be 0, since add divides by it.
    Records(size_t headerSize, size_t align) : headerSize_(headerSize), align_(align) {}

    // Appends one record: type at offset 0, size at 4, device handle at 8, data after the header.
    // The size field leaves out the padding while the buffer grows by the rounded size: a header
    // of 24 with 3 bytes of data says 27 and takes 32, so a reader has to round up to find the
    // next record.
    void add(DWORD type, uintptr_t device, const void* data, size_t dataSize) {
        const size_t at = bytes_.size();
        const DWORD size = static_cast<DWORD>(headerSize_ + dataSize);
        // Filled with 0xCD and not zeros, so a reader that strays into the padding meets noise and
        // not a plausible empty field.
        bytes_.resize(at + (size + align_ - 1) / align_ * align_, 0xCD);
        std::memcpy(&bytes_[at], &type, sizeof type);
        std::memcpy(&bytes_[at + 4], &size, sizeof size);
        // The handle's low bytes come first in either layout.
        const uint64_t handle = device;
        // Eight bytes are written whatever the layout. In a 24-byte header they are the handle
        // alone; in a 16-byte one they run over the handle and the field after it, which becomes 0
        // for a 32-bit handle.
        std::memcpy(&bytes_[at + 8], &handle, sizeof handle);
        std::memcpy(&bytes_[at + headerSize_], data, dataSize);
        ++count_;
    }
    void addMouse(uintptr_t device, const RAWMOUSE& m) { add(RIM_TYPEMOUSE, device, &m, sizeof m); }

    // Walks the buffer with a RecordReader and collects the mouse records it yields. The defaults
    // stand for the whole buffer and the full count; smaller values imitate a shorter read. Both
    // are capped at what was really written, so a test cannot send the reader past the vector.
    std::vector<MouseRecord> read(bool layout64, size_t size = SIZE_MAX, UINT count = ~0u) const {
        RecordReader reader(bytes_.data(), size < bytes_.size() ? size : bytes_.size(),
                            count < count_ ? count : count_, layout64);
        std::vector<MouseRecord> out;
        MouseRecord r;
        while (reader.next(r)) out.push_back(r);
        return out;
    }

    // Includes the padding after the last record.
    size_t size() const { return bytes_.size(); }
    // Makes the first record claim size bytes.
    void claimSize(DWORD size) { std::memcpy(&bytes_[4], &size, sizeof size); }

private:
    size_t headerSize_;
    size_t align_;
    std::vector<BYTE> bytes_;
    // Counts records of any type, as the reader is told how many records there are and not how
    // many mice.
    UINT count_ = 0;
};

// layout64 is the flag handed to the reader; headerSize and align shape the bytes that Records
// writes.
struct LayoutCase {
    const char* name;
    size_t headerSize;
    size_t align;
    bool layout64;
};

// RAWINPUTHEADER is 16 bytes in a 32-bit process and 24 in a 64-bit one. The second row spells out
// 24 and 8 because sizeof in a 32-bit build cannot supply them.
const LayoutCase kLayouts[] = {
    {"the process's own layout", sizeof(RAWINPUTHEADER), sizeof(void*) == 8 ? 8 : 4, false},
    {"the 64-bit layout of a 32-bit process on 64-bit Windows", 24, 8, true},
};

// Puts a keyboard and a HID record between two mice, so the second mouse is found only if the
// reader steps over the other types by their sizes and rounds up after the odd one: 27 to 32 with
// a 24-byte header, 19 to 20 with a 16-byte one.
TEST(RecordReader, MiceAmongOtherRecordsInEitherLayout) {
    for (const LayoutCase& l : kLayouts) {
        if (sizeof(void*) == 8 && l.layout64) continue;  // a 64-bit process has one layout
        Records records(l.headerSize, l.align);
        records.addMouse(7, rawMouse(0, 0, 0, 5, 3));
        const BYTE keyboard[16] = {};
        records.add(RIM_TYPEKEYBOARD, 9, keyboard, sizeof keyboard);
        records.add(RIM_TYPEHID, 9, keyboard, 3);  // a size that is no multiple of the alignment
        records.addMouse(8, rawMouse(0, 0x400, 120, 0, 0));

        const std::vector<MouseRecord> mice = records.read(l.layout64);
        ASSERT_EQ(mice.size(), 2u) << l.name;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(mice[0].device), 7u) << l.name;
        EXPECT_EQ(mice[0].mouse.lLastX, 5) << l.name;
        EXPECT_EQ(mice[0].mouse.lLastY, 3) << l.name;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(mice[1].device), 8u) << l.name;
        EXPECT_EQ(mice[1].mouse.usButtonFlags, 0x400) << l.name;
        EXPECT_EQ(mice[1].mouse.usButtonData, 120) << l.name;

        EXPECT_EQ(records.read(l.layout64, SIZE_MAX, 1).size(), 1u)
            << l.name << ": only as many records as the read returned";
        // A mouse record needs no padding in either layout, so dropping the last byte cuts into
        // the second mouse's data. The first mouse is whole and is still read.
        EXPECT_EQ(records.read(l.layout64, records.size() - 1).size(), 1u)
            << l.name << ": a record cut off at the end of the buffer is not read";
        // The count still says four records here; the empty buffer alone has to stop the reader.
        EXPECT_TRUE(records.read(l.layout64, 0).empty()) << l.name;
    }
}

// The layout that a 32-bit process gets is the records' own, whatever the process guessed from
// IsWow64Process: a mouse record's size tells the header apart.
TEST(RecordReader, AMouseRecordsSizeDecidesTheLayout) {
    if (sizeof(void*) == 8) GTEST_SKIP() << "a 64-bit process has one layout";
    for (const LayoutCase& l : kLayouts) {
        Records records(l.headerSize, l.align);
        records.addMouse(7, rawMouse(0, 0x1, 0, 5, 3));
        records.addMouse(8, rawMouse(0, 0, 0, -2, 1));
        const std::vector<MouseRecord> mice = records.read(!l.layout64);
        ASSERT_EQ(mice.size(), 2u) << l.name;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(mice[0].device), 7u) << l.name;
        EXPECT_EQ(mice[0].mouse.usButtonFlags, 0x1) << l.name;
        EXPECT_EQ(mice[0].mouse.lLastX, 5) << l.name;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(mice[1].device), 8u) << l.name;
        EXPECT_EQ(mice[1].mouse.lLastX, -2) << l.name;
        EXPECT_EQ(mice[1].mouse.lLastY, 1) << l.name;
    }
}

// Separates two kinds of bad record. A mouse record with a believable size but no data is passed
// over and the walk goes on; a size that cannot be right leaves no known start for the next
// record, so the walk ends there.
TEST(RecordReader, RecordsThatClaimTooLittleOrTooMuch) {
    for (const LayoutCase& l : kLayouts) {
        if (sizeof(void*) == 8 && l.layout64) continue;
        Records records(l.headerSize, l.align);
        records.add(RIM_TYPEMOUSE, 1, "", 0);  // a header and nothing else
        records.addMouse(2, rawMouse(0, 0, 0, 1, 1));
        const std::vector<MouseRecord> mice = records.read(l.layout64);
        ASSERT_EQ(mice.size(), 1u) << l.name << ": a mouse record without its data is skipped";
        EXPECT_EQ(reinterpret_cast<uintptr_t>(mice[0].device), 2u) << l.name;

        // Overwrites the size of the first record. The second is intact, yet nothing may be
        // returned, since it can be reached only through the first.
        records.claimSize(static_cast<DWORD>(records.size() + 1));
        EXPECT_TRUE(records.read(l.layout64).empty())
            << l.name << ": a record larger than the buffer ends the read";
        // One byte short of the header: 23 or 15, depending on the layout.
        records.claimSize(static_cast<DWORD>(l.headerSize - 1));
        EXPECT_TRUE(records.read(l.layout64).empty())
            << l.name << ": a record smaller than its header ends the read";
    }
}

}  // namespace
}  // namespace tarnix
