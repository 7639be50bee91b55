// Watches what the library asks of Win32 by redirecting entries of its import address table to
// recorders that call the real functions: the events it creates, sets and closes, the pump's
// waits, the parent windows it asks for, its looks at the foreground and the raw input
// registrations of the mice it makes.
// Installed after the load, so DllMain and JNI_OnLoad are not seen. The list of raw input devices
// it is given can leave the mice out, as a machine without them would give it: Wine plugs no
// mouse in or out.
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

// A RegisterRawInputDevices of the mice (usage page 1, usage 2).
struct RegistrationCall {
    DWORD flags;
    HWND target;
    bool succeeded;
};

struct Observed {
    std::vector<HANDLE> autoResetEventsCreated;  // CreateEventA(NULL, FALSE, FALSE, NULL)
    int otherEventsCreated = 0;
    std::vector<HANDLE> eventsSet;
    std::vector<HANDLE> handlesClosed;  // since each handle value was last made an event
    std::vector<WaitCall> waits;
    std::vector<ParentQuery> parents;
    std::vector<RegistrationCall> registrations;
    int foregroundLooks = 0;  // GetForegroundWindow

    int timesSet(HANDLE h) const;
    int timesClosed(HANDLE h) const;
};

// False, with a message on stderr, when one of the imports is not where it should be.
bool installImportHooks(HMODULE library);

// Whether the library's GetRawInputDeviceList lists the mice: while not, they are unplugged for
// it, though Wine still reads them (and the records of Raw Input still name them). A notice that
// they arrived or left is the scenario's to post, as Windows would send it.
void setRawMiceListed(bool listed);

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
