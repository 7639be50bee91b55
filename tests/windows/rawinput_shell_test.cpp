// The Raw Input shell's answers that need no reading thread: the raw mice attached, and what an
// exclusive mouse may be bound to, against Wine's own windows and devices.
#include <gtest/gtest.h>

#include <set>
#include <string>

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

}  // namespace
}  // namespace tarnix
