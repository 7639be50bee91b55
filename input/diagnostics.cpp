#include "diagnostics.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace tarnix {

namespace {

// Lines that tell what the library did; every other line tells of a failure or a refusal.
const char* const kSetupLines[] = {"hwnd is ", "Pending\n"};
// Lines that tell what a user should know of the set-up, where nothing failed.
const char* const kNoticeLines[] = {"XTEST pointers left out "};

constexpr int kHeldLines = 64;

struct Held {
    DiagnosticKind kind;
    char line[kDiagnosticLineSize];
};

// The queue of lines for the hook. Lines come from any thread: the pump, the Java threads that
// call the natives, and the input systems' own reader threads, which are no threads of the Java
// VM and so never call the hook themselves.
struct Queue {
    std::mutex m;
    DiagnosticHook* hook = nullptr;
    Held lines[kHeldLines];
    int first = 0;
    int count = 0;
    unsigned dropped = 0;
    // Whether anything waits: read without the lock by the pump before every sleep, so that a
    // drain with nothing to do costs no lock. The line's wake comes after it is set.
    std::atomic<bool> waiting{false};
    void (*setEvent)(EventHandle) = nullptr;
    EventHandle wake = nullptr;
};

Queue& queue() {
    static Queue q;
    return q;
}

void print(const char* line) {
    std::fputs(line, stdout);
    std::fflush(stdout);
}

}  // namespace

DiagnosticKind kindOf(const char* line) {
    for (const char* setup : kSetupLines) {
        if (std::strncmp(line, setup, std::strlen(setup)) == 0) return DiagnosticKind::Setup;
    }
    for (const char* notice : kNoticeLines) {
        if (std::strncmp(line, notice, std::strlen(notice)) == 0) return DiagnosticKind::Notice;
    }
    return DiagnosticKind::Failure;
}

namespace {

void hold(Queue& q, const char* line) {
    if (q.count == kHeldLines) {
        // A flood nobody drains: the oldest lines are kept, the count of the rest is told.
        ++q.dropped;
    } else {
        Held& h = q.lines[(q.first + q.count) % kHeldLines];
        h.kind = kindOf(line);
        std::strncpy(h.line, line, sizeof h.line - 1);
        h.line[sizeof h.line - 1] = '\0';
        ++q.count;
    }
    q.waiting.store(true, std::memory_order_release);
    if (q.setEvent != nullptr && q.wake != nullptr) q.setEvent(q.wake);
}

}  // namespace

void emitDiagnostic(const char* line) {
    Queue& q = queue();
    std::unique_lock<std::mutex> lock(q.m);
    if (q.hook == nullptr) {
        lock.unlock();
        print(line);
        return;
    }
    hold(q, line);
}

void emitHookedDiagnostic(const char* line) {
    Queue& q = queue();
    std::lock_guard<std::mutex> lock(q.m);
    if (q.hook != nullptr) hold(q, line);
}

void setDiagnosticHook(DiagnosticHook* hook) {
    Queue& q = queue();
    std::lock_guard<std::mutex> lock(q.m);
    q.hook = hook;
    if (hook != nullptr) return;
    // Unhooked with lines still held: they go where lines without a hook go.
    for (; q.count > 0; --q.count, q.first = (q.first + 1) % kHeldLines) print(q.lines[q.first].line);
    q.first = 0;
    q.dropped = 0;
    q.waiting.store(false, std::memory_order_relaxed);
}

void drainDiagnostics() {
    Queue& q = queue();
    if (!q.waiting.load(std::memory_order_acquire)) return;
    for (;;) {
        Held h;
        DiagnosticHook* hook;
        unsigned dropped = 0;
        {
            std::lock_guard<std::mutex> lock(q.m);
            hook = q.hook;
            if (hook == nullptr) return;
            if (q.count == 0) {
                if (q.dropped == 0) {
                    q.waiting.store(false, std::memory_order_relaxed);
                    return;
                }
                dropped = q.dropped;
                q.dropped = 0;
            } else {
                h = q.lines[q.first];
                q.first = (q.first + 1) % kHeldLines;
                --q.count;
            }
        }
        if (dropped != 0) {
            h.kind = DiagnosticKind::Failure;
            std::snprintf(h.line, sizeof h.line, "%u more diagnostics were dropped\n", dropped);
        }
        hook->deliver(h.kind, h.line);
    }
}

void setDiagnosticWake(void (*setEvent)(EventHandle), EventHandle event) {
    Queue& q = queue();
    std::lock_guard<std::mutex> lock(q.m);
    q.setEvent = setEvent;
    q.wake = event;
}

void clearDiagnosticWake(EventHandle event) {
    Queue& q = queue();
    std::lock_guard<std::mutex> lock(q.m);
    if (q.wake == event) {
        q.setEvent = nullptr;
        q.wake = nullptr;
    }
}

}  // namespace tarnix
