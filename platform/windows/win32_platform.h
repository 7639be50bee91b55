// The operation tables of the Windows adapter, one per file, joined by chooseInputSystem().
#pragma once

#include "../../input/platform.h"

namespace tarnix {

extern const DirectInput8 win32DirectInput8;
// Raw Input behind the same operations: each mouse on its own.
extern const DirectInput8 win32RawInput8;
extern const PlatformServices win32Services;

// Raw input that a pump takes in on its own thread, with no thread between the input system and
// it: while a pump runs, the Raw Input shell points the mice's raw input at a window of the
// pump's thread, whose wait then also wakes for that input and hands it to the hub itself.
class PumpReader {
public:
    // On the pump's thread: before its first wait, and as it stops (pumpRunning(false)).
    virtual void pumpStarted() = 0;
    virtual void pumpStopped() = 0;
    // On the pump's thread before each wait: takes in all that the thread's queue holds for the
    // reader. True when the wait is to wake for raw input.
    virtual bool drain() = 0;
    // On the pump's thread when it woke for queue input: one buffered read of raw input, handed
    // to the hub before anything else is done, so that the pump reads the mice at once; the rest
    // waits for the drain before the next wait. True when it took in anything.
    virtual bool takeIn() = 0;
    // On the pump's thread, as it goes to sleep (true) and wakes (false).
    virtual void sleeping(bool asleep) = 0;

protected:
    ~PumpReader() = default;
};

// One reader at most: the library makes one input interface. Once clearPumpReader has returned,
// no call into that reader runs or will run.
void setPumpReader(PumpReader& reader);
void clearPumpReader(PumpReader& reader);

}  // namespace tarnix
