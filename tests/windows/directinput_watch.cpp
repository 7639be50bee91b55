// The C form of the COM interfaces: the method table as a struct with a member per method.
#define CINTERFACE
#define DIRECTINPUT_VERSION 0x0800
#include "directinput_watch.h"

#include <dinput.h>

#include <cstdio>
#include <mutex>

namespace harness {

namespace {

std::mutex m;
std::vector<DeviceCall> calls;

using Acquire = HRESULT(STDMETHODCALLTYPE*)(IDirectInputDevice8A*);
using SetCooperativeLevel = HRESULT(STDMETHODCALLTYPE*)(IDirectInputDevice8A*, HWND, DWORD);
Acquire realAcquire = nullptr;
Acquire realUnacquire = nullptr;
SetCooperativeLevel realSetCooperativeLevel = nullptr;

void note(const char* method, IDirectInputDevice8A* device, HWND window, DWORD flags, HRESULT hr) {
    std::lock_guard<std::mutex> lock(m);
    calls.push_back({method, device, window, flags, hr});
}

HRESULT STDMETHODCALLTYPE acquire(IDirectInputDevice8A* device) {
    const HRESULT hr = realAcquire(device);
    note("Acquire", device, nullptr, 0, hr);
    return hr;
}

HRESULT STDMETHODCALLTYPE unacquire(IDirectInputDevice8A* device) {
    const HRESULT hr = realUnacquire(device);
    note("Unacquire", device, nullptr, 0, hr);
    return hr;
}

HRESULT STDMETHODCALLTYPE setCooperativeLevel(IDirectInputDevice8A* device, HWND window, DWORD flags) {
    const HRESULT hr = realSetCooperativeLevel(device, window, flags);
    note("SetCooperativeLevel", device, window, flags, hr);
    return hr;
}

// The DirectInput interface and mouse object that reach the table; kept for the process's life.
IDirectInput8A* input = nullptr;
IDirectInputDevice8A* mouse = nullptr;

}  // namespace

bool watchDirectInputDevices() {
    if (mouse != nullptr) return true;
    using Create = HRESULT(WINAPI*)(HINSTANCE, DWORD, REFIID, LPVOID*, LPUNKNOWN);
    const HMODULE dinput = GetModuleHandleA("dinput8.dll");
    const auto create = dinput == nullptr ? nullptr
                                          : reinterpret_cast<Create>(reinterpret_cast<void*>(
                                                GetProcAddress(dinput, "DirectInput8Create")));
    void* made = nullptr;
    if (create == nullptr ||
        FAILED(create(GetModuleHandleA(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8A, &made, nullptr))) {
        std::fprintf(stderr, "harness: no DirectInput interface of the harness's own\n");
        return false;
    }
    input = static_cast<IDirectInput8A*>(made);
    if (FAILED(input->lpVtbl->CreateDevice(input, GUID_SysMouse, &mouse, nullptr))) {
        std::fprintf(stderr, "harness: no mouse object of the harness's own\n");
        mouse = nullptr;
        return false;
    }
    auto* table = const_cast<IDirectInputDevice8AVtbl*>(mouse->lpVtbl);
    DWORD protection = 0;
    if (!VirtualProtect(table, sizeof *table, PAGE_READWRITE, &protection)) {
        std::fprintf(stderr, "harness: the device objects' table cannot be written\n");
        return false;
    }
    realAcquire = table->Acquire;
    realUnacquire = table->Unacquire;
    realSetCooperativeLevel = table->SetCooperativeLevel;
    table->Acquire = acquire;
    table->Unacquire = unacquire;
    table->SetCooperativeLevel = setCooperativeLevel;
    VirtualProtect(table, sizeof *table, protection, &protection);
    return true;
}

std::vector<DeviceCall> deviceCalls() {
    std::lock_guard<std::mutex> lock(m);
    return calls;
}

}  // namespace harness
