#include "import_hooks.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace harness {

namespace {

std::mutex m;
Observed record;

HANDLE WINAPI createEventA(LPSECURITY_ATTRIBUTES sa, BOOL manualReset, BOOL initialState,
                           LPCSTR name) {
    const HANDLE h = CreateEventA(sa, manualReset, initialState, name);
    std::lock_guard<std::mutex> lock(m);
    // A handle value that comes again is a new object: the closes of the one before were its own
    // (a file the library opened and closed, say).
    auto& closed = record.handlesClosed;
    closed.erase(std::remove(closed.begin(), closed.end(), h), closed.end());
    if (sa == nullptr && !manualReset && !initialState && name == nullptr) {
        record.autoResetEventsCreated.push_back(h);
    } else {
        ++record.otherEventsCreated;
    }
    return h;
}

BOOL WINAPI setEvent(HANDLE h) {
    {
        std::lock_guard<std::mutex> lock(m);
        record.eventsSet.push_back(h);
    }
    return SetEvent(h);
}

BOOL WINAPI closeHandle(HANDLE h) {
    {
        std::lock_guard<std::mutex> lock(m);
        record.handlesClosed.push_back(h);
    }
    return CloseHandle(h);
}

DWORD WINAPI msgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                       DWORD timeout, DWORD wakeMask) {
    size_t index;
    {
        std::lock_guard<std::mutex> lock(m);
        index = record.waits.size();
        record.waits.push_back({GetCurrentThreadId(), std::vector<HANDLE>(handles, handles + count),
                                wakeMask, false, 0});
    }
    const DWORD r = MsgWaitForMultipleObjects(count, handles, waitAll, timeout, wakeMask);
    std::lock_guard<std::mutex> lock(m);
    record.waits[index].returned = true;
    record.waits[index].result = r;
    return r;
}

unsigned long readsBegun = 0;
unsigned long lastEmptyRead = 0;
bool holdEmptyRead = false;
bool emptyReadHeld = false;
// Manual reset, set while reads return at once.
const HANDLE readsGo = CreateEventA(nullptr, TRUE, TRUE, nullptr);

UINT WINAPI getRawInputBuffer(PRAWINPUT data, PUINT size, UINT headerSize) {
    unsigned long number;
    {
        std::lock_guard<std::mutex> lock(m);
        number = ++readsBegun;
    }
    const UINT count = GetRawInputBuffer(data, size, headerSize);
    // Without a buffer it only tells the size: no read.
    if (count != 0 || data == nullptr) return count;
    bool hold;
    {
        std::lock_guard<std::mutex> lock(m);
        lastEmptyRead = number;
        hold = std::exchange(holdEmptyRead, false);
        emptyReadHeld = hold;
    }
    if (hold) {
        // A scenario lets it go long before this; past it the reading thread goes on.
        WaitForSingleObject(readsGo, 60000);
        std::lock_guard<std::mutex> lock(m);
        emptyReadHeld = false;
    }
    return count;
}

HWND WINAPI getParent(HWND window) {
    const HWND parent = GetParent(window);
    std::lock_guard<std::mutex> lock(m);
    record.parents.push_back({window, parent});
    return parent;
}

// Counted apart from the record: the reading thread looks at every read and on a timer while it
// holds the mice, and must not wait for the copies that a scenario makes of the record.
std::atomic<int> foregroundLooks{0};

HWND WINAPI getForegroundWindow() {
    foregroundLooks.fetch_add(1, std::memory_order_relaxed);
    return GetForegroundWindow();
}

BOOL WINAPI registerRawInputDevices(PCRAWINPUTDEVICE devices, UINT count, UINT size) {
    const BOOL ok = RegisterRawInputDevices(devices, count, size);
    std::lock_guard<std::mutex> lock(m);
    for (UINT i = 0; devices != nullptr && size == sizeof(RAWINPUTDEVICE) && i < count; ++i) {
        if (devices[i].usUsagePage == 1 && devices[i].usUsage == 2) {
            record.registrations.push_back({devices[i].dwFlags, devices[i].hwndTarget, ok != FALSE});
        }
    }
    return ok;
}

std::atomic<bool> miceListed{true};

// As GetRawInputDeviceList, without the mice while they are not listed: the count asked for
// first, then the list, ERROR_INSUFFICIENT_BUFFER with the count needed when it is too small.
UINT WINAPI getRawInputDeviceList(PRAWINPUTDEVICELIST list, PUINT count, UINT size) {
    if (miceListed.load()) return GetRawInputDeviceList(list, count, size);
    if (count == nullptr || size != sizeof(RAWINPUTDEVICELIST)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return static_cast<UINT>(-1);
    }
    std::vector<RAWINPUTDEVICELIST> all;
    for (int attempt = 0; attempt < 4; ++attempt) {
        UINT n = 0;
        if (GetRawInputDeviceList(nullptr, &n, size) != 0) return static_cast<UINT>(-1);
        all.resize(n);
        const UINT got = n == 0 ? 0 : GetRawInputDeviceList(all.data(), &n, size);
        if (got != static_cast<UINT>(-1)) {
            all.resize(got);
            break;
        }
        all.clear();
    }
    all.erase(std::remove_if(all.begin(), all.end(),
                             [](const RAWINPUTDEVICELIST& d) { return d.dwType == RIM_TYPEMOUSE; }),
              all.end());
    const UINT needed = static_cast<UINT>(all.size());
    if (list == nullptr) {
        *count = needed;
        return 0;
    }
    if (*count < needed) {
        *count = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return static_cast<UINT>(-1);
    }
    std::copy(all.begin(), all.end(), list);
    return needed;
}

// Points the library's import of dll!function at replacement.
bool redirect(HMODULE library, const char* dll, const char* function, void* replacement) {
    auto* base = reinterpret_cast<BYTE*>(library);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
    for (; imports.VirtualAddress != 0 && d->Name != 0; ++d) {
        if (_stricmp(reinterpret_cast<const char*>(base + d->Name), dll) != 0) continue;
        auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
            DWORD protection = 0;
            if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE,
                                &protection)) {
                return false;
            }
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
            return true;
        }
    }
    std::fprintf(stderr, "harness: the library does not import %s from %s\n", function, dll);
    return false;
}

template <typename F>
void* address(F function) {
    return reinterpret_cast<void*>(function);
}

}  // namespace

void forgetObserved() {
    std::lock_guard<std::mutex> lock(m);
    record = Observed{};
    foregroundLooks.store(0, std::memory_order_relaxed);
}

unsigned long rawInputReadsBegun() {
    std::lock_guard<std::mutex> lock(m);
    return readsBegun;
}

unsigned long lastEmptyRawInputRead() {
    std::lock_guard<std::mutex> lock(m);
    return lastEmptyRead;
}

void holdNextEmptyRawInputRead() {
    std::lock_guard<std::mutex> lock(m);
    ResetEvent(readsGo);
    holdEmptyRead = true;
}

bool rawInputReadHeld() {
    std::lock_guard<std::mutex> lock(m);
    return emptyReadHeld;
}

void letRawInputReadsGo() {
    std::lock_guard<std::mutex> lock(m);
    holdEmptyRead = false;
    SetEvent(readsGo);
}

int Observed::timesSet(HANDLE h) const {
    return static_cast<int>(std::count(eventsSet.begin(), eventsSet.end(), h));
}

int Observed::timesClosed(HANDLE h) const {
    return static_cast<int>(std::count(handlesClosed.begin(), handlesClosed.end(), h));
}

bool installImportHooks(HMODULE library) {
    bool ok = redirect(library, "KERNEL32.dll", "CreateEventA", address(createEventA));
    ok = redirect(library, "KERNEL32.dll", "SetEvent", address(setEvent)) && ok;
    ok = redirect(library, "KERNEL32.dll", "CloseHandle", address(closeHandle)) && ok;
    ok = redirect(library, "USER32.dll", "MsgWaitForMultipleObjects",
                  address(msgWaitForMultipleObjects)) && ok;
    ok = redirect(library, "USER32.dll", "GetParent", address(getParent)) && ok;
    ok = redirect(library, "USER32.dll", "GetRawInputBuffer", address(getRawInputBuffer)) && ok;
    ok = redirect(library, "USER32.dll", "RegisterRawInputDevices", address(registerRawInputDevices)) && ok;
    ok = redirect(library, "USER32.dll", "GetForegroundWindow", address(getForegroundWindow)) && ok;
    ok = redirect(library, "USER32.dll", "GetRawInputDeviceList", address(getRawInputDeviceList)) && ok;
    return ok;
}

void setRawMiceListed(bool listed) { miceListed.store(listed); }

Observed observed() {
    std::lock_guard<std::mutex> lock(m);
    Observed copy = record;
    copy.foregroundLooks = foregroundLooks.load(std::memory_order_relaxed);
    return copy;
}

}  // namespace harness
