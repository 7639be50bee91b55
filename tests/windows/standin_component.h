// What the host harness passes as the AWT component: the window the stand-in jawt.dll reports for
// it, and a record of what was asked of the stand-in, so that the harness can check the order in
// which the library uses the AWT native interface.
#pragma once

#include <windows.h>

struct StandinComponent {
    HWND hwnd;
    // One letter per call, in order: A JAWT_GetAWT, S GetDrawingSurface, L Lock,
    // I GetDrawingSurfaceInfo, i FreeDrawingSurfaceInfo, U Unlock, F FreeDrawingSurface.
    char calls[64];
    int callCount;
    int requestedVersion;
};
