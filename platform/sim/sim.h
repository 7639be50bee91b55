// The simulated input system: a process-wide world of mice behind the same DirectInput 8
// operations and platform services that the Windows adapter implements over the real system.
#pragma once

#include <cstdint>

#include "../../input/platform.h"

namespace tarnix::sim {

// The operation tables over the simulated world.
const Platform& platform();

// Control, as the Java class ovenna.tarnix.mouse.sim.SimulatedMice offers it.
int plugIn();
void unplug(int mouse);
void move(int mouse, int32_t dx, int32_t dy, int32_t dz);
// Bits 0..3 are the standard format's buttons; bit 4, the fifth button, only the detailed read
// (getDeviceSample) reports.
void setButtons(int mouse, int32_t mask);
// Turns the wheels, in 120ths of a notch: vertical positive away from the user, as move's dz,
// horizontal positive to the right, which only the detailed read reports.
void scroll(int mouse, int32_t wheel, int32_t hwheel);
void fail(int mouse, const char* operation, HResult hresult, int32_t times);
int32_t calls(int mouse, const char* operation);
int64_t window(int mouse);
void advanceClock(int64_t ms);
bool awaitIdle(int64_t timeoutMs);

// Whether the bound window is the foreground window; it starts true. Turning it false unacquires
// every acquired device object and sets its event, as DirectInput does when the window loses the
// foreground, and while it is false Acquire of a device that has a cooperative level fails with
// DIERR_OTHERAPPHASPRIO. Turning it true acquires nothing by itself.
void setForeground(bool foreground);

// Tells a child window from a top-level one, for SetCooperativeLevel, which refuses a child with
// E_HANDLE. Null: no window is a child.
void setWindowInspector(bool (*isChildWindow)(WindowHandle));

// For tests that run many cases in one process: forgets every mouse, device, event, failure and
// count, sets the clock back to 0, the bound window back into the foreground and removes the
// window inspector. No pump may be running.
void reset();

// Device objects and notification events that exist and are not yet released or closed.
int liveDevices();
int liveEvents();

}  // namespace tarnix::sim
