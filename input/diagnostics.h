// Diagnostic lines. For a host that has not asked for them they go to standard output, flushed
// at once so that they appear when they happen even when standard output is a pipe. A host that
// hooks in (the Java API, for its logger) gets them instead, delivered on its own threads.
#pragma once

#include <cstdio>

#include "platform.h"

namespace tarnix {

// Longer lines are cut to this, with their newline kept.
constexpr int kDiagnosticLineSize = 256;

enum class DiagnosticKind : int {
    Setup = 0,    // what the library did, as "hwnd is ..."
    Failure = 1,  // what went wrong, or was refused
    Notice = 2,   // what a user should know of what was set up, as devices left out
};

// The kind of one of the library's lines.
DiagnosticKind kindOf(const char* line);

// One line, with its newline: printed, or held for the hook.
void emitDiagnostic(const char* line);

template <typename... Args>
void diag(const char* format, Args... args) {
    char line[kDiagnosticLineSize];
    const int n = std::snprintf(line, sizeof line, format, args...);
    if (n >= static_cast<int>(sizeof line)) line[sizeof line - 2] = '\n';
    emitDiagnostic(line);
}

inline void diag(const char* line) { emitDiagnostic(line); }

// A line that only a hooked-in host hears (the library's own Java API, for its logger): one the
// contract does not have, which a host written to it must not see on its standard output.
void emitHookedDiagnostic(const char* line);

// What takes the lines instead of standard output. deliver is called by drainDiagnostics only,
// on the thread that drains, one line at a time, with no lock of the library held.
class DiagnosticHook {
public:
    virtual void deliver(DiagnosticKind kind, const char* line) = 0;

protected:
    ~DiagnosticHook() = default;
};

// From now on the lines are held, in a bounded queue, for hook; nullptr prints them again. The
// hook must outlive its use: it is never taken back while a drain may run.
void setDiagnosticHook(DiagnosticHook* hook);

// Delivers the held lines to the hook, oldest first, on the calling thread: one where the hook
// may run (a thread of the Java VM) and no lock of the library is held.
void drainDiagnostics();

// The event that wakes the running pump, so that it drains what another thread left; set by a
// lifetime once it has its wake event, cleared (when it is still this one) before the event is
// closed.
void setDiagnosticWake(void (*setEvent)(EventHandle), EventHandle event);
void clearDiagnosticWake(EventHandle event);

}  // namespace tarnix
