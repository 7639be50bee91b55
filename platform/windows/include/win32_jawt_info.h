// The platformInfo of a JAWT drawing surface on Windows: the component's window (or the bitmap
// or the bits of an off-screen surface), its device context and palette.
#pragma once

#include <windows.h>

namespace tarnix {

struct Win32DrawingSurfaceInfo {
    union {
        HWND hwnd;
        HBITMAP hbitmap;
        void* pbits;
    };
    HDC hdc;
    HPALETTE hpalette;
};

}  // namespace tarnix
