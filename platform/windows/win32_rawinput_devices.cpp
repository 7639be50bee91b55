// The raw mice attached now, and what an exclusive mouse asks of a window.
#include <algorithm>
#include <string>

#include "win32_rawinput.h"

namespace tarnix {

namespace {

std::wstring deviceName(HANDLE device) {
    UINT chars = 0;
    if (GetRawInputDeviceInfoW(device, RIDI_DEVICENAME, nullptr, &chars) != 0 || chars == 0) {
        return {};
    }
    std::wstring name(chars, L'\0');
    const UINT got = GetRawInputDeviceInfoW(device, RIDI_DEVICENAME, &name[0], &chars);
    if (got == static_cast<UINT>(-1)) return {};
    name.resize(wcsnlen(name.c_str(), name.size()));
    return name;
}

std::string utf8(const std::wstring& s) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr,
                                      0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) {
        WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &out[0], n,
                            nullptr, nullptr);
    }
    return out;
}

// The remote-desktop session's virtual mouse: its motion comes through the system mouse only.
bool deliversNoInputOfItsOwn(const std::string& name) {
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
    return upper.find("RDP_MOU") != std::string::npos;
}

std::vector<RAWINPUTDEVICELIST> deviceList() {
    std::vector<RAWINPUTDEVICELIST> list;
    // A device plugged in between the two calls makes the second one too small: ask again.
    for (int attempt = 0; attempt < 4; ++attempt) {
        UINT count = 0;
        if (GetRawInputDeviceList(nullptr, &count, sizeof(RAWINPUTDEVICELIST)) != 0) return {};
        if (count == 0) return {};
        list.resize(count);
        const UINT got = GetRawInputDeviceList(list.data(), &count, sizeof(RAWINPUTDEVICELIST));
        if (got != static_cast<UINT>(-1)) {
            list.resize(got);
            return list;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
    }
    return {};
}

}  // namespace

std::vector<hub::SourceInfo> Win32RawInputShell::attachedMice() {
    std::vector<hub::SourceInfo> mice;
    for (const RAWINPUTDEVICELIST& d : deviceList()) {
        if (d.dwType != RIM_TYPEMOUSE) continue;
        std::string key = utf8(deviceName(d.hDevice));
        if (key.empty() || deliversNoInputOfItsOwn(key)) continue;
        mice.push_back({reinterpret_cast<uintptr_t>(d.hDevice), std::move(key), "Mouse"});
    }
    // The device list comes in no promised order; the names give one that lasts.
    std::sort(mice.begin(), mice.end(),
              [](const hub::SourceInfo& a, const hub::SourceInfo& b) { return a.key < b.key; });
    return mice;
}

HResult Win32RawInputShell::checkWindow(WindowHandle window) {
    const HWND hwnd = reinterpret_cast<HWND>(window);
    if (hwnd == nullptr || !IsWindow(hwnd)) return di::kInvalidArg;
    if ((GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) != 0) return di::kHandle;
    return di::kOk;
}

bool Win32RawInputShell::isForeground(WindowHandle window) {
    return window != 0 && GetForegroundWindow() == reinterpret_cast<HWND>(window);
}

}  // namespace tarnix
