// What a JVM does with the library, one scenario per process.
#include <climits>
#include <cstdint>

#include "scenario.h"

namespace harness {

namespace {

// Wine binds the component's frame: DirectInput refuses the child window itself.
int pumpWakesAndTerminates(const Paths& paths) {
    Scenario s(paths);
    if (s.start() && s.init(s.frames.component, s.frames.frame) && s.startPump()) {
        s.wakePumpWithPointerMotion();
        s.terminateFromAnotherThread();
    }
    if (s.module != nullptr) s.unload();
    return s.exitCode();
}

// A component window with neither parent nor owner is bound itself.
int topLevelComponent(const Paths& paths) {
    Scenario s(paths);
    if (s.start() && s.init(s.frames.frame, s.frames.frame)) s.terminateFromAnotherThread();
    if (s.module != nullptr) s.unload();
    return s.exitCode();
}

// Losing the focus unacquires the mouse; when the window has it back, gainedFocus binds and
// acquires again.
int focusRegain(const Paths& paths) {
    Scenario s(paths);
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
int focusRegainWhileAcquired(const Paths& paths) {
    Scenario s(paths);
    if (s.start() && s.init(s.frames.component, s.frames.frame)) {
        s.natives.gainedFocus(s.jni.env(), s.jni.source());
        s.check(acquiredFor(s.frames.frame), "the mouse is no longer acquired");
        s.terminateFromAnotherThread();
    }
    if (s.module != nullptr) s.unload();
    return s.exitCode();
}

int settings(const Paths& paths) {
    Scenario s(paths);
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

// A JVM whose jawt.dll is not yet loaded: the library loads it by name, from the directory of the
// program as Windows searches, where the harness's stand-in lies.
int jawtLoadedOnDemand(const Paths& paths) {
    Scenario s(paths);
    if (s.start(false) && s.init(s.frames.component, s.frames.frame)) {
        s.check(GetModuleHandleA("jawt.dll") != nullptr, "init did not load jawt.dll");
        s.terminateFromAnotherThread();
    }
    if (s.module != nullptr) s.unload();
    return s.exitCode();
}

// A JVM that unloads the library without terminate: the unload releases everything, once.
int unloadWithoutTerminate(const Paths& paths) {
    Scenario s(paths);
    if (s.start()) s.init(s.frames.component, s.frames.frame);
    if (s.module != nullptr) s.unload();
    return s.exitCode();
}

// Nothing was set up: terminate releases the DirectInput interface and the wake event only.
int terminateBeforeInit(const Paths& paths) {
    Scenario s(paths);
    if (s.start()) {
        s.terminateFromAnotherThread();
        s.check(observed().autoResetEventsCreated.empty(), "terminate made an event");
    }
    if (s.module != nullptr) s.unload();
    return s.exitCode();
}

// A JVM that exits with its pump thread still waiting and without terminate: the process ends
// while the library is loaded, and the library's detach must not call into DLLs being torn down.
int exitWithPumpWaiting(const Paths& paths) {
    Scenario s(paths);
    if (s.start() && s.init(s.frames.component, s.frames.frame) && s.startPump()) s.pumpQuiet();
    return s.exitCode();
}

}  // namespace

const ScenarioCase kScenarios[] = {
    {"PumpWakesAndTerminates", pumpWakesAndTerminates, ""},
    {"TopLevelComponent", topLevelComponent, ""},
    {"FocusRegain", focusRegain, ""},
    {"FocusRegainWhileAcquired", focusRegainWhileAcquired,
     "Error when setting cooperative level\n"},
    {"Settings", settings, ""},
    {"JawtLoadedOnDemand", jawtLoadedOnDemand, ""},
    {"UnloadWithoutTerminate", unloadWithoutTerminate, ""},
    {"TerminateBeforeInit", terminateBeforeInit, ""},
    {"ExitWithPumpWaiting", exitWithPumpWaiting, ""},
};
const size_t kScenarioCount = sizeof kScenarios / sizeof kScenarios[0];

}  // namespace harness
