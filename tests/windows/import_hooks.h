// Watches what the library asks of Win32 by redirecting entries of its import address table to
// recorders that call the real functions: the events it creates, sets and closes, the pump's
// waits and the parent windows it asks for. Installed after the load, so DllMain and JNI_OnLoad
// are not seen.
#pragma once

#include <windows.h>

#include <vector>

namespace harness {

struct WaitCall {
    DWORD thread;
    std::vector<HANDLE> handles;
    DWORD wakeMask;
    bool returned;
    DWORD result;
};

struct ParentQuery {
    HWND window;
    HWND parent;
};

struct Observed {
    std::vector<HANDLE> autoResetEventsCreated;  // CreateEventA(NULL, FALSE, FALSE, NULL)
    int otherEventsCreated = 0;
    std::vector<HANDLE> eventsSet;
    std::vector<HANDLE> handlesClosed;  // since each handle value was last made an event
    std::vector<WaitCall> waits;
    std::vector<ParentQuery> parents;

    int timesSet(HANDLE h) const;
    int timesClosed(HANDLE h) const;
};

// False, with a message on stderr, when one of the imports is not where it should be.
bool installImportHooks(HMODULE library);

// A copy, safe against the library's threads.
Observed observed();

// Forgets everything recorded so far: a new lifetime of the library is watched from its start.
void forgetObserved();

// The library's reads of the raw input buffer (GetRawInputBuffer), by the order they began in:
// how many have begun, and the number of the last one that found nothing. A read that began
// after the input was queued and found nothing has taken it all.
unsigned long rawInputReadsBegun();
unsigned long lastEmptyRawInputRead();

// The next read that finds nothing waits before it returns, until letRawInputReadsGo: input
// sent meanwhile stays in the reading thread's queue behind what is posted to it.
void holdNextEmptyRawInputRead();
bool rawInputReadHeld();
void letRawInputReadsGo();

}  // namespace harness
