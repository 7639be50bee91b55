#include "posix_events.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <new>
#include <vector>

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

// The wake files of the threads that sleep in poll() rather than on the condition: a set writes
// each. Under eventLock(); never destroyed, as the lock.
std::vector<int>& pollers() {
    static std::vector<int>* const fds = new std::vector<int>;
    return *fds;
}

void wakePollers() {
    const uint64_t one = 1;
    // Only a full counter refuses, and a full counter wakes the poll as well.
    for (int fd : pollers()) [[maybe_unused]] ssize_t n = write(fd, &one, sizeof one);
}

// A thread's own wake file for its polls, made at its first and closed as it ends.
struct ThreadWake {
    int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ~ThreadWake() {
        if (fd >= 0) close(fd);
    }
};

int threadWakeFile() {
    thread_local ThreadWake wake;
    return wake.fd;
}

// The pump sources and the pumps that run, under sourceLock(), which a drain holds: a source is
// not removed while its drain runs. Taken before eventLock() where both are.
std::mutex& sourceLock() {
    static std::mutex* const lock = new std::mutex;
    return *lock;
}

std::vector<PumpSource*>& sources() {
    static std::vector<PumpSource*>* const all = new std::vector<PumpSource*>;
    return *all;
}

int pumps = 0;  // under sourceLock()

constexpr int kFilesPerSource = 4;
constexpr int kMaxSourceFiles = 16;

struct SourceFiles {
    pollfd fds[kMaxSourceFiles + 1];
    PumpSource* owner[kMaxSourceFiles + 1];
    int index[kMaxSourceFiles + 1];  // the file's place among its owner's
    int count = 0;  // fds[0] is the thread's wake file
};

// The files of every source, when a pump runs; the sources are told that the pump waits.
void sourceFiles(SourceFiles& out, bool& toldWaiting) {
    out.count = 1;
    std::lock_guard<std::mutex> lock(sourceLock());
    if (pumps == 0) return;
    for (PumpSource* s : sources()) {
        int fds[kFilesPerSource];
        const int n = std::min(s->files(fds, kFilesPerSource), kMaxSourceFiles + 1 - out.count);
        for (int i = 0; i < n; ++i) {
            out.fds[out.count] = {fds[i], POLLIN, 0};
            out.index[out.count] = i;
            out.owner[out.count++] = s;
        }
        if (!toldWaiting) s->waiting(true);
    }
    toldWaiting = true;
}

// The pump goes back to its work: the sources told that it waited learn that it waits no more.
void leftWait(bool toldWaiting) {
    if (!toldWaiting) return;
    std::lock_guard<std::mutex> lock(sourceLock());
    for (PumpSource* s : sources()) s->waiting(false);
}

// Runs the drain of every source with a readable file, once, if it is still there.
void drainReady(const SourceFiles& files) {
    std::lock_guard<std::mutex> lock(sourceLock());
    for (int i = 1; i < files.count; ++i) {
        if (files.fds[i].revents == 0) continue;
        PumpSource* s = files.owner[i];
        bool seen = false;
        for (int j = 1; j < i; ++j) seen = seen || (files.owner[j] == s && files.fds[j].revents != 0);
        if (seen) continue;
        if (std::find(sources().begin(), sources().end(), s) == sources().end()) continue;
        unsigned ready = 0;
        for (int j = i; j < files.count; ++j) {
            if (files.owner[j] == s && files.fds[j].revents != 0) ready |= 1u << files.index[j];
        }
        s->drain(ready);
    }
}

PosixEvent* posixEvent(EventHandle event) { return reinterpret_cast<PosixEvent*>(event); }

EventHandle createEvent(EventPurpose) {
    return reinterpret_cast<EventHandle>(new (std::nothrow) PosixEvent);
}

void setEvent(EventHandle event) {
    {
        std::lock_guard<std::mutex> lock(eventLock());
        posixEvent(event)->set = true;
        wakePollers();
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

uint64_t takeSet(uint32_t count, const EventHandle* events) {
    uint64_t bits = 0;
    for (uint32_t i = 0; i < count; ++i) {
        PosixEvent* e = posixEvent(events[i]);
        if (e != nullptr && e->set) {
            e->set = false;
            bits |= uint64_t{1} << i;
        }
    }
    return bits;
}

// Sleeps on the condition, or, while a pump runs and sources have files, in poll() on them and
// the thread's wake file; a source with input is drained here, on the waiting thread.
uint32_t waitOrDrain(uint32_t count, const EventHandle* events, uint64_t* taken, bool& toldWaiting) {
    std::unique_lock<std::mutex> lock(eventLock());
    for (;;) {
        if (const uint64_t bits = takeSet(count, events)) {
            *taken = bits;
            return static_cast<uint32_t>(__builtin_ctzll(bits));
        }
        lock.unlock();
        SourceFiles files;
        sourceFiles(files, toldWaiting);
        const int wake = threadWakeFile();
        lock.lock();
        if (files.count == 1 || wake < 0) {
            // Sets made while the lock was let go are seen before the sleep.
            if (const uint64_t bits = takeSet(count, events)) {
                *taken = bits;
                return static_cast<uint32_t>(__builtin_ctzll(bits));
            }
            eventSet().wait(lock);
            continue;
        }
        if (const uint64_t bits = takeSet(count, events)) {
            *taken = bits;
            return static_cast<uint32_t>(__builtin_ctzll(bits));
        }
        pollers().push_back(wake);
        lock.unlock();
        files.fds[0] = {wake, POLLIN, 0};
        const int ready = poll(files.fds, static_cast<nfds_t>(files.count), -1);
        const int error = errno;
        // Read only when poll says there is something: a read that finds nothing is a system
        // call for nothing, at every wake.
        if (ready > 0 && files.fds[0].revents != 0) {
            uint64_t counter = 0;
            [[maybe_unused]] ssize_t n = read(wake, &counter, sizeof counter);
        }
        lock.lock();
        pollers().erase(std::find(pollers().begin(), pollers().end(), wake));
        if (ready < 0) {
            if (error == EINTR) continue;
            return kWaitFailed;
        }
        lock.unlock();
        drainReady(files);
        lock.lock();
    }
}

uint32_t waitForSet(uint32_t count, const EventHandle* events, uint64_t* taken) {
    if (count > 64 || taken == nullptr) return kWaitFailed;
    bool toldWaiting = false;
    const uint32_t r = waitOrDrain(count, events, taken, toldWaiting);
    leftWait(toldWaiting);
    return r;
}

// Taken when the library's static state is made, which is its load.
const std::chrono::steady_clock::time_point loadTime = std::chrono::steady_clock::now();

int64_t clockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - loadTime)
        .count();
}

void pumpRunning(bool running) {
    std::lock_guard<std::mutex> lock(sourceLock());
    pumps += running ? 1 : -1;
    for (PumpSource* s : sources()) s->covered(pumps > 0);
}

}  // namespace

int64_t monotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

void addPumpSource(PumpSource& source) {
    {
        std::lock_guard<std::mutex> lock(sourceLock());
        sources().push_back(&source);
        source.covered(pumps > 0);
    }
    // A pump asleep takes the new files into its wait.
    std::lock_guard<std::mutex> lock(eventLock());
    wakePollers();
}

void removePumpSource(PumpSource& source) {
    {
        std::lock_guard<std::mutex> lock(sourceLock());
        auto& all = sources();
        all.erase(std::remove(all.begin(), all.end(), &source), all.end());
    }
    std::lock_guard<std::mutex> lock(eventLock());
    wakePollers();
}

const PlatformServices posixServices = {
    createEvent, setEvent, closeEvent, waitForAny, clockMs, pumpRunning, resetEvent, monotonicNs,
    waitForSet,
};

}  // namespace tarnix
