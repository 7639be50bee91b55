// Event objects, the pump's wait and the clock on Linux, for the input systems that read real
// devices: auto-reset events as Win32 has them and a wait that sleeps until one is set. There is
// no thread message queue here, so the wait never answers queue input.
#pragma once

#include "../../input/platform.h"

namespace tarnix {

extern const PlatformServices posixServices;

// CLOCK_MONOTONIC in nanoseconds, the base of Java's System.nanoTime: the time of a report.
int64_t monotonicNs();

}  // namespace tarnix
