// Mice shared in the background, as a JVM's host with Access.SHARED_IN_BACKGROUND drives the
// library: the bound window behind another process's, Raw Input and DirectInput 8.
#define DIRECTINPUT_VERSION 0x0800
#include <windows.h>
#include <dinput.h>

#include <cstdio>
#include <string>
#include <vector>

#include "directinput_watch.h"
#include "scenario.h"
#include "scenario_input.h"

namespace harness {

namespace {

// The process's registration for the mice, or none.
struct Registered {
    bool any = false;
    DWORD flags = 0;
    HWND target = nullptr;
};

Registered registered() {
    RAWINPUTDEVICE list[8];
    UINT count = 8;
    const UINT got = GetRegisteredRawInputDevices(list, &count, sizeof(RAWINPUTDEVICE));
    for (UINT i = 0; got != static_cast<UINT>(-1) && i < got; ++i) {
        if (list[i].usUsagePage == 1 && list[i].usUsage == 2) return {true, list[i].dwFlags, list[i].hwndTarget};
    }
    return {};
}

// As settle, for a window that is not in front and is not to be put there: motion reaches Java
// while another process has the foreground.
bool settleBehind(Scenario& s, const ForeignWindow& foreign, jint x, jint y) {
    const bool moved = pumpUntil([&] {
        movePointer(1, 1);
        return !s.jni.calls().empty();
    });
    s.check(moved, "behind another process's window: motion of Wine's mouse does not reach Java");
    s.check(foreign.inFront(), "the foreign window lost the foreground while settling");
    if (!moved || !s.pumpQuiet()) return false;
    s.natives.setLocation(s.jni.env(), s.jni.source(), 0, x, y, 0);
    return true;
}

void putCursorOn(HWND window) {
    const POINT p = clientCentre(window);
    SetCursorPos(p.x, p.y);
}

// How the bound window stands when init binds it: behind another process's window from its
// start, never having had the focus; or in front, the focus taken away after the set-up.
enum class AtInit { NeverFocused, InFrontThenAway };

struct BackgroundCase {
    AtInit atInit;
    // Whether the application registered the mice for a window of its own before the library ran.
    bool applicationRegistered;
};

// Shared in the background over Raw Input: with another process's window in front, the mice of a
// window that is not in front still report motion and buttons, the cursor is not confined, the
// frame gets its ordinary mouse messages, and the registration is one that Windows delivers in
// the background: RIDEV_INPUTSINK for a window of the library's, no RIDEV_NOLEGACY. The focus
// coming and going changes nothing, a button held across it included: no registration is made
// again. terminate gives the registration back exactly as it was.
int rawInputSharedInBackground(const Context& context, const BackgroundCase& c) {
    Scenario s(context);
    if (!s.start()) return s.exitCode();
    if (c.applicationRegistered) {
        RAWINPUTDEVICE own = {1, 2, RIDEV_DEVNOTIFY, s.frames.other};
        s.check(RegisterRawInputDevices(&own, 1, sizeof own) != FALSE, "the application's registration fails");
    }
    const Registered before = registered();
    s.windowNatives.setAccess(s.jni.env(), nullptr, kSharedInBackground);
    // Clicks land on a window that they do not activate: they take the foreground from nobody.
    const HWND unfocused = createUnfocusedFrame();
    const HWND bound = c.atInit == AtInit::NeverFocused ? unfocused : s.frames.frame;
    const HWND component = c.atInit == AtInit::NeverFocused ? bound : s.frames.component;
    ForeignWindow foreign;
    bool ok = unfocused != nullptr;
    s.check(ok, "the unfocused frame cannot be made");
    if (ok && c.atInit == AtInit::NeverFocused) {
        ok = foreign.takeForeground();
        s.check(ok, "the foreign window does not take the foreground");
    }
    putCursorOn(bound);
    const int legacyBefore = legacyMouseMessages();
    ok = ok && s.init(component, bound, s.javaMice(), false) && s.startPump();
    if (ok && c.atInit == AtInit::InFrontThenAway) {
        ok = foreign.takeForeground();
        s.check(ok, "the foreign window does not take the foreground after the set-up");
    }
    if (ok && settleBehind(s, foreign, 0, 0)) {
        s.check(pumpUntil([&] { return legacyMouseMessages() > legacyBefore; }),
                "behind: no ordinary mouse message reached the bound window under the cursor");
        const Registered now = registered();
        wchar_t name[64] = {};
        if (now.target != nullptr) GetClassNameW(now.target, name, 64);
        s.check(now.any && (now.flags & RIDEV_INPUTSINK) != 0 && (now.flags & RIDEV_NOLEGACY) == 0 &&
                    std::wstring(name) == kShellReads,
                "behind: the registration's flags are 0x%lx, for a window of class %ls", now.flags, name);
        const RECT clip = clipRect();
        s.check(sameRect(clip, screenRect()), "behind: the cursor is confined to (%ld,%ld)-(%ld,%ld)", clip.left,
                clip.top, clip.right, clip.bottom);

        putCursorOn(unfocused);
        const int legacyClicks = legacyMouseMessages();
        const Observed mark = observed();
        const size_t registrations = mark.registrations.size();
        expectEvents(s, "behind: motion and a click", {motion(2, 2), leftDown, leftUp},
                     {{kMouseMoved, 0, 2, 2, 0, 0},
                      {kMousePressed, 1, 2, 2, 0, 0},
                      {kMouseReleased, 1, 2, 2, 0, 0},
                      {kMouseClicked, 1, 2, 2, 0, 1}});
        expectEvents(s, "behind: the secondary button, the wheel", {rightDown, rightUp, wheel(120)},
                     {{kMousePressed, 2, 2, 2, 0, 0},
                      {kMouseReleased, 2, 2, 2, 0, 0},
                      {kMouseClicked, 2, 2, 2, 0, 1},
                      {kMouseMoved, 0, 2, 2, 120, 0}});
        s.check(foreign.inFront(), "the foreign window lost the foreground to the clicks");
        s.check(pumpUntil([&] { return legacyMouseMessages() >= legacyClicks + 4; }),
                "behind: the clicks' ordinary mouse messages did not reach the window under the cursor");
        pumpFor(kPastClickSpanMs);

        // A press held while the focus comes to the bound window, goes to a frame of the process
        // and back to the other process: one press, one release, nothing taken again.
        expectEvents(s, "a press behind", {leftDown}, {{kMousePressed, 1, 2, 2, 120, 0}});
        s.check(activate(bound), "the bound window does not take the focus");
        expectEvents(s, "a drag with the focus gained", {motion(3, 0)}, {{kMouseDragged, 1, 5, 2, 120, 0}});
        s.check(activate(s.frames.other), "the other frame does not take the focus");
        expectEvents(s, "a drag with another frame of the process in front", {motion(0, 3)},
                     {{kMouseDragged, 1, 5, 5, 120, 0}});
        s.check(foreign.takeForeground(), "the foreign window does not take the foreground back");
        expectEvents(s, "the release behind again", {leftUp}, {{kMouseReleased, 1, 5, 5, 120, 0}});
        const Observed after = observed();
        s.check(after.registrations.size() == registrations, "the focus coming and going registered the mice %u times",
                static_cast<unsigned>(after.registrations.size() - registrations));
        // Mice held in the background alone lose nothing with the foreground: nothing looks at it.
        s.check(after.foregroundLooks == mark.foregroundLooks,
                "the library looked at the foreground %d times for mice held in the background",
                after.foregroundLooks - mark.foregroundLooks);
        const RECT clipAfter = clipRect();
        s.check(sameRect(clipAfter, screenRect()), "after the focus changes the cursor is confined to (%ld,%ld)-(%ld,%ld)",
                clipAfter.left, clipAfter.top, clipAfter.right, clipAfter.bottom);
        putCursorAtRest();
        s.terminateFromAnotherThread();
        const Registered back = registered();
        s.check(back.any == before.any && back.flags == before.flags && back.target == before.target,
                "after terminate the registration is %s 0x%lx for %p, not %s 0x%lx for %p",
                back.any ? "one of" : "none,", back.flags, static_cast<void*>(back.target),
                before.any ? "one of" : "none,", before.flags, static_cast<void*>(before.target));
    }
    putCursorAtRest();
    if (s.module != nullptr) s.unload();
    return s.exitCode();
}

int rawInputBackgroundNeverFocused(const Context& context) {
    return rawInputSharedInBackground(context, {AtInit::NeverFocused, false});
}

int rawInputBackgroundFocusTakenAway(const Context& context) {
    return rawInputSharedInBackground(context, {AtInit::InFrontThenAway, true});
}

// Wine's one raw mouse, as the library's device list has it: its handle.
HANDLE wineRawMouse() {
    RAWINPUTDEVICELIST list[16];
    UINT count = 16;
    const UINT got = GetRawInputDeviceList(list, &count, sizeof list[0]);
    for (UINT i = 0; got != static_cast<UINT>(-1) && i < got; ++i) {
        if (list[i].dwType == RIM_TYPEMOUSE) return list[i].hDevice;
    }
    return nullptr;
}

size_t callsOf(Scenario& s, const char* method) {
    size_t n = 0;
    for (const JavaCall& c : s.jni.calls()) n += c.method == method;
    return n;
}

// A mouse plugged in while the window is behind another process's: announced at once, and read
// at once, without the focus; unplugged, announced again. Wine plugs nothing in, so the library's
// device list leaves Wine's mouse out until the scenario plugs it in and posts the notice that
// Windows would send.
int rawInputHotPlugInBackground(const Context& context) {
    Scenario s(context);
    if (!s.start()) return s.exitCode();
    setRawMiceListed(false);
    s.windowNatives.setAccess(s.jni.env(), nullptr, kSharedInBackground);
    const HWND bound = createUnfocusedFrame();
    ForeignWindow foreign;
    const bool inFront = bound != nullptr && foreign.takeForeground();
    s.check(inFront, "the foreign window does not take the foreground");
    const HANDLE mouse = wineRawMouse();
    s.check(mouse != nullptr, "Wine lists no raw mouse");
    putCursorOn(foreign.window());
    // The system mouse alone in slot 0.
    if (inFront && mouse != nullptr && s.init(bound, bound, 0, false) && s.startPump()) {
        const HWND reader = FindWindowExW(HWND_MESSAGE, nullptr, kShellReads, nullptr);
        s.check(reader != nullptr, "the reading thread's window is not there");
        setRawMiceListed(true);
        PostMessageW(reader, WM_INPUT_DEVICE_CHANGE, GIDC_ARRIVAL, reinterpret_cast<LPARAM>(mouse));
        s.check(pumpUntil([&] { return callsOf(s, "addDevice") == 1; }), "the mouse plugged in is not announced");
        s.jni.forgetCalls();
        if (settleBehind(s, foreign, 10, 10)) {
            expectEvents(s, "the mouse plugged in, behind: motion and a click", {motion(1, 2), leftDown, leftUp},
                         {{kMouseMoved, 0, 11, 12, 0, 0},
                          {kMousePressed, 1, 11, 12, 0, 0},
                          {kMouseReleased, 1, 11, 12, 0, 0},
                          {kMouseClicked, 1, 11, 12, 0, 1}});
        }
        s.check(foreign.inFront(), "the foreign window lost the foreground");
        setRawMiceListed(false);
        PostMessageW(reader, WM_INPUT_DEVICE_CHANGE, GIDC_REMOVAL, reinterpret_cast<LPARAM>(mouse));
        s.check(pumpUntil([&] { return callsOf(s, "removeDevice") == 1; }), "the mouse unplugged is not announced");
        putCursorAtRest();
        s.terminateFromAnotherThread();
    }
    setRawMiceListed(true);
    putCursorAtRest();
    if (s.module != nullptr) s.unload();
    return s.exitCode();
}

// Whether input wakes the pump through slot 0's event, the one of DirectInput's system mouse,
// which is never read; within a short while when it is not to.
bool wakesSlot0(Scenario& s, const std::vector<INPUT>& inputs, DWORD deadlineMs = kDeadlineMs) {
    if (!s.pumpQuiet()) return false;
    const size_t before = observed().waits.size();
    return pumpUntil(
        [&] {
            send(inputs);
            const Observed o = observed();
            for (size_t i = before; i < o.waits.size(); ++i) {
                const WaitCall& w = o.waits[i];
                if (w.thread == s.pumpThread() && w.returned && w.result == WAIT_OBJECT_0) return true;
            }
            return false;
        },
        deadlineMs);
}

std::string levelCalls(const std::vector<DeviceCall>& calls, size_t from) {
    std::string s;
    for (size_t i = from; i < calls.size(); ++i) {
        s += (s.empty() ? "" : ", ") + calls[i].method + "=0x" + [&] {
            char hex[16];
            std::snprintf(hex, sizeof hex, "%lx", static_cast<unsigned long>(calls[i].result));
            return std::string(hex);
        }();
    }
    return s.empty() ? "none" : s;
}

// DirectInput 8's mouse shared in the background (DISCL_NONEXCLUSIVE | DISCL_BACKGROUND) for a
// window that never had the focus, another process's in front: acquired at once, Wine's mouse
// wakes the pump, nothing confines the cursor, the window gets its ordinary mouse messages, and
// the focus coming and going neither unacquires nor acquires anything. Shared in the foreground
// instead, the same window gets nothing while the other process is in front.
int directInputSharedBehind(const Context& context, jint access) {
    Scenario s(context);
    if (!s.start()) return s.exitCode();
    s.check(watchDirectInputDevices(), "DirectInput's device objects cannot be watched");
    s.windowNatives.setAccess(s.jni.env(), nullptr, access);
    const HWND bound = createUnfocusedFrame();
    ForeignWindow foreign;
    const bool inFront = bound != nullptr && foreign.takeForeground();
    s.check(inFront, "the foreign window does not take the foreground");
    putCursorOn(bound);
    const int legacyBefore = legacyMouseMessages();
    if (inFront && s.init(bound, bound, 0, false) && s.startPump()) {
        const bool background = access == kSharedInBackground;
        const DWORD level = background ? DISCL_NONEXCLUSIVE | DISCL_BACKGROUND : DISCL_NONEXCLUSIVE | DISCL_FOREGROUND;
        const std::vector<DeviceCall> setUp = deviceCalls();
        const bool levelSet = !setUp.empty() && setUp[0].method == "SetCooperativeLevel" &&
                              setUp[0].window == bound && setUp[0].flags == level && SUCCEEDED(setUp[0].result);
        s.check(levelSet, "the set-up did not set the cooperative level 0x%lx for the bound window first",
                static_cast<unsigned long>(level));
        const HRESULT wanted = background ? DI_OK : DIERR_OTHERAPPHASPRIO;
        s.check(setUp.size() == 2 && setUp[1].method == "Acquire" && setUp[1].result == wanted,
                "the set-up called %s, not an Acquire that answers 0x%lx", levelCalls(setUp, 0).c_str(),
                static_cast<unsigned long>(wanted));
        if (!background) {
            s.check(!wakesSlot0(s, {motion(3, 2)}, 1000), "shared in the foreground: motion behind wakes the pump");
        } else {
            s.check(wakesSlot0(s, {motion(3, 2)}), "behind: motion does not wake the pump");
            s.check(pumpUntil([&] { return legacyMouseMessages() > legacyBefore; }),
                    "behind: no ordinary mouse message reached the bound window under the cursor");
            const RECT clip = clipRect();
            s.check(sameRect(clip, screenRect()), "behind: the cursor is confined to (%ld,%ld)-(%ld,%ld)", clip.left,
                    clip.top, clip.right, clip.bottom);
            putCursorOn(foreign.window());
            s.check(wakesSlot0(s, {leftDown, leftUp}), "behind: a click does not wake the pump");
            const size_t mark = deviceCalls().size();
            s.check(activate(bound), "the bound window does not take the focus");
            s.check(wakesSlot0(s, {motion(1, 1)}), "with the focus gained: motion does not wake the pump");
            s.check(activate(s.frames.other), "the other frame does not take the focus");
            s.check(wakesSlot0(s, {motion(1, 1)}), "with another frame of the process in front: motion does not wake the pump");
            s.check(foreign.takeForeground(), "the foreign window does not take the foreground back");
            s.check(wakesSlot0(s, {motion(1, 1)}), "behind again: motion does not wake the pump");
            s.check(deviceCalls().size() == mark, "the focus coming and going called %s",
                    levelCalls(deviceCalls(), mark).c_str());
        }
        s.check(foreign.inFront(), "the foreign window lost the foreground");
        s.check(s.jni.calls().empty(), "%u callbacks for the mouse in slot 0", static_cast<unsigned>(s.jni.calls().size()));
        putCursorAtRest();
        s.terminateFromAnotherThread();
    }
    putCursorAtRest();
    if (s.module != nullptr) s.unload();
    return s.exitCode();
}

int directInputSharedInBackground(const Context& context) {
    return directInputSharedBehind(context, kSharedInBackground);
}

int directInputSharedInForegroundBehind(const Context& context) {
    return directInputSharedBehind(context, kShared);
}

const Host kRawInput = {Executable::Runtime, 0, true, "rawinput"};

}  // namespace

const ScenarioCase kBackgroundScenarios[] = {
    {"RawInputSharedInBackgroundNeverFocused", rawInputBackgroundNeverFocused, "", kRawInput},
    {"RawInputSharedInBackgroundFocusTakenAway", rawInputBackgroundFocusTakenAway, "", kRawInput},
    // The rebuild that the plug makes says the window it binds.
    {"RawInputSharedInBackgroundHotPlug", rawInputHotPlugInBackground,
     "hwnd is <window>\n", kRawInput},
    {"DirectInputSharedInBackground", directInputSharedInBackground, "", {}},
    {"DirectInputSharedInForegroundBehind", directInputSharedInForegroundBehind, "", {}},
};
const size_t kBackgroundScenarioCount = sizeof kBackgroundScenarios / sizeof kBackgroundScenarios[0];

}  // namespace harness
