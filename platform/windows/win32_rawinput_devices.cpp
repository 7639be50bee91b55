// The raw mice attached now, and what an exclusive mouse asks of a window.
#include <algorithm>
#include <cstring>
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

std::string upperCase(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
    return s;
}

// The hex digits after a tag, as many as there are up to eight; 0 when they are not one of the
// counts given.
uint16_t hexAfter(const std::string& upper, const char* tag, size_t digits, size_t orDigits) {
    const size_t at = upper.find(tag);
    if (at == std::string::npos) return 0;
    const size_t from = at + std::strlen(tag);
    uint32_t value = 0;
    size_t n = 0;
    for (size_t i = from; i < upper.size() && n < 8; ++i, ++n) {
        const char c = upper[i];
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) break;
        value = (value << 4) | static_cast<uint32_t>(d);
    }
    if (n != digits && n != orDigits) return 0;
    // The low 16 bits: what comes before them in a Bluetooth path names the source of the ids.
    return static_cast<uint16_t>(value);
}

}  // namespace

// A USB device path names its ids as VID_xxxx&PID_xxxx; a Bluetooth one as VID&ssssxxxx_PID&xxxx
// (classic: a source of four digits) or VID&ssxxxx_PID&xxxx (LE, HID over GATT: of two).
void deviceIds(const std::string& path, uint16_t& vendor, uint16_t& product) {
    const std::string upper = upperCase(path);
    vendor = hexAfter(upper, "VID_", 4, 4);
    product = hexAfter(upper, "PID_", 4, 4);
    if (vendor == 0) vendor = hexAfter(upper, "VID&", 8, 6);
    if (product == 0) product = hexAfter(upper, "PID&", 4, 4);
}

namespace {

// The remote-desktop session's virtual mouse: its motion comes through the system mouse only.
bool deliversNoInputOfItsOwn(const std::string& name) {
    return upperCase(name).find("RDP_MOU") != std::string::npos;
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

std::string Win32RawInputShell::productName(const std::wstring& path, const std::string& key) {
    std::lock_guard<std::mutex> lock(namesMutex_);
    const auto known = productNames_.find(key);
    if (known != productNames_.end()) return known->second;
    using GetProductString = BOOLEAN(WINAPI*)(HANDLE, PVOID, ULONG);
    if (!hidTried_) {
        hidTried_ = true;
        // By full path from the system folder: never a hid.dll from the search path.
        wchar_t dir[MAX_PATH];
        const UINT n = GetSystemDirectoryW(dir, MAX_PATH);
        if (n > 0 && n < MAX_PATH - 10) {
            hid_ = LoadLibraryExW((std::wstring(dir, n) + L"\\hid.dll").c_str(), nullptr, 0);
        }
    }
    std::string name;
    const auto get = hid_ != nullptr
                         ? reinterpret_cast<GetProductString>(
                               reinterpret_cast<void*>(GetProcAddress(hid_, "HidD_GetProductString")))
                         : nullptr;
    if (get != nullptr) {
        // No access asked: enough for the strings, and a mouse is opened so even while the
        // system reads it.
        HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            wchar_t text[127] = {};  // the longest a USB string descriptor holds, and its end
            if (get(file, text, sizeof text - sizeof text[0])) {
                name = utf8(std::wstring(text, wcsnlen(text, 126)));
            }
            CloseHandle(file);
        }
    }
    productNames_.emplace(key, name);
    return name;
}

std::vector<hub::SourceInfo> Win32RawInputShell::attachedMice() {
    std::vector<hub::SourceInfo> mice;
    for (const RAWINPUTDEVICELIST& d : deviceList()) {
        if (d.dwType != RIM_TYPEMOUSE) continue;
        const std::wstring path = deviceName(d.hDevice);
        std::string key = utf8(path);
        if (key.empty() || deliversNoInputOfItsOwn(key)) continue;
        hub::SourceInfo info{reinterpret_cast<uintptr_t>(d.hDevice), key, "Mouse"};
        info.productName = productName(path, key);
        if (!info.productName.empty()) info.displayName = info.productName;
        deviceIds(key, info.vendorId, info.productId);
        mice.push_back(std::move(info));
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
