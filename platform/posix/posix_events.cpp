#include "posix_events.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

namespace tarnix {

namespace {

// One lock and one condition for every event: a wait covers several events at once, and there is
// one pump to wake, so a lock per event would buy nothing. Never destroyed: a daemon pump thread
// may still wait on the condition while the process exits, and destroying a condition that is
// waited on blocks the exit for ever.
std::mutex& eventLock() {
    static std::mutex* const lock = new std::mutex;
    return *lock;
}

std::condition_variable& eventSet() {
    static std::condition_variable* const set = new std::condition_variable;
    return *set;
}

struct PosixEvent {
    bool set = false;  // under eventLock()
};

PosixEvent* posixEvent(EventHandle event) { return reinterpret_cast<PosixEvent*>(event); }

EventHandle createEvent(EventPurpose) {
    return reinterpret_cast<EventHandle>(new (std::nothrow) PosixEvent);
}

void setEvent(EventHandle event) {
    {
        std::lock_guard<std::mutex> lock(eventLock());
        posixEvent(event)->set = true;
    }
    eventSet().notify_all();
}

void resetEvent(EventHandle event) {
    std::lock_guard<std::mutex> lock(eventLock());
    posixEvent(event)->set = false;
}

void closeEvent(EventHandle event) { delete posixEvent(event); }

// Like WaitForMultipleObjects: the lowest index among the set events wins and only that one is
// reset. With no event at all nothing can wake it, as on Windows with an empty message queue.
uint32_t waitForAny(uint32_t count, const EventHandle* events) {
    std::unique_lock<std::mutex> lock(eventLock());
    for (;;) {
        for (uint32_t i = 0; i < count; ++i) {
            PosixEvent* e = posixEvent(events[i]);
            if (e != nullptr && e->set) {
                e->set = false;
                return i;
            }
        }
        eventSet().wait(lock);
    }
}

uint32_t waitForSet(uint32_t count, const EventHandle* events, uint64_t* taken) {
    if (count > 64 || taken == nullptr) return kWaitFailed;
    std::unique_lock<std::mutex> lock(eventLock());
    for (;;) {
        uint64_t bits = 0;
        for (uint32_t i = 0; i < count; ++i) {
            PosixEvent* e = posixEvent(events[i]);
            if (e != nullptr && e->set) {
                e->set = false;
                bits |= uint64_t{1} << i;
            }
        }
        if (bits != 0) {
            *taken = bits;
            return static_cast<uint32_t>(__builtin_ctzll(bits));
        }
        eventSet().wait(lock);
    }
}

// Taken when the library's static state is made, which is its load.
const std::chrono::steady_clock::time_point loadTime = std::chrono::steady_clock::now();

int64_t clockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - loadTime)
        .count();
}

void pumpRunning(bool) {}

}  // namespace

const PlatformServices posixServices = {
    createEvent, setEvent, closeEvent, waitForAny, clockMs, pumpRunning, resetEvent, waitForSet,
};

}  // namespace tarnix
