// What a JVM does with the library with Raw Input chosen: Wine's mouse, read on its own, is Java
// mouse 0, so SendInput travels the whole way to generateMouseEvent.
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "scenario.h"
#include "scenario_input.h"

namespace harness {

namespace {

// Raw Input chosen, init has bound the component's frame and the pump waits.
bool startRawInput(Scenario& s) {
    return s.start() && s.init(s.frames.component, s.frames.frame) && s.startPump();
}

// The first report after registering can carry the difference between Wine's cursor and the
// display's pointer: a first motion takes it, and the position is then set.
//
// Under Wine the foreground can come back to the other frame some time after the frame took it
// (its X11 driver hears the X server's focus events late on a busy host), which unacquires the
// mouse: then the frame is put in front again and gainedFocus called, as the Java API's focus
// watch does, until motion comes.
bool settle(Scenario& s, jint x, jint y, HWND bound = nullptr) {
    if (bound == nullptr) bound = s.frames.frame;
    const bool moved = pumpUntil([&] {
        if (GetForegroundWindow() != bound) {
            std::fprintf(stderr, "harness: the bound window lost the foreground while settling; taken again\n");
            if (activate(bound)) s.natives.gainedFocus(s.jni.env(), s.jni.source());
        }
        movePointer(1, 1);
        return !s.jni.calls().empty();
    });
    s.check(moved, "motion of Wine's mouse does not reach Java");
    if (!moved || !s.pumpQuiet()) return false;
    s.natives.setLocation(s.jni.env(), s.jni.source(), 0, x, y, 0);
    return true;
}

// Once the reading thread has read every input sent before: under Wine, SendInput has queued its
// raw input for the thread when it returns, and a read that began after that and found nothing
// has taken it all. The thread is woken for that read.
bool readerHasReadAllSent(Scenario& s) {
    const unsigned long sent = rawInputReadsBegun();
    const HWND reader = FindWindowExW(HWND_MESSAGE, nullptr, kShellReads, nullptr);
    const bool read = reader != nullptr && PostMessageW(reader, WM_NULL, 0, 0) &&
                      pumpUntil([sent] { return lastEmptyRawInputRead() > sent; });
    s.check(read, "the reading thread does not read what was sent");
    return read;
}

// Motion and the wheel reach no one. No click: the cursor rests outside every window, and a
// click there would take the foreground from the frame.
void expectNoEvents(Scenario& s, const char* what) {
    const size_t mark = s.jni.calls().size();
    send({motion(3, 2), wheel(120)});
    readerHasReadAllSent(s);
    s.pumpQuiet();
    s.check(s.jni.calls().size() == mark, "%s: %u callbacks", what,
            static_cast<unsigned>(s.jni.calls().size() - mark));
    putCursorAtRest();
}

int rawInputEvents(const Context& context) {
    Scenario s(context);
    if (startRawInput(s) && settle(s, 100, 100)) {
        expectEvents(s, "motion", {motion(5, 3)}, {{kMouseMoved, 0, 105, 103, 0, 0}});
        expectEvents(s, "a click", {leftDown, leftUp},
                     {{kMousePressed, 1, 105, 103, 0, 0},
                      {kMouseReleased, 1, 105, 103, 0, 0},
                      {kMouseClicked, 1, 105, 103, 0, 1}});
        expectEvents(s, "a click of the secondary button", {rightDown, rightUp},
                     {{kMousePressed, 2, 105, 103, 0, 0},
                      {kMouseReleased, 2, 105, 103, 0, 0},
                      {kMouseClicked, 2, 105, 103, 0, 1}});
        expectEvents(s, "a click of the third button", {middleDown, middleUp},
                     {{kMousePressed, 4, 105, 103, 0, 0},
                      {kMouseReleased, 4, 105, 103, 0, 0},
                      {kMouseClicked, 4, 105, 103, 0, 1}});
        pumpFor(kPastClickSpanMs);
        // Both clicks land before the pump reads: each button change closes its sample.
        expectEvents(s, "a double click", {leftDown, leftUp, leftDown, leftUp},
                     {{kMousePressed, 1, 105, 103, 0, 0},
                      {kMouseReleased, 1, 105, 103, 0, 0},
                      {kMouseClicked, 1, 105, 103, 0, 1},
                      {kMousePressed, 1, 105, 103, 0, 0},
                      {kMouseReleased, 1, 105, 103, 0, 0},
                      {kMouseClicked, 1, 105, 103, 0, 2}});
        expectEvents(s, "a drag: the press", {leftDown}, {{kMousePressed, 1, 105, 103, 0, 0}});
        expectEvents(s, "a drag: motion", {motion(4, 0)}, {{kMouseDragged, 1, 109, 103, 0, 0}});
        expectEvents(s, "a drag: more motion", {motion(0, 5)},
                     {{kMouseDragged, 1, 109, 108, 0, 0}});
        expectEvents(s, "a drag: the release away from the press", {leftUp},
                     {{kMouseReleased, 1, 109, 108, 0, 0}});
        expectEvents(s, "a wheel notch", {wheel(120)}, {{kMouseMoved, 0, 109, 108, 120, 0}});
        expectEvents(s, "two notches back", {wheel(-240)}, {{kMouseMoved, 0, 109, 108, -120, 0}});
        // This host declares the contract's callbacks only: the fourth and fifth buttons and the
        // horizontal wheel are nothing to it, and a fourth button held makes no drag.
        expectEvents(s, "the fourth and fifth buttons, the horizontal wheel",
                     {x1Down, x1Up, x2Down, x2Up, hwheel(120), hwheel(-30), x1Down, motion(1, 0), x1Up},
                     {{kMouseMoved, 0, 110, 108, -120, 0}});
        s.terminateFromAnotherThread();
    }
    if (s.module != nullptr) s.unload();
    return s.exitCode();
}

// A host class that declares the detailed callback, as the library's own Java API does: every
// event goes there instead, with the fourth and fifth buttons, both wheels, each report's motion
// beyond a box's edge, and the time of the report on the performance counter's clock.
int rawInputDetailEvents(const Context& context) {
    Scenario s(context);
    s.jni.declareDetailCallback();
    s.detailHost = true;
    if (startRawInput(s) && settle(s, 100, 100)) {
        // kind, button, buttons down, x, y, z, dx, dy, wheel, hwheel, clicks, mouse
        const struct {
            const char* what;
            std::vector<INPUT> inputs;
            std::vector<std::vector<jint>> expected;
            bool boxFirst = false;  // mouse 0 held in x 0 .. 103, y 0 .. 100 before the inputs
        } steps[] = {
            {"a click of the fourth button", {x1Down, x1Up},
             {{kMousePressed, 8, 8, 100, 100, 0, 0, 0, 0, 0, 0, 0},
              {kMouseReleased, 8, 0, 100, 100, 0, 0, 0, 0, 0, 0, 0},
              {kMouseClicked, 8, 0, 100, 100, 0, 0, 0, 0, 0, 1, 0}}},
            {"a double click of the fifth button", {x2Down, x2Up, x2Down, x2Up},
             {{kMousePressed, 16, 16, 100, 100, 0, 0, 0, 0, 0, 0, 0},
              {kMouseReleased, 16, 0, 100, 100, 0, 0, 0, 0, 0, 0, 0},
              {kMouseClicked, 16, 0, 100, 100, 0, 0, 0, 0, 0, 1, 0},
              {kMousePressed, 16, 16, 100, 100, 0, 0, 0, 0, 0, 0, 0},
              {kMouseReleased, 16, 0, 100, 100, 0, 0, 0, 0, 0, 0, 0},
              {kMouseClicked, 16, 0, 100, 100, 0, 0, 0, 0, 0, 2, 0}}},
            {"a drag with the fifth button", {x2Down, motion(3, 0), x2Up},
             {{kMousePressed, 16, 16, 100, 100, 0, 0, 0, 0, 0, 0, 0},
              {kMouseDragged, 16, 16, 103, 100, 0, 3, 0, 0, 0, 0, 0},
              {kMouseReleased, 16, 0, 103, 100, 0, 0, 0, 0, 0, 0, 0}}},
            {"a fraction of a notch", {wheel(30)}, {{32, 0, 0, 103, 100, 30, 0, 0, 30, 0, 0, 0}}},
            {"the horizontal wheel, left", {hwheel(-120)}, {{32, 0, 0, 103, 100, 30, 0, 0, 0, -120, 0, 0}}},
            {"motion beyond the box's edge", {motion(4, 2)}, {{kMouseMoved, 0, 0, 103, 100, 30, 4, 2, 0, 0, 0, 0}},
             true},
        };
        int64_t last = 0;
        for (const auto& step : steps) {
            if (step.boxFirst) {
                s.natives.setMotionConstraint(s.jni.env(), s.jni.source(), 0, 0, 103, 0, 100, -1000, 1000);
            }
            const size_t mark = s.jni.calls().size();
            LARGE_INTEGER f, c0, c1;
            QueryPerformanceFrequency(&f);
            QueryPerformanceCounter(&c0);
            send(step.inputs);
            const bool arrived = pumpUntil([&] { return s.jni.calls().size() >= mark + step.expected.size(); });
            s.pumpQuiet();
            QueryPerformanceCounter(&c1);
            const std::vector<JavaCall> calls = s.jni.calls();
            s.check(arrived && calls.size() - mark == step.expected.size(), "%s: %u callbacks, not %u", step.what,
                    static_cast<unsigned>(calls.size() - mark), static_cast<unsigned>(step.expected.size()));
            const auto ns = [&](LONGLONG t) {
                return t / f.QuadPart * 1000000000 + t % f.QuadPart * 1000000000 / f.QuadPart;
            };
            for (size_t i = 0; i < step.expected.size() && mark + i < calls.size(); ++i) {
                const JavaCall& call = calls[mark + i];
                s.check(call.method == "generateMouseEventDetail" && call.args == step.expected[i],
                        "%s: callback %u is %s%s, not generateMouseEventDetail%s", step.what,
                        static_cast<unsigned>(i), call.method.c_str(), describe(call.args).c_str(),
                        describe(step.expected[i]).c_str());
                s.check(call.time >= ns(c0.QuadPart) && call.time <= ns(c1.QuadPart) && call.time >= last,
                        "%s: callback %u reported at %lld, not within %lld .. %lld", step.what,
                        static_cast<unsigned>(i), static_cast<long long>(call.time),
                        static_cast<long long>(ns(c0.QuadPart)), static_cast<long long>(ns(c1.QuadPart)));
                last = call.time;
            }
        }
        s.terminateFromAnotherThread();
    }
    if (s.module != nullptr) s.unload();
    return s.exitCode();
}

// Losing the foreground unacquires the mouse and gives the cursor back at once, without input;
// motion then reaches nobody, also once the frame is in front again, until gainedFocus.
int rawInputFocusRegain(const Context& context) {
    Scenario s(context);
    if (startRawInput(s) && settle(s, 100, 100)) {
        s.check(activate(s.frames.other), "the other frame does not take the focus");
        s.check(pumpUntil([] { return releasedAtRest(); }),
                "the mouse stays acquired without the focus");
        expectNoEvents(s, "motion while another frame has the focus");
        s.check(activate(s.frames.frame), "the frame does not take the focus back");
        expectNoEvents(s, "motion before gainedFocus");
        s.natives.gainedFocus(s.jni.env(), s.jni.source());
        s.check(pumpUntil([&] { return acquiredFor(s.frames.frame); }),
                "gainedFocus does not acquire the mouse for the frame again");
        s.natives.setLocation(s.jni.env(), s.jni.source(), 0, 200, 200, 0);
        expectEvents(s, "motion after gainedFocus", {motion(4, -2)},
                     {{kMouseMoved, 0, 204, 198, 0, 0}});
        s.terminateFromAnotherThread();
    }
    if (s.module != nullptr) s.unload();
    return s.exitCode();
}

// While the mouse is acquired the frame gets no ordinary mouse messages from it; once it is
// released it does again.
int rawInputNoLegacyMessages(const Context& context) {
    Scenario s(context);
    if (startRawInput(s) && settle(s, 0, 0)) {
        const int before = legacyMouseMessages();
        expectEvents(s, "motion and a click", {motion(2, 2), leftDown, leftUp},
                     {{kMouseMoved, 0, 2, 2, 0, 0},
                      {kMousePressed, 1, 2, 2, 0, 0},
                      {kMouseReleased, 1, 2, 2, 0, 0},
                      {kMouseClicked, 1, 2, 2, 0, 1}});
        s.check(legacyMouseMessages() == before,
                "%d ordinary mouse messages reached the frame while the mouse was acquired",
                legacyMouseMessages() - before);
        s.terminateFromAnotherThread();
        const POINT centre = clientCentre(s.frames.frame);
        SetCursorPos(centre.x, centre.y);
        send({motion(2, 2), leftDown, leftUp});
        s.check(pumpUntil([&] { return legacyMouseMessages() > before; }),
                "no ordinary mouse message reaches the frame after terminate");
        putCursorAtRest();
    }
    if (s.module != nullptr) s.unload();
    return s.exitCode();
}

std::wstring rawInputTarget() {
    RAWINPUTDEVICE list[8];
    UINT count = 8;
    const UINT got = GetRegisteredRawInputDevices(list, &count, sizeof(RAWINPUTDEVICE));
    for (UINT i = 0; got != static_cast<UINT>(-1) && i < got; ++i) {
        if (list[i].usUsagePage != 1 || list[i].usUsage != 2 || list[i].hwndTarget == nullptr) continue;
        wchar_t name[64] = {};
        GetClassNameW(list[i].hwndTarget, name, 64);
        return name;
    }
    return L"";
}

// The kinds of the presses and releases called back since mark.
std::vector<jint> buttonCalls(Scenario& s, size_t mark) {
    std::vector<jint> kinds;
    const std::vector<JavaCall> calls = s.jni.calls();
    for (size_t i = mark; i < calls.size(); ++i) {
        const jint kind = calls[i].args.empty() ? 0 : calls[i].args[0];
        if (kind == kMousePressed || kind == kMouseReleased) kinds.push_back(kind);
    }
    return kinds;
}

// Motion whose callback holds the pump, as a listener that takes its time does, until the
// scenario lets it go: once this returns, the pump is in it.
bool holdPumpInACallback(Scenario& s) {
    const size_t mark = s.jni.calls().size();
    s.jni.holdCallbacks();
    send({motion(1, 0)});
    const bool in = pumpUntil([&] { return s.jni.calls().size() > mark; });
    s.check(in, "the motion that holds the pump is not called back");
    if (!in) s.jni.letCallbacksGo();
    return in;
}

// A listener slower than the stream: while the pump is held in a callback, the reading thread
// goes on reading, and every press and release still comes, in order; the registration names
// the reading thread's window throughout.
int rawInputSlowListener(const Context& context) {
    Scenario s(context);
    if (startRawInput(s) && settle(s, 0, 0) && holdPumpInACallback(s)) {
        s.check(rawInputTarget() == kShellReads, "the mice's raw input does not go to the reading thread");
        const size_t mark = s.jni.calls().size();
        constexpr int kClicks = 4;
        send({leftDown});
        send({leftUp});
        for (int i = 1; i < kClicks; ++i) {
            send({motion(1, 0), leftDown});
            send({leftUp});
        }
        readerHasReadAllSent(s);
        s.check(rawInputTarget() == kShellReads,
                "the mice's raw input went elsewhere while the pump was held");
        s.jni.letCallbacksGo();
        const bool all = pumpUntil([&] { return buttonCalls(s, mark).size() >= 2 * kClicks; });
        const std::vector<jint> kinds = buttonCalls(s, mark);
        s.check(all && kinds.size() == 2 * kClicks, "%u presses and releases, not %d",
                static_cast<unsigned>(kinds.size()), 2 * kClicks);
        for (size_t i = 0; i < kinds.size(); ++i) {
            s.check(kinds[i] == (i % 2 == 0 ? kMousePressed : kMouseReleased),
                    "button event %u is %d: out of order", static_cast<unsigned>(i), static_cast<int>(kinds[i]));
        }
        s.pumpQuiet();
        s.check(rawInputTarget() == kShellReads, "the mice's raw input went elsewhere during the slow listener");
        expectEvents(s, "motion after the slow listener", {motion(2, 1)},
                     {{kMouseMoved, 0, static_cast<jint>(kClicks + 2), 1, 0, 0}});
        s.terminateFromAnotherThread();
        s.check(rawInputTarget() != kShellReads,
                "the raw input of the mice still goes to the library after terminate");
    }
    if (s.module != nullptr) s.unload();
    return s.exitCode();
}

// terminate while the pump is held in a callback and the reading thread has read more since:
// getEvents returns once the callback does, nothing more is called back, everything is released
// once and the registration given back.
int rawInputTerminateInASlowCallback(const Context& context) {
    Scenario s(context);
    if (startRawInput(s) && settle(s, 0, 0) && holdPumpInACallback(s)) {
        send({leftDown, leftUp, motion(1, 1)});
        readerHasReadAllSent(s);
        s.terminateFromAnotherThread([&s] { s.jni.letCallbacksGo(); });
        s.check(rawInputTarget() != kShellReads,
                "the raw input of the mice still goes to the library after terminate");
    }
    if (s.module != nullptr) s.unload();
    return s.exitCode();
}

// Windows posts WM_INPUT_DEVICE_CHANGE when a mouse goes, and posted messages leave a queue
// before the raw input that came first: a click made before the unplug, still in the reading
// thread's queue when the notice is, and read while the pump is held in a callback, arrives
// whole before the mouse is gone. Wine unplugs nothing, so the notice is posted here as Windows
// would post it.
int rawInputRemovalAfterAClick(const Context& context) {
    Scenario s(context);
    if (startRawInput(s) && settle(s, 0, 0) && holdPumpInACallback(s)) {
        const size_t mark = s.jni.calls().size();
        const HWND reader = FindWindowExW(HWND_MESSAGE, nullptr, kShellReads, nullptr);
        s.check(reader != nullptr, "the reading thread's window is not there");
        // The reading thread is held in a read that found nothing while the click and the
        // notice come: both wait in its queue.
        holdNextEmptyRawInputRead();
        const bool held = reader != nullptr && PostMessageW(reader, WM_NULL, 0, 0) &&
                          pumpUntil([] { return rawInputReadHeld(); });
        s.check(held, "the reading thread does not read");
        send({leftDown, leftUp});
        RAWINPUTDEVICELIST list[16];
        UINT count = 16;
        const UINT got = GetRawInputDeviceList(list, &count, sizeof list[0]);
        for (UINT i = 0; got != static_cast<UINT>(-1) && i < got; ++i) {
            if (list[i].dwType == RIM_TYPEMOUSE) {
                PostMessageW(reader, WM_INPUT_DEVICE_CHANGE, GIDC_REMOVAL,
                             reinterpret_cast<LPARAM>(list[i].hDevice));
            }
        }
        // The removal has reached the library once it wakes the pump to count the mice again;
        // only then does the pump read what the reading thread has given the mouse.
        const int wakes = observed().timesSet(s.wakeEvent);
        letRawInputReadsGo();
        s.check(pumpUntil([&] { return observed().timesSet(s.wakeEvent) > wakes; }),
                "the removal does not wake the pump");
        s.jni.letCallbacksGo();
        const bool both = pumpUntil([&] { return buttonCalls(s, mark).size() >= 2; });
        s.pumpQuiet();
        const std::vector<jint> kinds = buttonCalls(s, mark);
        s.check(both && kinds.size() == 2 && kinds[0] == kMousePressed && kinds[1] == kMouseReleased,
                "%u presses and releases of a click made before the removal, not the press and the release",
                static_cast<unsigned>(kinds.size()));
        s.terminateFromAnotherThread();
    }
    if (s.module != nullptr) s.unload();
    return s.exitCode();
}

// The user's swap as it was when a button went down decides what its release ends: the left
// button pressed as the primary and released after the swap was turned on releases the primary.
int rawInputButtonHeldAcrossASwap(const Context& context) {
    Scenario s(context);
    const BOOL swappedBefore = GetSystemMetrics(SM_SWAPBUTTON);
    if (startRawInput(s) && settle(s, 50, 50)) {
        SwapMouseButton(FALSE);
        expectEvents(s, "the left button down, not swapped", {leftDown}, {{kMousePressed, 1, 50, 50, 0, 0}});
        SwapMouseButton(TRUE);
        expectEvents(s, "the left button up, swapped since", {leftUp},
                     {{kMouseReleased, 1, 50, 50, 0, 0}, {kMouseClicked, 1, 50, 50, 0, 1}});
        expectEvents(s, "a click of the left button, swapped", {leftDown, leftUp},
                     {{kMousePressed, 2, 50, 50, 0, 0},
                      {kMouseReleased, 2, 50, 50, 0, 0},
                      {kMouseClicked, 2, 50, 50, 0, 1}});
        SwapMouseButton(swappedBefore);
        s.terminateFromAnotherThread();
    }
    SwapMouseButton(swappedBefore);
    if (s.module != nullptr) s.unload();
    return s.exitCode();
}

// Each report carries the time it was read, also while the pump is held in a callback: a press
// read before the release was made, and the release read before the pump was let go, are
// stamped so for Java too, not with the time the pump got to them.
int rawInputTimesOfTheRead(const Context& context) {
    Scenario s(context);
    s.jni.declareDetailCallback();
    s.detailHost = true;
    if (startRawInput(s) && settle(s, 0, 0) && holdPumpInACallback(s)) {
        const size_t mark = s.jni.calls().size();
        LARGE_INTEGER f, pressSent, releaseSent, letGo;
        QueryPerformanceFrequency(&f);
        const auto ns = [&](LONGLONG t) {
            return t / f.QuadPart * 1000000000 + t % f.QuadPart * 1000000000 / f.QuadPart;
        };
        QueryPerformanceCounter(&pressSent);
        send({leftDown});
        readerHasReadAllSent(s);
        QueryPerformanceCounter(&releaseSent);
        send({leftUp});
        readerHasReadAllSent(s);
        QueryPerformanceCounter(&letGo);
        s.jni.letCallbacksGo();
        const auto timeOf = [&](jint kind) -> int64_t {
            const std::vector<JavaCall> calls = s.jni.calls();
            for (size_t i = mark; i < calls.size(); ++i) {
                if (!calls[i].args.empty() && calls[i].args[0] == kind) return calls[i].time;
            }
            return 0;
        };
        const bool both = pumpUntil([&] { return timeOf(kMouseReleased) != 0; });
        const int64_t pressed = timeOf(kMousePressed);
        const int64_t released = timeOf(kMouseReleased);
        s.check(both && pressed != 0, "the press and the release are not both called back");
        s.check(pressed >= ns(pressSent.QuadPart) && pressed < ns(releaseSent.QuadPart),
                "the press is stamped %lld ns after it was made, not before the release was made "
                "(%lld ns after the press)", static_cast<long long>(pressed - ns(pressSent.QuadPart)),
                static_cast<long long>(ns(releaseSent.QuadPart) - ns(pressSent.QuadPart)));
        s.check(released >= ns(releaseSent.QuadPart) && released < ns(letGo.QuadPart),
                "the release is stamped %lld ns after it was made, not before the pump was let go "
                "(%lld ns after the release)", static_cast<long long>(released - ns(releaseSent.QuadPart)),
                static_cast<long long>(ns(letGo.QuadPart) - ns(releaseSent.QuadPart)));
        s.pumpQuiet();
        s.terminateFromAnotherThread();
    }
    if (s.module != nullptr) s.unload();
    return s.exitCode();
}

// FreeLibrary after terminate: the reading thread has let go of the library, which unloads.
int rawInputTerminateWhileWaiting(const Context& context) {
    Scenario s(context);
    if (startRawInput(s) && s.pumpQuiet()) s.terminateFromAnotherThread();
    if (s.module != nullptr) s.unload();
    return s.exitCode();
}

jlong handleOf(HWND window) { return static_cast<jlong>(reinterpret_cast<intptr_t>(window)); }

struct FocusWait {
    const WindowNatives* natives;
    JNIEnv* env;
    jlong watch;
    jboolean had;
    jint result;
};

DWORD WINAPI awaitFocusOnThread(void* p) {
    auto* w = static_cast<FocusWait*>(p);
    w->result = w->natives->awaitFocusChange(w->env, nullptr, w->watch, w->had);
    return 0;
}

// What the watch answers when it waits, as the Java API's watch thread does, on a thread of its
// own while this one does what changes the foreground; -2 when it did not answer in time.
jint awaitFocusChange(Scenario& s, jlong watch, bool had, const std::function<void()>& change) {
    FocusWait w = {&s.windowNatives, s.jni.env(), watch, static_cast<jboolean>(had ? JNI_TRUE : JNI_FALSE), -2};
    HANDLE thread = CreateThread(nullptr, 0, awaitFocusOnThread, &w, 0, nullptr);
    if (thread == nullptr) return -2;
    change();
    const bool ended = pumpUntil([thread] { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; });
    if (!ended) {
        // Woken so that the thread ends before w goes.
        s.windowNatives.wakeFocusWatch(s.jni.env(), nullptr, watch);
        WaitForSingleObject(thread, INFINITE);
    }
    CloseHandle(thread);
    return ended ? w.result : -2;
}

// A window given by its native handle, as a GLFW window's HWND: bound without the AWT native
// interface, at its top-level window; its foreground watched by the library, which tells the
// loss and the gain (on which the Java API calls gainedFocus), and returns when woken.
int nativeHandleForegroundWatch(const Context& context) {
    Scenario s(context);
    if (s.start() && s.bindNative(s.frames.component, s.frames.frame, s.javaMice()) && s.startPump() &&
        settle(s, 0, 0)) {
        JNIEnv* env = s.jni.env();
        const WindowNatives& w = s.windowNatives;
        jintArray size = s.jni.intArray(2);
        s.check(w.clientSize(env, nullptr, handleOf(s.frames.frame), size) == JNI_TRUE,
                "the frame's client size cannot be had");
        RECT client = {};
        GetClientRect(s.frames.frame, &client);
        const std::vector<jint> got = s.jni.ints(size);
        s.check(got == std::vector<jint>{client.right, client.bottom}, "client size %s, not %ldx%ld",
                describe(got).c_str(), client.right, client.bottom);

        const jlong watch = w.openFocusWatch(env, nullptr, handleOf(s.frames.frame));
        s.check(watch != 0, "the frame's foreground cannot be watched");
        if (watch != 0) {
            s.check(w.hasFocus(env, nullptr, watch) == JNI_TRUE, "the watch finds the frame not in front");
            s.check(awaitFocusChange(s, watch, true, [&] { activate(s.frames.other); }) == 0,
                    "the watch did not tell the frame's loss of the foreground");
            s.check(pumpUntil([] { return releasedAtRest(); }), "the mouse stays acquired without the focus");
            s.check(awaitFocusChange(s, watch, false, [&] { activate(s.frames.frame); }) == 1,
                    "the watch did not tell the frame's gain of the foreground");
            s.natives.gainedFocus(env, s.jni.source());
            s.check(pumpUntil([&] { return acquiredFor(s.frames.frame); }),
                    "gainedFocus does not acquire the mouse for the frame again");
            s.natives.setLocation(env, s.jni.source(), 0, 10, 10, 0);
            expectEvents(s, "motion after the gain", {motion(3, 1)}, {{kMouseMoved, 0, 13, 11, 0, 0}});
            s.check(awaitFocusChange(s, watch, true, [&] { w.wakeFocusWatch(env, nullptr, watch); }) == -1,
                    "a woken watch did not return");
            w.closeFocusWatch(env, nullptr, watch);
        }
        s.terminateFromAnotherThread();
    }
    if (s.module != nullptr) s.unload();
    return s.exitCode();
}

// The process's registration of the mice: its flags, or -1 when there is none.
long registrationFlags() {
    RAWINPUTDEVICE list[8];
    UINT count = 8;
    const UINT got = GetRegisteredRawInputDevices(list, &count, sizeof(RAWINPUTDEVICE));
    for (UINT i = 0; got != static_cast<UINT>(-1) && i < got; ++i) {
        if (list[i].usUsagePage == 1 && list[i].usUsage == 2) return static_cast<long>(list[i].dwFlags);
    }
    return -1;
}

// A shared hold confines nothing; its release leaves the cursor where the user left it: no
// confinement to lift, no place to put it back to.
void expectUnconfinedThenRelease(Scenario& s) {
    const RECT c = clipRect();
    s.check(sameRect(c, screenRect()), "shared: the cursor is confined to (%ld,%ld)-(%ld,%ld)", c.left, c.top,
            c.right, c.bottom);
    putCursorAtRest();
    s.terminateFromAnotherThread();
}

// Shared mice: read apart all the same, but the cursor is not confined and the frame gets its
// ordinary mouse messages: the registration asks for no RIDEV_NOLEGACY.
int rawInputShared(const Context& context) {
    Scenario s(context);
    if (!s.start()) return s.exitCode();
    s.windowNatives.setAccess(s.jni.env(), nullptr, kShared);
    const POINT centre = clientCentre(s.frames.frame);
    SetCursorPos(centre.x, centre.y);
    if (s.init(s.frames.component, s.frames.frame, s.javaMice(), false) && s.startPump() && settle(s, 0, 0)) {
        const long flags = registrationFlags();
        s.check(flags >= 0 && (flags & RIDEV_NOLEGACY) == 0, "shared: the registration's flags are 0x%lx", flags);
        const int before = legacyMouseMessages();
        expectEvents(s, "motion and a click", {motion(2, 2), leftDown, leftUp},
                     {{kMouseMoved, 0, 2, 2, 0, 0},
                      {kMousePressed, 1, 2, 2, 0, 0},
                      {kMouseReleased, 1, 2, 2, 0, 0},
                      {kMouseClicked, 1, 2, 2, 0, 1}});
        s.check(pumpUntil([&] { return legacyMouseMessages() > before; }),
                "shared: no ordinary mouse message reached the frame");
        expectUnconfinedThenRelease(s);
    }
    putCursorAtRest();
    if (s.module != nullptr) s.unload();
    return s.exitCode();
}

// DirectInput 8's non-exclusive foreground mouse: Wine's one mouse in slot 0 wakes the pump,
// and nothing confines the cursor.
int directInputShared(const Context& context) {
    Scenario s(context);
    if (!s.start()) return s.exitCode();
    s.windowNatives.setAccess(s.jni.env(), nullptr, kShared);
    if (s.init(s.frames.component, s.frames.frame, s.javaMice(), false) && s.startPump()) {
        s.wakePumpWithPointerMotion();
        expectUnconfinedThenRelease(s);
    }
    putCursorAtRest();
    if (s.module != nullptr) s.unload();
    return s.exitCode();
}


const Host kRawInput = {Executable::Runtime, 0, true, "rawinput"};

}  // namespace

// Open, close and open again on another window, three times: each lifetime binds the window it is
// given, its pump wakes on Wine's mouse (with Raw Input, its events reach Java), and terminate
// releases what that lifetime made, once. With DirectInput Wine's one mouse is the system mouse
// in slot 0, which wakes the pump but is never read.
int renewedLifetimes(const Context& context) {
    Scenario s(context);
    if (!s.start()) return s.exitCode();
    const struct {
        HWND activate, component, bound;
    } rounds[] = {
        {s.frames.frame, s.frames.component, s.frames.frame},
        {s.frames.other, s.frames.other, s.frames.other},
        {s.frames.frame, s.frames.component, s.frames.frame},
    };
    bool ok = true;
    for (size_t i = 0; ok && i < sizeof rounds / sizeof rounds[0]; ++i) {
        if (i > 0) ok = s.renew();
        s.check(activate(rounds[i].activate), "round %u: the window does not take the focus",
                static_cast<unsigned>(i));
        ok = ok && s.init(rounds[i].component, rounds[i].bound) && s.startPump();
        if (ok && s.javaMice() == 1) {
            ok = settle(s, 10, 20, rounds[i].bound);
            if (ok) expectEvents(s, "motion", {motion(2, 1)}, {{kMouseMoved, 0, 12, 21, 0, 0}});
        } else if (ok) {
            ok = s.wakePumpWithPointerMotion();
        }
        putCursorAtRest();
        ok = ok && s.terminateFromAnotherThread();
    }
    if (s.module != nullptr) s.unload();
    return s.exitCode();
}

const ScenarioCase kRawInputScenarios[] = {
    {"RenewedLifetimes", renewedLifetimes, "", {}},
    {"RawInputRenewedLifetimes", renewedLifetimes, "", kRawInput},
    {"RawInputEvents", rawInputEvents, "", kRawInput},
    {"RawInputFocusRegain", rawInputFocusRegain, "", kRawInput},
    {"RawInputDetailEvents", rawInputDetailEvents, "", kRawInput},
    {"RawInputNoLegacyMessages", rawInputNoLegacyMessages, "", kRawInput},
    {"RawInputTerminateWhileWaiting", rawInputTerminateWhileWaiting, "", kRawInput},
    {"RawInputSlowListener", rawInputSlowListener, "", kRawInput},
    {"RawInputTerminateInASlowCallback", rawInputTerminateInASlowCallback, "", kRawInput},
    {"RawInputRemovalAfterAClick", rawInputRemovalAfterAClick, "", kRawInput},
    {"RawInputButtonHeldAcrossASwap", rawInputButtonHeldAcrossASwap, "", kRawInput},
    {"RawInputTimesOfTheRead", rawInputTimesOfTheRead, "", kRawInput},
    {"RawInputNativeHandleForegroundWatch", nativeHandleForegroundWatch, "", kRawInput},
    {"RawInputShared", rawInputShared, "", kRawInput},
    {"DirectInputShared", directInputShared, "", {}},
};
const size_t kRawInputScenarioCount = sizeof kRawInputScenarios / sizeof kRawInputScenarios[0];

}  // namespace harness
