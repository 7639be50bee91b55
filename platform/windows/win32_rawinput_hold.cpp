// The exclusive hold as DirectInput's exclusive mouse has it: while anything is acquired the
// cursor is put at the centre of the bound window's client area and kept inside it, and the
// process's windows get no ordinary mouse messages from the mice; the last unacquire gives the
// cursor back where it was, at once.
#include "win32_rawinput.h"

namespace tarnix {

namespace {

bool clientOnScreen(HWND window, RECT& r) {
    if (!GetClientRect(window, &r)) return false;
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return true;
}

// Puts the cursor back once the confinement is gone. Lifting it from a thread other than the
// window's can take effect only when that thread comes to it (Wine forwards it there), and a
// cursor put back before then lands on the old confinement's edge: so it is put back until it is
// there, for a short while at most.
void putCursorBack(POINT p) {
    constexpr int kTries = 50;
    for (int i = 0; i < kTries; ++i) {
        SetCursorPos(p.x, p.y);
        POINT now{};
        if (GetCursorPos(&now) && now.x == p.x && now.y == p.y) return;
        Sleep(2);
    }
}

}  // namespace

void Win32RawInputShell::holdChanged() {
    std::lock_guard<std::mutex> lock(holdMutex_);
    HWND wanted = nullptr;
    if (!stopped_ && hub_ != nullptr) {
        const hub::Hold hold = hub_->hold();
        // Held also for a window that is gone: it is not in the foreground, and the shell's
        // thread unacquires everything when it sees that.
        if (hold.anyAcquired) wanted = reinterpret_cast<HWND>(hold.window);
        heldExclusive_.store(hold.exclusive, std::memory_order_release);
        heldForForeground_.store(hold.foreground, std::memory_order_release);
    }
    holdCursor(wanted);
}

void Win32RawInputShell::holdCursor(HWND window) {
    if (window == held_) return;
    // A shared hold leaves the cursor to the desktop, from its start to its end; the foreground
    // is watched all the same.
    if (held_ == nullptr) {
        confines_ = heldExclusive_.load(std::memory_order_acquire);
        if (confines_) GetCursorPos(&restore_);
    }
    RECT client;
    if (window != nullptr) {
        if (confines_ && clientOnScreen(window, client)) {
            SetCursorPos((client.left + client.right) / 2, (client.top + client.bottom) / 2);
            ClipCursor(&client);
        }
    } else if (confines_) {
        ClipCursor(nullptr);
        putCursorBack(restore_);
    }
    held_ = window;
    // Asked for just now: lifted before a tick saw it, it is taken again once all the same.
    confinedSeen_ = window != nullptr && confines_;
    heldWindow_.store(window, std::memory_order_release);
    const HWND reader = window_.load(std::memory_order_acquire);
    if (reader == nullptr) return;
    if (GetCurrentThreadId() == threadId_) {
        heldChanged();
    } else {
        PostMessageW(reader, kRegisterAgain, 0, 0);
    }
}

void Win32RawInputShell::keepCursorHeld() {
    // Never waits for a change of the hold: that can wait for this thread (Wine forwards the
    // lifting of a confinement to it), and the next tick comes soon.
    std::unique_lock<std::mutex> lock(holdMutex_, std::try_to_lock);
    RECT client;
    RECT clip;
    if (!lock.owns_lock() || held_ == nullptr || !confines_ || !clientOnScreen(held_, client) ||
        !GetClipCursor(&clip)) {
        return;
    }
    if (EqualRect(&client, &clip)) {
        confinedSeen_ = true;
        return;
    }
    // The cursor is everyone's: another program, or a switch of desktops, can lift the
    // confinement without the foreground changing, and the window can move. Taken again once
    // for each time it was seen in place, so that a confinement that does not take (Wine's, made
    // from a thread other than the window's, in a 32-bit process) is not asked for over and over.
    if (!confinedSeen_) return;
    confinedSeen_ = false;
    ClipCursor(&client);
}

void Win32RawInputShell::heldChanged() {
    // Registered again for the legacy messages or without them, but never taken from another
    // window: what holds the registration now is looked at first.
    lookAtRegistration();
    if (registration_ == Registration::Ours) registerMice();
    const HWND reader = window_.load(std::memory_order_relaxed);
    if (heldWindow_.load(std::memory_order_acquire) != nullptr &&
        heldForForeground_.load(std::memory_order_acquire)) {
        SetTimer(reader, kForegroundTimer, kForegroundTimerMs, nullptr);
    } else {
        KillTimer(reader, kForegroundTimer);
    }
}

}  // namespace tarnix
