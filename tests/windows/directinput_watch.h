// Watches what the library asks of DirectInput 8's devices: the cooperative levels it sets and
// its acquisitions. The methods of every device object of one kind share one table, so the
// harness patches the table of a mouse object of its own, made once the library has loaded
// dinput8.dll, and sees the library's calls through it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace harness {

struct DeviceCall {
    std::string method;  // SetCooperativeLevel, Acquire, Unacquire
    void* device;
    HWND window;  // SetCooperativeLevel's
    DWORD flags;  // SetCooperativeLevel's
    HRESULT result;
};

// False, with a message on stderr, when the table cannot be reached.
bool watchDirectInputDevices();

// A copy of the calls so far, safe against the library's threads.
std::vector<DeviceCall> deviceCalls();

}  // namespace harness
