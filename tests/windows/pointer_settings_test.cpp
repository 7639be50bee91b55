// The user's "Enhance pointer precision" curve and slider read from the registry, as the Mouse
// control panel keeps them: written into this Wine prefix's HKCU for each case, put back after.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "jni/pointer_settings.h"

namespace tarnix::testing {
namespace {

constexpr const char* kKey = "Control Panel\\Mouse";
const char* const kValues[] = {"SmoothMouseXCurve", "SmoothMouseYCurve", "MouseSensitivity"};

// What the key held before the test, put back whatever happens.
class MouseKey : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr,
                                  &key_, nullptr),
                  ERROR_SUCCESS);
        for (const char* name : kValues) {
            Saved s{name};
            DWORD size = sizeof s.data;
            s.present = RegQueryValueExA(key_, name, nullptr, &s.type, s.data, &size) == ERROR_SUCCESS;
            s.size = size;
            saved_.push_back(s);
        }
    }
    void TearDown() override {
        for (const Saved& s : saved_) {
            if (s.present) {
                RegSetValueExA(key_, s.name, 0, s.type, s.data, s.size);
            } else {
                RegDeleteValueA(key_, s.name);
            }
        }
        RegCloseKey(key_);
    }

    void clear() {
        for (const char* name : kValues) RegDeleteValueA(key_, name);
    }
    void curve(const char* name, const std::vector<uint32_t>& points, size_t bytes = 40) {
        std::vector<BYTE> data(bytes, 0);
        for (size_t i = 0; i < points.size() && i * 8 + 4 <= bytes; ++i) std::memcpy(&data[i * 8], &points[i], 4);
        RegSetValueExA(key_, name, 0, REG_BINARY, data.data(), static_cast<DWORD>(data.size()));
    }
    void slider(const char* text) {
        RegSetValueExA(key_, "MouseSensitivity", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                       static_cast<DWORD>(std::strlen(text) + 1));
    }

    HKEY key_ = nullptr;

private:
    struct Saved {
        const char* name;
        bool present = false;
        DWORD type = 0;
        DWORD size = 0;
        BYTE data[256] = {};
    };
    std::vector<Saved> saved_;
};

// A straight line, as the registry files that turn the acceleration off write it.
const std::vector<uint32_t> kLineX = {0, 0xCCC0, 0x19980, 0x26640, 0x33300};
const std::vector<uint32_t> kLineY = {0, 0x38000, 0x70000, 0xA8000, 0xE0000};

TEST_F(MouseKey, TheUsersCurveAndSliderAreTaken) {
    clear();
    curve("SmoothMouseXCurve", kLineX);
    curve("SmoothMouseYCurve", kLineY);
    slider("6");
    PointerSpeed s;
    ASSERT_TRUE(systemPointerCurve(s));
    for (int i = 0; i < kCurvePoints; ++i) {
        EXPECT_EQ(static_cast<uint32_t>(s.curveX[i]), kLineX[i]) << "x " << i;
        EXPECT_EQ(static_cast<uint32_t>(s.curveY[i]), kLineY[i]) << "y " << i;
    }
    EXPECT_EQ(s.sensitivity, 6);
}

struct BrokenCase {
    const char* name;
    size_t curveBytes;
    const char* slider;  // nullptr: none
    bool found;
    bool curveTaken;
    int32_t sensitivity;
};

// What is not as the control panel writes it is not taken, and the defaults stand.
const BrokenCase kBroken[] = {
    {"nothing there", 0, nullptr, false, false, kDefaultMouseSensitivity},
    {"a slider alone", 0, "14", true, false, 14},
    {"curves one point short", 32, nullptr, false, false, kDefaultMouseSensitivity},
    {"slider out of range", 40, "21", true, true, kDefaultMouseSensitivity},
    {"slider not a number", 40, "fast", true, true, kDefaultMouseSensitivity},
    {"slider empty", 40, "", true, true, kDefaultMouseSensitivity},
};

TEST_F(MouseKey, WhatIsNotAsThePanelWritesItIsNotTaken) {
    for (const BrokenCase& c : kBroken) {
        clear();
        if (c.curveBytes > 0) {
            curve("SmoothMouseXCurve", kLineX, c.curveBytes);
            curve("SmoothMouseYCurve", kLineY, c.curveBytes);
        }
        if (c.slider != nullptr) slider(c.slider);
        PointerSpeed s;
        EXPECT_EQ(systemPointerCurve(s), c.found) << c.name;
        EXPECT_EQ(s.curveY[1], c.curveTaken ? static_cast<int32_t>(kLineY[1]) : kSmoothMouseYCurve[1]) << c.name;
        EXPECT_EQ(s.sensitivity, c.sensitivity) << c.name;
    }
}

}  // namespace
}  // namespace tarnix::testing
