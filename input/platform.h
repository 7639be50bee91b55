// The rest of what the device layer needs of its platform: event objects, the pump's wait, the
// clock. Filled by the Windows adapter over Win32 and by the simulated input system.
#pragma once

#include <cstdint>

#include "directinput8.h"

namespace tarnix {

enum class EventPurpose {
    Notification,  // set by an input device when it has new state
    Wake,          // the library's own, to wake the pump
};

constexpr uint32_t kWaitFailed = 0xFFFFFFFFu;

struct PlatformServices {
    // An auto-reset event, not set, without name; nullptr when none can be made.
    EventHandle (*createEvent)(EventPurpose purpose);
    void (*setEvent)(EventHandle event);
    void (*closeEvent)(EventHandle event);
    // Sleeps until one of the events is set or input arrives in the thread's message queue
    // (the classic input classes, wake mask 0xFF). Returns the index of the set event, count for
    // queue input, kWaitFailed on failure.
    uint32_t (*waitForAny)(uint32_t count, const EventHandle* events);
    // Milliseconds since the library was loaded.
    int64_t (*clockMs)();
    // Tells the platform that an event pump starts or stops waiting on this thread.
    void (*pumpRunning)(bool running);
    // Clears an event without waiting for it (ResetEvent).
    void (*resetEvent)(EventHandle event);
    // Nanoseconds of the monotonic clock that samples are stamped with: Java's System.nanoTime
    // has the same base (CLOCK_MONOTONIC on Linux, QueryPerformanceCounter on Windows). nullptr:
    // samples tell no time.
    int64_t (*clockNs)();
    // Optional, nullptr where the platform has none (Win32, the simulation): sleeps as waitForAny
    // does, then takes at once every event of the list that is set, resetting each, and answers
    // them as bits of *taken (bit i for events[i], count at most 64). Returns what waitForAny
    // would: the lowest of them, kWaitFailed on failure. A pump over it reads the mice whose
    // events were set and no other, without asking each one whether it has news.
    uint32_t (*waitForSet)(uint32_t count, const EventHandle* events, uint64_t* taken);
};

struct Platform {
    const DirectInput8* di;
    const PlatformServices* os;
};

}  // namespace tarnix
