// The user's "Enhance pointer precision" curve and pointer-speed slider, as the Mouse control
// panel keeps them under HKCU\Control Panel\Mouse.
#include <windows.h>

#include "../../jni/pointer_settings.h"

namespace tarnix {

namespace {

// Each point is a 16.16 value in the low four bytes of eight, little-endian.
bool readCurve(HKEY key, const char* name, int32_t (&out)[kCurvePoints]) {
    BYTE data[kCurvePoints * 8];
    DWORD type = 0;
    DWORD size = sizeof data;
    if (RegQueryValueExA(key, name, nullptr, &type, data, &size) != ERROR_SUCCESS) return false;
    if (type != REG_BINARY || size != sizeof data) return false;
    for (int i = 0; i < kCurvePoints; ++i) {
        const BYTE* p = data + i * 8;
        out[i] = static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                                      uint32_t{p[3]} << 24);
    }
    return true;
}

// The slider is kept as text, "1" .. "20".
bool readSlider(HKEY key, int32_t& out) {
    char text[16];
    DWORD type = 0;
    DWORD size = sizeof text - 1;
    if (RegQueryValueExA(key, "MouseSensitivity", nullptr, &type, reinterpret_cast<BYTE*>(text), &size) !=
        ERROR_SUCCESS) {
        return false;
    }
    if (type != REG_SZ || size == 0) return false;
    text[size] = '\0';
    int32_t v = 0;
    int digits = 0;
    for (const char* c = text; *c != '\0' && digits < 3; ++c, ++digits) {
        if (*c < '0' || *c > '9') break;
        v = v * 10 + (*c - '0');
    }
    if (digits == 0 || v < 1 || v > 20) return false;
    out = v;
    return true;
}

}  // namespace

bool systemPointerCurve(PointerSpeed& speed) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Mouse", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return false;
    }
    int32_t x[kCurvePoints];
    int32_t y[kCurvePoints];
    int32_t slider = speed.sensitivity;
    const bool curve = readCurve(key, "SmoothMouseXCurve", x) && readCurve(key, "SmoothMouseYCurve", y);
    const bool haveSlider = readSlider(key, slider);
    RegCloseKey(key);
    if (curve) {
        for (int i = 0; i < kCurvePoints; ++i) {
            speed.curveX[i] = x[i];
            speed.curveY[i] = y[i];
        }
    }
    if (haveSlider) speed.sensitivity = slider;
    return curve || haveSlider;
}

}  // namespace tarnix
