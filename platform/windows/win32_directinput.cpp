// The DirectInput 8 operations over the real COM interfaces. The library's opaque handles are the
// COM pointers themselves, so nothing is allocated or wrapped here.
#define DIRECTINPUT_VERSION 0x0800
#include <windows.h>
#include <dinput.h>

#include <cstring>

#include "win32_platform.h"

namespace tarnix {

namespace {

static_assert(sizeof(Guid) == sizeof(GUID), "the library's Guid is laid out as GUID");
static_assert(sizeof(DIMOUSESTATE) == kMouseStateSize, "DIMOUSESTATE as the library reads it");

IDirectInput8A* com(InputInterface* input) { return reinterpret_cast<IDirectInput8A*>(input); }
IDirectInputDevice8A* com(InputDevice* device) {
    return reinterpret_cast<IDirectInputDevice8A*>(device);
}

struct EnumTrampoline {
    EnumDevicesCallback callback;
    void* reference;
};

BOOL CALLBACK enumTrampoline(LPCDIDEVICEINSTANCEA instance, LPVOID context) {
    const auto& t = *static_cast<const EnumTrampoline*>(context);
    DeviceInstance ours{};
    std::memcpy(&ours.guidInstance, &instance->guidInstance, sizeof ours.guidInstance);
    std::memcpy(ours.instanceName, instance->tszInstanceName, sizeof ours.instanceName);
    ours.instanceName[sizeof ours.instanceName - 1] = '\0';
    std::memcpy(ours.productName, instance->tszProductName, sizeof ours.productName);
    ours.productName[sizeof ours.productName - 1] = '\0';
    // A HID device's product GUID carries its ids: vendor in the low word, product in the high.
    if ((instance->dwDevType & DIDEVTYPE_HID) != 0) {
        ours.vendorId = LOWORD(instance->guidProduct.Data1);
        ours.productId = HIWORD(instance->guidProduct.Data1);
    }
    ours.absolute = GET_DIDEVICE_SUBTYPE(instance->dwDevType) == DI8DEVTYPEMOUSE_ABSOLUTE;
    return t.callback(&ours, t.reference) == kEnumStop ? DIENUM_STOP : DIENUM_CONTINUE;
}

HResult directInput8Create(ModuleHandle module, uint32_t version, InputInterface** out) {
    void* created = nullptr;
    const HRESULT hr = DirectInput8Create(static_cast<HINSTANCE>(module), version,
                                          IID_IDirectInput8A, &created, nullptr);
    *out = static_cast<InputInterface*>(created);
    return hr;
}

HResult enumDevices(InputInterface* input, uint32_t devType, EnumDevicesCallback callback,
                    void* reference, uint32_t flags) {
    EnumTrampoline t{callback, reference};
    return com(input)->EnumDevices(devType, enumTrampoline, &t, flags);
}

HResult createDevice(InputInterface* input, const Guid& instance, InputDevice** out) {
    GUID guid;
    std::memcpy(&guid, &instance, sizeof guid);
    IDirectInputDevice8A* device = nullptr;
    const HRESULT hr = com(input)->CreateDevice(guid, &device, nullptr);
    *out = reinterpret_cast<InputDevice*>(device);
    return hr;
}

HResult releaseInterface(InputInterface* input) { return com(input)->Release(); }

HResult setDataFormat(InputDevice* device) { return com(device)->SetDataFormat(&c_dfDIMouse); }

HResult setCooperativeLevel(InputDevice* device, WindowHandle window, uint32_t flags) {
    return com(device)->SetCooperativeLevel(reinterpret_cast<HWND>(window), flags);
}

HResult setEventNotification(InputDevice* device, EventHandle event) {
    return com(device)->SetEventNotification(reinterpret_cast<HANDLE>(event));
}

HResult acquire(InputDevice* device) { return com(device)->Acquire(); }
HResult unacquire(InputDevice* device) { return com(device)->Unacquire(); }
HResult release(InputDevice* device) { return com(device)->Release(); }

HResult getDeviceState(InputDevice* device, uint32_t size, void* state) {
    return com(device)->GetDeviceState(size, state);
}

}  // namespace

const DirectInput8 win32DirectInput8 = {
    directInput8Create, enumDevices,          createDevice, releaseInterface,
    setDataFormat,      setCooperativeLevel,  setEventNotification,
    acquire,            unacquire,            release,      getDeviceState,
    nullptr,  // DirectInput says nothing of devices plugged in or out
    nullptr,  // the standard format is all that DirectInput reads here
    nullptr,  // nor does it tell news without a read
};

}  // namespace tarnix
