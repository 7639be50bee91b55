// Where the evdev shell learns of the bound window: the kernel knows of no window, so the
// window's focus comes from the window system, which on a Wayland desktop is Xwayland's X server
// for a Java program (AWT is an X client there).
#pragma once

#include <cstdint>

#include "../../input/platform.h"

namespace tarnix::evdev {

struct ScreenSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

class Focus {
public:
    virtual ~Focus() = default;

    // The hub's questions, from any thread.
    virtual HResult checkWindow(WindowHandle window) = 0;
    virtual bool isForeground(WindowHandle window) = 0;

    // --- for the shell's thread ---

    // Watches the window's focus from now on (0: none) and answers whether it has the focus now.
    virtual bool watch(WindowHandle window) = 0;
    // Readable when the focus may have changed.
    virtual int fd() = 0;
    // Takes what made fd() readable; true when the watched window may have lost the focus, which
    // focusHeld() then answers.
    virtual bool drain() = 0;
    virtual bool focusHeld() = 0;
    // False once the window system is gone: the focus can be told no more.
    virtual bool alive() = 0;

    // What an absolute pointer's range spans.
    virtual ScreenSize screen() = 0;
};

}  // namespace tarnix::evdev
