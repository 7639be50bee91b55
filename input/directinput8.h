// The DirectInput 8 operations the device layer calls, as one table of operations. The Windows
// adapter fills it over the COM interfaces IDirectInput8A / IDirectInputDevice8A; the simulated
// input system fills it in memory. Nothing else in the library reaches an input system.
#pragma once

#include <cstdint>

namespace tarnix {

using HResult = int32_t;

inline bool failed(HResult hr) { return hr < 0; }

// Results that callers tell apart, with DirectInput's values.
namespace di {
constexpr HResult kOk = 0;                                              // DI_OK
constexpr HResult kInvalidArg = static_cast<HResult>(0x80070057u);      // E_INVALIDARG
constexpr HResult kNotInitialized = static_cast<HResult>(0x80070015u);  // DIERR_NOTINITIALIZED
constexpr HResult kInputLost = static_cast<HResult>(0x8007001Eu);       // DIERR_INPUTLOST
constexpr HResult kNotAcquired = static_cast<HResult>(0x8007000Cu);     // DIERR_NOTACQUIRED
constexpr HResult kPending = static_cast<HResult>(0x8000000Au);         // E_PENDING
constexpr HResult kUnplugged = static_cast<HResult>(0x80040209u);       // DIERR_UNPLUGGED
constexpr HResult kOtherAppHasPrio = static_cast<HResult>(0x80070005u); // DIERR_OTHERAPPHASPRIO
constexpr HResult kHandle = static_cast<HResult>(0x80070006u);          // E_HANDLE
constexpr HResult kAcquired = static_cast<HResult>(0x80070055u);        // DIERR_ACQUIRED
constexpr HResult kDeviceNotReg = static_cast<HResult>(0x80040154u);    // DIERR_DEVICENOTREG
constexpr HResult kFail = static_cast<HResult>(0x80004005u);            // E_FAIL
constexpr HResult kOutOfMemory = static_cast<HResult>(0x8007000Eu);     // E_OUTOFMEMORY
}  // namespace di

constexpr uint32_t kDirectInputVersion = 0x0800;
constexpr uint32_t kDevTypeMouse = 0x12;          // DI8DEVTYPE_MOUSE
constexpr uint32_t kEnumAttachedOnly = 1;         // DIEDFL_ATTACHEDONLY
constexpr int kEnumStop = 0;                      // DIENUM_STOP
constexpr int kEnumContinue = 1;                  // DIENUM_CONTINUE
constexpr uint32_t kExclusiveForeground = 5;      // DISCL_EXCLUSIVE | DISCL_FOREGROUND
constexpr uint32_t kNonExclusiveForeground = 6;   // DISCL_NONEXCLUSIVE | DISCL_FOREGROUND
constexpr uint32_t kNonExclusiveBackground = 10;  // DISCL_NONEXCLUSIVE | DISCL_BACKGROUND
constexpr uint32_t kMouseStateSize = 16;          // sizeof(DIMOUSESTATE)

struct Guid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};

// What an enumeration reports of one device (the part of DIDEVICEINSTANCE the library uses).
struct DeviceInstance {
    Guid guidInstance;
    char instanceName[260];
    // Beyond what setup uses, for the identity that Java is given: what the input system tells of
    // the device, empty or 0 where it tells nothing.
    char productName[260];
    uint16_t vendorId;
    uint16_t productId;
    bool absolute;
    // The mouse's resolution (counts per inch) and report rate where the input system says them
    // (udev's MOUSE_DPI for evdev); 0 where not. For the pointer speed's curves.
    uint32_t dpi;
    uint32_t reportRateHz;
};

struct MouseSample;     // model/mouse_model.h, which Windows' headers must not meet
struct InputInterface;  // IDirectInput8A
struct InputDevice;     // IDirectInputDevice8A
struct Event;           // a Win32 event object
using EventHandle = Event*;
using WindowHandle = uintptr_t;
using ModuleHandle = void*;

using EnumDevicesCallback = int (*)(const DeviceInstance* instance, void* reference);
// Called on a thread of the input system's own when a device arrived or left.
using DeviceChangeCallback = void (*)(void* context);

struct DirectInput8 {
    HResult (*directInput8Create)(ModuleHandle module, uint32_t version, InputInterface** out);
    HResult (*enumDevices)(InputInterface* input, uint32_t devType, EnumDevicesCallback callback,
                           void* reference, uint32_t flags);
    HResult (*createDevice)(InputInterface* input, const Guid& instance, InputDevice** out);
    HResult (*releaseInterface)(InputInterface* input);

    HResult (*setDataFormat)(InputDevice* device);  // c_dfDIMouse
    HResult (*setCooperativeLevel)(InputDevice* device, WindowHandle window, uint32_t flags);
    HResult (*setEventNotification)(InputDevice* device, EventHandle event);
    HResult (*acquire)(InputDevice* device);
    HResult (*unacquire)(InputDevice* device);
    HResult (*release)(InputDevice* device);
    HResult (*getDeviceState)(InputDevice* device, uint32_t size, void* state);

    // Beyond DirectInput: an input system that says at once when a device arrives or leaves
    // calls back until the interface is released. nullptr where the system says nothing (the
    // rescan on its interval finds the change there).
    HResult (*setDeviceChangeNotification)(InputInterface* input, DeviceChangeCallback callback,
                                           void* context);
    // Not DirectInput's: the same read as getDeviceState, with all that the input system tells
    // of the sample (five buttons, the horizontal wheel, the time of its last report). nullptr
    // where the input system has no more than the standard format, as DirectInput itself.
    HResult (*getDeviceSample)(InputDevice* device, MouseSample* sample);
    // Not DirectInput's either: which of the device objects a read would give something that no
    // read gave before (a sample, or a failure not yet told), asked of all of them at once: bit i
    // of *news for devices[i] (count at most 64; a nullptr entry answers nothing). nullptr where
    // the input system cannot tell without a read, as DirectInput itself.
    HResult (*getNews)(InputDevice* const* devices, uint32_t count, uint64_t* news);
};

}  // namespace tarnix
