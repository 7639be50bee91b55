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

// The reader, shared by a pump's calls into it and taken whole to change it.
SRWLOCK readerLock = SRWLOCK_INIT;
PumpReader* reader = nullptr;
// On a pump's thread: that it is one, and the reader it has told that it runs.
thread_local bool onPump = false;
thread_local PumpReader* told = nullptr;

// With readerLock shared: the reader of this pump, told of the pump first.
PumpReader* pumpReader() {
    if (!onPump || reader == nullptr) return nullptr;
    if (told != reader) {
        told = reader;
        reader->pumpStarted();
    }
    return reader;
}

template <typename Call>
bool withReader(Call call) {
    AcquireSRWLockShared(&readerLock);
    PumpReader* r = pumpReader();
    const bool result = r != nullptr && call(*r);
    ReleaseSRWLockShared(&readerLock);
    return result;
}

uint32_t waitForAny(uint32_t count, const EventHandle* events) {
    HANDLE handles[MAXIMUM_WAIT_OBJECTS] = {};
    if (count >= MAXIMUM_WAIT_OBJECTS) return kWaitFailed;
    for (uint32_t i = 0; i < count; ++i) handles[i] = handle(events[i]);
    const bool raw = withReader([](PumpReader& r) {
        const bool wakeForRawInput = r.drain();
        r.sleeping(true);
        return wakeForRawInput;
    });
    const DWORD r = MsgWaitForMultipleObjects(count, handles, FALSE, INFINITE,
                                              raw ? kQueueInput | QS_RAWINPUT : kQueueInput);
    withReader([](PumpReader& p) {
        p.sleeping(false);
        return false;
    });
    if (r < WAIT_OBJECT_0 + count) return r - WAIT_OBJECT_0;
    if (r != WAIT_OBJECT_0 + count) return kWaitFailed;
    // Raw input taken in here sets the events of the mice it gave news, which are the answer: a
    // mouse that is not acquired has none set, and is not read.
    if (raw && withReader([](PumpReader& p) { return p.takeIn(); })) {
        const DWORD set = WaitForMultipleObjects(count, handles, FALSE, 0);
        if (set < WAIT_OBJECT_0 + count) return set - WAIT_OBJECT_0;
    }
    return count;
}

// Taken when the library's static state is made, which is its load.
const ULONGLONG loadTicks = GetTickCount64();

int64_t clockMs() { return static_cast<int64_t>(GetTickCount64() - loadTicks); }

void pumpRunning(bool running) {
    if (!running) {
        AcquireSRWLockShared(&readerLock);
        if (told != nullptr && told == reader) told->pumpStopped();
        ReleaseSRWLockShared(&readerLock);
        told = nullptr;
    }
    onPump = running;
}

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

void setPumpReader(PumpReader& r) {
    AcquireSRWLockExclusive(&readerLock);
    reader = &r;
    ReleaseSRWLockExclusive(&readerLock);
}

void clearPumpReader(PumpReader& r) {
    AcquireSRWLockExclusive(&readerLock);
    if (reader == &r) reader = nullptr;
    ReleaseSRWLockExclusive(&readerLock);
}

const PlatformServices win32Services = {
    createEvent, setEvent, closeEvent, waitForAny, clockMs, pumpRunning, resetEvent, clockNs,
    nullptr,
};

}  // namespace tarnix
