// Event objects, the pump's wait and the clock on Linux, for the input systems that read real
// devices: auto-reset events as Win32 has them and a wait that sleeps until one is set. There is
// no thread message queue here, so the wait never answers queue input.
#pragma once

#include "../../input/platform.h"

namespace tarnix {

extern const PlatformServices posixServices;

// CLOCK_MONOTONIC in nanoseconds, the base of Java's System.nanoTime: the time of a report.
int64_t monotonicNs();
// Input that a pump takes in on its own thread, without a thread between the input system and it:
// files that are readable when input waits, and the drain that takes it in. While a pump runs
// (pumpRunning), its waitForSet also sleeps on the files of every source and runs a source's
// drain when one of them is readable, then looks at the events again, which the drain may have
// set. A source is told whether a pump covers it, so that a reader thread of its own can leave
// the files to the pump.
class PumpSource {
public:
    // The files to wait on now, at most max; none while the source has nothing for a pump.
    virtual int files(int* fds, int max) = 0;
    // On the pump's thread, with no lock of the events held, when poll found one of the files
    // readable: bit i of ready for the i-th file that files() gave, so that a file that has
    // nothing is not read for nothing.
    virtual void drain(unsigned ready) = 0;
    // Whether a pump covers the source now: as a pump starts and stops, and when it is added.
    virtual void covered(bool byPump) = 0;
    // A covering pump is in its wait (true), where it drains the source, or has gone back to
    // its own work (false), where it reads nothing until it waits again. On the pump's thread.
    virtual void waiting(bool inWait) { (void)inWait; }

protected:
    ~PumpSource() = default;
};

void addPumpSource(PumpSource& source);
// After it no drain of the source runs and none is running.
void removePumpSource(PumpSource& source);

}  // namespace tarnix
