// The Raw Input shell's answers that need no reading thread: the raw mice attached, and what an
// exclusive mouse may be bound to, against Wine's own windows and devices.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>

#include "platform/windows/win32_platform.h"
#include "platform/windows/win32_rawinput.h"

namespace tarnix {
namespace {

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return DefWindowProcA(hwnd, msg, wp, lp);
}

HWND makeWindow(DWORD style, HWND parent) {
    static const bool registered = [] {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = windowProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "TarnixShellTest";
        return RegisterClassA(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    return CreateWindowExA(0, "TarnixShellTest", "", style, 0, 0, 100, 100, parent, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

WindowHandle handle(HWND window) { return reinterpret_cast<WindowHandle>(window); }

TEST(RawInputShell, RefusesWindowsAsDirectInputDoes) {
    Win32RawInputShell shell;
    const HWND frame = makeWindow(WS_OVERLAPPEDWINDOW, nullptr);
    const HWND popup = makeWindow(WS_POPUP, nullptr);
    const HWND child = makeWindow(WS_CHILD, frame);
    const HWND destroyed = makeWindow(WS_OVERLAPPEDWINDOW, nullptr);
    ASSERT_TRUE(frame && popup && child && destroyed);
    DestroyWindow(destroyed);
    const struct {
        const char* name;
        HWND window;
        HResult expected;
    } cases[] = {
        {"no window", nullptr, di::kInvalidArg},
        {"a window no longer there", destroyed, di::kInvalidArg},
        {"a child window", child, di::kHandle},
        {"a top-level window", frame, di::kOk},
        {"a popup", popup, di::kOk},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shell.checkWindow(handle(c.window)), c.expected) << c.name;
    }
    DestroyWindow(child);
    DestroyWindow(popup);
    DestroyWindow(frame);
}

TEST(RawInputShell, ForegroundIsTheForegroundWindowOnly) {
    Win32RawInputShell shell;
    const HWND background = makeWindow(WS_OVERLAPPEDWINDOW, nullptr);
    ASSERT_NE(background, nullptr);
    EXPECT_FALSE(shell.isForeground(0));
    EXPECT_FALSE(shell.isForeground(handle(background)));
    if (const HWND foreground = GetForegroundWindow()) {
        EXPECT_TRUE(shell.isForeground(handle(foreground)));
    }
    DestroyWindow(background);
}

std::string deviceName(HANDLE device) {
    wchar_t name[1024] = {};
    UINT chars = sizeof name / sizeof name[0];
    if (GetRawInputDeviceInfoW(device, RIDI_DEVICENAME, name, &chars) == static_cast<UINT>(-1)) {
        return {};
    }
    char utf8[4096] = {};
    WideCharToMultiByte(CP_UTF8, 0, name, -1, utf8, sizeof utf8, nullptr, nullptr);
    return utf8;
}

// Wine lists one mouse, by a HID device name; the keyboard is no mouse.
TEST(RawInputShell, ListsTheRawMiceByDeviceName) {
    Win32RawInputShell shell;
    const std::vector<hub::SourceInfo> mice = shell.attachedMice();
    ASSERT_FALSE(mice.empty());
    std::set<std::string> keys;
    for (size_t i = 0; i < mice.size(); ++i) {
        const hub::SourceInfo& m = mice[i];
        const HANDLE device = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(m.id));
        RID_DEVICE_INFO info = {};
        info.cbSize = sizeof info;
        UINT size = sizeof info;
        ASSERT_NE(GetRawInputDeviceInfoW(device, RIDI_DEVICEINFO, &info, &size),
                  static_cast<UINT>(-1)) << m.key;
        EXPECT_EQ(info.dwType, static_cast<DWORD>(RIM_TYPEMOUSE)) << m.key;
        EXPECT_EQ(m.key, deviceName(device)) << "the key is the device's name";
        EXPECT_TRUE(keys.insert(m.key).second) << "listed twice: " << m.key;
        if (i > 0) {
            EXPECT_LT(mice[i - 1].key, m.key) << "not in the order of the names";
        }
    }
    const std::vector<hub::SourceInfo> again = shell.attachedMice();
    ASSERT_EQ(again.size(), mice.size());
    for (size_t i = 0; i < mice.size(); ++i) {
        EXPECT_EQ(again[i].key, mice[i].key) << "the order changed from one call to the next";
        EXPECT_EQ(again[i].id, mice[i].id);
    }
}

// The ids that a raw device's interface path names, as USB and Bluetooth devices name them.
TEST(RawInputShell, ReadsVendorAndProductFromTheDevicePath) {
    const struct {
        const char* path;
        uint16_t vendor;
        uint16_t product;
    } cases[] = {
        {"\\\\?\\HID#VID_046D&PID_C077#7&2a8b3f4c&0&0000#{378de44c-56ef-11d1-bc8c-00a0c91405dd}", 0x046D, 0xC077},
        {"\\\\?\\hid#vid_1bcf&pid_0005&mi_00#8&1a2b&0&0000#{378de44c-56ef-11d1-bc8c-00a0c91405dd}", 0x1BCF, 0x0005},
        {"\\\\?\\HID#{00001124-0000-1000-8000-00805f9b34fb}_VID&0002046d_PID&b016&Col01#9&1f&0&0000#{x}", 0x046D,
         0xB016},
        {"\\\\?\\ACPI#PNP0F13#4&1bd7f811&0#{378de44c-56ef-11d1-bc8c-00a0c91405dd}", 0, 0},
        {"\\\\?\\HID#VID_04", 0, 0},
        {"\\\\?\\HID#VID_XY12&PID_0001", 0, 1},
        {"", 0, 0},
    };
    for (const auto& c : cases) {
        uint16_t vendor = 0xFFFF;
        uint16_t product = 0xFFFF;
        deviceIds(c.path, vendor, product);
        EXPECT_EQ(vendor, c.vendor) << c.path;
        EXPECT_EQ(product, c.product) << c.path;
    }
}

TEST(RawInputShell, AMouseIsListedWithItsIdsAndAName) {
    Win32RawInputShell shell;
    for (const hub::SourceInfo& m : shell.attachedMice()) {
        uint16_t vendor = 0;
        uint16_t product = 0;
        deviceIds(m.key, vendor, product);
        EXPECT_EQ(m.vendorId, vendor) << m.key;
        EXPECT_EQ(m.productId, product) << m.key;
        EXPECT_FALSE(m.displayName.empty()) << m.key;
        if (!m.productName.empty()) {
            EXPECT_EQ(m.displayName, m.productName) << m.key;
        }
    }
}

std::atomic<int> notices{0};

void countNotice(void*) { ++notices; }

// A device that arrives or leaves is told to the library at once, from the shell's thread, for
// as long as the interface lives: WM_INPUT_DEVICE_CHANGE, as Windows sends it to a window
// registered with RIDEV_DEVNOTIFY.
TEST(RawInputShell, ADeviceChangeNoticeReachesTheLibraryAtOnce) {
    const DirectInput8& di = win32RawInput8;
    InputInterface* input = nullptr;
    ASSERT_EQ(di.directInput8Create(GetModuleHandleW(nullptr), kDirectInputVersion, &input), di::kOk);
    ASSERT_NE(di.setDeviceChangeNotification, nullptr);
    ASSERT_EQ(di.setDeviceChangeNotification(input, countNotice, nullptr), di::kOk);
    ASSERT_EQ(di.enumDevices(input, kDevTypeMouse, [](const DeviceInstance*, void*) { return kEnumContinue; },
                             nullptr, kEnumAttachedOnly),
              di::kOk);
    const HWND window = FindWindowExW(HWND_MESSAGE, nullptr, L"TarnixRawInput", nullptr);
    ASSERT_NE(window, nullptr) << "the shell's message window";
    // Windows (and Wine where it does) announces every present device at registration.
    notices.store(0);
    SendMessageW(window, WM_INPUT_DEVICE_CHANGE, GIDC_ARRIVAL, 0);
    EXPECT_EQ(notices.load(), 1) << "arrival";
    SendMessageW(window, WM_INPUT_DEVICE_CHANGE, GIDC_REMOVAL, 0x1234);
    EXPECT_EQ(notices.load(), 2) << "removal";
    di.releaseInterface(input);
    EXPECT_EQ(FindWindowExW(HWND_MESSAGE, nullptr, L"TarnixRawInput", nullptr), nullptr);
    EXPECT_EQ(notices.load(), 2);
}

}  // namespace
}  // namespace tarnix
