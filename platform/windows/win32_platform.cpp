// Event objects, the pump's wait and the clock over Win32.
#include <windows.h>

#include "win32_platform.h"

namespace tarnix {

namespace {

HANDLE handle(EventHandle event) { return reinterpret_cast<HANDLE>(event); }

EventHandle createEvent(EventPurpose) {
    return reinterpret_cast<EventHandle>(CreateEventA(nullptr, FALSE, FALSE, nullptr));
}

void setEvent(EventHandle event) { SetEvent(handle(event)); }

void closeEvent(EventHandle event) { CloseHandle(handle(event)); }

void resetEvent(EventHandle event) { ResetEvent(handle(event)); }

// The classic input classes, QS_KEY through QS_HOTKEY: the pump also wakes for input in its
// thread's message queue, as it always has.
constexpr DWORD kQueueInput = 0xFF;

uint32_t waitForAny(uint32_t count, const EventHandle* events) {
    HANDLE handles[MAXIMUM_WAIT_OBJECTS] = {};
    if (count >= MAXIMUM_WAIT_OBJECTS) return kWaitFailed;
    for (uint32_t i = 0; i < count; ++i) handles[i] = handle(events[i]);
    const DWORD r = MsgWaitForMultipleObjects(count, handles, FALSE, INFINITE, kQueueInput);
    if (r < WAIT_OBJECT_0 + count) return r - WAIT_OBJECT_0;
    if (r == WAIT_OBJECT_0 + count) return count;
    return kWaitFailed;
}

// Taken when the library's static state is made, which is its load.
const ULONGLONG loadTicks = GetTickCount64();

int64_t clockMs() { return static_cast<int64_t>(GetTickCount64() - loadTicks); }

void pumpRunning(bool) {}

// The performance counter in nanoseconds, as Java's System.nanoTime has it on Windows. Split
// into whole seconds and the rest so that no product overflows.
int64_t clockNs() {
    static const int64_t frequency = [] {
        LARGE_INTEGER f;
        return QueryPerformanceFrequency(&f) && f.QuadPart > 0 ? int64_t{f.QuadPart} : int64_t{0};
    }();
    LARGE_INTEGER c;
    if (frequency == 0 || !QueryPerformanceCounter(&c)) return 0;
    const int64_t ticks = c.QuadPart;
    return ticks / frequency * 1000000000 + ticks % frequency * 1000000000 / frequency;
}

}  // namespace

const PlatformServices win32Services = {
    createEvent, setEvent, closeEvent, waitForAny, clockMs, pumpRunning, resetEvent, clockNs,
    nullptr,
};

}  // namespace tarnix
