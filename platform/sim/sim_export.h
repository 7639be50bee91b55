// The one C entry point through which libtarnixmouse reaches the simulated world, so that the
// library and the Java control class share one world in one process.
#pragma once

#include "../../input/platform.h"

#if defined(_WIN32)
#define TARNIXSIM_EXPORT __declspec(dllexport)
#else
#define TARNIXSIM_EXPORT __attribute__((visibility("default")))
#endif

extern "C" TARNIXSIM_EXPORT const tarnix::Platform* tarnixsimPlatform();

// How libtarnixmouse tells the simulation which windows are child windows (null: none is), since
// the simulation cannot tell a window's kind by itself.
extern "C" TARNIXSIM_EXPORT void tarnixsimSetWindowInspector(bool (*isChildWindow)(tarnix::WindowHandle));
