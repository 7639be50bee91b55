// What a JVM does with the library, one scenario per process.
#include <climits>
#include <cstdint>

#include "scenario.h"

namespace harness {

namespace {

// Wine binds the component's frame: DirectInput refuses the child window itself.
int pumpWakesAndTerminates(const Context& c) {
    Scenario s(c);
    if (s.start() && s.init(s.frames.component, s.frames.frame) && s.startPump()) {
        s.wakePumpWithPointerMotion();
        s.terminateFromAnotherThread();
    }
    if (s.module != nullptr) s.unload();
    return s.exitCode();
}

// A component window with neither parent nor owner is bound itself.
int topLevelComponent(const Context& c) {
    Scenario s(c);
    if (s.start() && s.init(s.frames.frame, s.frames.frame)) s.terminateFromAnotherThread();
    if (s.module != nullptr) s.unload();
    return s.exitCode();
}

// Losing the focus unacquires the mouse; when the window has it back, gainedFocus binds and
// acquires again.
int focusRegain(const Context& c) {
    Scenario s(c);
    if (s.start() && s.init(s.frames.component, s.frames.frame) && s.startPump()) {
        s.check(activate(s.frames.other), "the other frame does not take the focus");
        s.check(pumpUntil([] { return releasedAtRest(); }),
                "the mouse stays acquired without the focus");
        s.check(activate(s.frames.frame), "the frame does not take the focus back");
        s.natives.gainedFocus(s.jni.env(), s.jni.source());
        s.check(pumpUntil([&] { return acquiredFor(s.frames.frame); }),
                "gainedFocus does not acquire the mouse for the frame again");
        s.check(observed().parents.size() == 1, "gainedFocus looked for the window again");
        s.terminateFromAnotherThread();
    }
    if (s.module != nullptr) s.unload();
    return s.exitCode();
}

// Still acquired, the device refuses a new cooperative level (DIERR_ACQUIRED), which the library
// reports; the mouse stays acquired.
int focusRegainWhileAcquired(const Context& c) {
    Scenario s(c);
    if (s.start() && s.init(s.frames.component, s.frames.frame)) {
        s.natives.gainedFocus(s.jni.env(), s.jni.source());
        s.check(acquiredFor(s.frames.frame), "the mouse is no longer acquired");
        s.terminateFromAnotherThread();
    }
    if (s.module != nullptr) s.unload();
    return s.exitCode();
}

int settings(const Context& c) {
    Scenario s(c);
    if (s.start() && s.init(s.frames.component, s.frames.frame)) {
        JNIEnv* env = s.jni.env();
        jobject self = s.jni.source();
        const jlong initial = s.natives.getClickCountTimeSpan(env, self);
        s.check(initial == 500, "the click span starts at %lld, not 500",
                static_cast<long long>(initial));

        // The span is kept as its low 32 bits, sign extended on the way back.
        const struct {
            jlong set;
            jlong got;
        } spans[] = {
            {250, 250},
            {0, 0},
            {-5, -5},
            {INT32_MAX, INT32_MAX},
            {0x100000064LL, 100},
            {0xFFFFFFFFLL, -1},
            {INT64_MIN, 0},
        };
        for (const auto& c : spans) {
            s.natives.setClickCountTimeSpan(env, self, c.set);
            const jlong got = s.natives.getClickCountTimeSpan(env, self);
            s.check(got == c.got, "setClickCountTimeSpan(%lld) reads back as %lld, not %lld",
                    static_cast<long long>(c.set), static_cast<long long>(got),
                    static_cast<long long>(c.got));
        }

        // With one mouse, in slot 0, Java has none: every index is out of range.
        for (jint mouse : {-1, 0, 1, 23, 24, INT_MIN, INT_MAX}) {
            s.natives.setLocation(env, self, mouse, 10, -20, 30);
            s.natives.setMotionConstraint(env, self, mouse, -100, 100, -50, 50, INT_MIN, INT_MAX);
            s.natives.unsetMotionConstraint(env, self, mouse);
        }
        s.natives.setMotionConstraintAll(env, self, 0, 639, 0, 479, -10, 10);
        s.natives.unsetMotionConstraintAll(env, self);
        s.check(s.jni.calls().empty(), "a setting called back into Java");
        s.check(acquiredFor(s.frames.frame), "a setting changed the mouse's acquisition");
        s.terminateFromAnotherThread();
    }
    if (s.module != nullptr) s.unload();
    return s.exitCode();
}

// A JVM whose jawt.dll is not yet loaded: the library loads the runtime's, by its full path.
int jawtLoadedOnDemand(const Context& c) {
    Scenario s(c);
    if (s.start() && s.init(s.frames.component, s.frames.frame)) {
        s.check(GetModuleHandleW(c.jawt().c_str()) != nullptr,
                "init did not load the runtime's jawt.dll");
        s.terminateFromAnotherThread();
    }
    if (s.module != nullptr) s.unload();
    return s.exitCode();
}

// Whatever the host, its folders and its search path: init binds the frame through the
// runtime's own jawt.dll (start and init check which one is loaded), and no decoy is touched.
int bindsThroughTheRuntimesJawt(const Context& c) {
    Scenario s(c);
    if (s.start() && s.init(s.frames.component, s.frames.frame)) s.terminateFromAnotherThread();
    if (s.module != nullptr) s.unload();
    return s.exitCode();
}

// What Windows itself does with the windows that AWT makes, which the Java host class works
// around: the library binds what GetParent names, and DirectInput decides.

// A Canvas in a Panel in a Frame: GetParent names the panel's child window, which DirectInput
// refuses for an exclusive mouse (E_HANDLE).
int nestedComponent(const Context& c) {
    Scenario s(c);
    if (s.start()) {
        s.init(s.frames.nested, s.frames.panel, -1);
        s.terminateFromAnotherThread();
    }
    if (s.module != nullptr) s.unload();
    return s.exitCode();
}

// Another window in front during init: an exclusive foreground mouse is not acquired.
// Every mouse is set up and counted, though none can be acquired yet, and nothing is said.
int anotherWindowInFront(const Context& c) {
    Scenario s(c);
    if (s.start()) {
        s.check(activate(s.frames.other), "the other frame does not take the focus");
        s.init(s.frames.component, s.frames.frame, s.javaMice(), false);
        s.terminateFromAnotherThread();
    }
    if (s.module != nullptr) s.unload();
    return s.exitCode();
}

// A pop-up owned by the frame, as a Dialog, in front with the focus: GetParent names its owner,
// which is bound, and which is not the foreground window.
int ownedDialogInFront(const Context& c) {
    Scenario s(c);
    if (s.start()) {
        ShowWindow(s.frames.dialog, SW_SHOW);
        s.check(activate(s.frames.dialog), "the dialog does not take the focus");
        s.init(s.frames.dialog, s.frames.frame, s.javaMice(), false);
        s.terminateFromAnotherThread();
    }
    if (s.module != nullptr) s.unload();
    return s.exitCode();
}

// The same dialog while its owner is in front: the owner is bound and its mouse acquired.
int ownedDialogBehindItsOwner(const Context& c) {
    Scenario s(c);
    if (s.start()) {
        ShowWindow(s.frames.dialog, SW_SHOWNOACTIVATE);
        s.check(activate(s.frames.frame), "the frame does not take the focus");
        if (s.init(s.frames.dialog, s.frames.frame)) s.terminateFromAnotherThread();
    }
    if (s.module != nullptr) s.unload();
    return s.exitCode();
}

// A JVM that unloads the library without terminate: the unload releases everything, once.
int unloadWithoutTerminate(const Context& c) {
    Scenario s(c);
    if (s.start()) s.init(s.frames.component, s.frames.frame);
    if (s.module != nullptr) s.unload();
    return s.exitCode();
}

// Nothing was set up: terminate releases the DirectInput interface and the wake event only.
int terminateBeforeInit(const Context& c) {
    Scenario s(c);
    if (s.start()) {
        s.terminateFromAnotherThread();
        s.check(observed().autoResetEventsCreated.empty(), "terminate made an event");
    }
    if (s.module != nullptr) s.unload();
    return s.exitCode();
}

// A JVM that exits with its pump thread still waiting and without terminate: the process ends
// while the library is loaded, and the library's detach must not call into DLLs being torn down.
int exitWithPumpWaiting(const Context& c) {
    Scenario s(c);
    if (s.start() && s.init(s.frames.component, s.frames.frame) && s.startPump()) s.pumpQuiet();
    return s.exitCode();
}

constexpr Executable kRuntime = Executable::Runtime;
const Host kRawInput = {kRuntime, 0, true, "rawinput"};
constexpr Executable kApplication = Executable::Application;
constexpr unsigned kEveryDecoy = kDecoyBesideExecutable | kDecoyInCurrentDirectory | kDecoyOnPath;

}  // namespace

const ScenarioCase kScenarios[] = {
    {"PumpWakesAndTerminates", pumpWakesAndTerminates, "", {}},
    {"TopLevelComponent", topLevelComponent, "", {}},
    {"FocusRegain", focusRegain, "", {}},
    {"FocusRegainWhileAcquired", focusRegainWhileAcquired,
     "Error when setting cooperative level\n", {}},
    {"Settings", settings, "", {}},
    {"JawtLoadedOnDemand", jawtLoadedOnDemand, "", {kRuntime, 0, false}},
    {"UnloadWithoutTerminate", unloadWithoutTerminate, "", {}},
    {"TerminateBeforeInit", terminateBeforeInit, "", {}},
    {"ExitWithPumpWaiting", exitWithPumpWaiting, "", {}},
    // Where the executable is, whether the host has loaded jawt, where decoys lie.
    {"JavaExeDecoysInCurrentDirectoryAndOnPath", bindsThroughTheRuntimesJawt, "",
     {kRuntime, kDecoyInCurrentDirectory | kDecoyOnPath, false}},
    {"JavaExePreloadedDecoysInCurrentDirectoryAndOnPath", bindsThroughTheRuntimesJawt, "",
     {kRuntime, kDecoyInCurrentDirectory | kDecoyOnPath, true}},
    {"ApplicationExe", bindsThroughTheRuntimesJawt, "", {kApplication, 0, false}},
    {"ApplicationExePreloaded", bindsThroughTheRuntimesJawt, "", {kApplication, 0, true}},
    {"ApplicationExeDecoyBesideIt", bindsThroughTheRuntimesJawt, "",
     {kApplication, kDecoyBesideExecutable, false}},
    {"ApplicationExeDecoyInCurrentDirectory", bindsThroughTheRuntimesJawt, "",
     {kApplication, kDecoyInCurrentDirectory, false}},
    {"ApplicationExeDecoyOnPath", bindsThroughTheRuntimesJawt, "",
     {kApplication, kDecoyOnPath, false}},
    {"ApplicationExeEveryDecoy", bindsThroughTheRuntimesJawt, "", {kApplication, kEveryDecoy, false}},
    {"ApplicationExePreloadedEveryDecoy", bindsThroughTheRuntimesJawt, "",
     {kApplication, kEveryDecoy, true}},
    {"FlatRuntime", bindsThroughTheRuntimesJawt, "",
     {kApplication, kEveryDecoy, false, nullptr, Layout::Flat}},
    // The input system that the Java system property names.
    {"InputSystemDirectInput", bindsThroughTheRuntimesJawt, "", {kRuntime, 0, true, "directinput"}},
    {"InputSystemUnknown", bindsThroughTheRuntimesJawt,
     "Unknown input system \"mice\" in ovenna.tarnix.mouse.input; using directinput\n",
     {kRuntime, 0, true, "mice"}},
    // The windows that AWT makes.
    {"NestedComponent", nestedComponent, "Error when setting cooperative level\n", {}},
    {"AnotherWindowInFront", anotherWindowInFront, "", {}},
    {"OwnedDialogInFront", ownedDialogInFront, "", {}},
    {"OwnedDialogBehindItsOwner", ownedDialogBehindItsOwner, "", {}},
    // The same with Raw Input, where the system mouse takes slot 0 and Wine's mouse slot 1.
    {"RawInputTopLevelComponent", topLevelComponent, "", kRawInput},
    {"RawInputFocusRegainWhileAcquired", focusRegainWhileAcquired,
     "Error when setting cooperative level\nError when setting cooperative level\n", kRawInput},
    {"RawInputUnloadWithoutTerminate", unloadWithoutTerminate, "", kRawInput},
    {"RawInputTerminateBeforeInit", terminateBeforeInit, "", kRawInput},
    {"RawInputExitWithPumpWaiting", exitWithPumpWaiting, "", kRawInput},
    {"RawInputNestedComponent", nestedComponent,
     "Error when setting cooperative level\nError when setting cooperative level\n", kRawInput},
    {"RawInputAnotherWindowInFront", anotherWindowInFront, "", kRawInput},
    {"RawInputOwnedDialogInFront", ownedDialogInFront, "", kRawInput},
    {"RawInputOwnedDialogBehindItsOwner", ownedDialogBehindItsOwner, "", kRawInput},
};
const size_t kScenarioCount = sizeof kScenarios / sizeof kScenarios[0];

}  // namespace harness
