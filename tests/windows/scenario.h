// One run of the library in a process of its own, as a JVM would drive it: the frames, the JNI
// environment, the loaded library, and the checks made along the way.
#pragma once

#include <windows.h>

#include <string>

#include "fake_jni.h"
#include "host_windows.h"
#include "import_hooks.h"
#include "standin_component.h"
#include "tarnix_library.h"

#include <jawt.h>

namespace harness {

struct Paths {
    std::string tarnixmouse;
    std::string jawt;
};

class Scenario {
public:
    explicit Scenario(const Paths& paths) : paths_(paths) {}
    ~Scenario();

    // Each step checks what it must and reports on stderr; false when later steps cannot run.
    bool start(bool preloadJawt = true);
    // init with a component whose window is component; the library must bind bound.
    bool init(HWND component, HWND bound);
    bool startPump();
    // Until the pump has been blocked in one wait, with nothing waking it, for a while.
    bool pumpQuiet();
    bool wakePumpWithPointerMotion();
    // terminate on a thread of its own; the pump must return and everything be released once.
    bool terminateFromAnotherThread();
    // FreeLibrary: releases what terminate has not, and nothing twice.
    bool unload();

    void check(bool ok, const char* format, ...) __attribute__((format(printf, 3, 4)));
    int exitCode() const { return failures_ == 0 ? 0 : 1; }

    Frames frames;
    FakeJni jni;
    TarnixNatives natives{};
    HMODULE module = nullptr;
    StandinComponent component{};

    // The events of the pump's first wait: slot 0's notification event and the wake event.
    HANDLE slot0Event = nullptr;
    HANDLE wakeEvent = nullptr;

private:
    size_t pumpWaitsBegun() const;
    bool pumpBlocked() const;

    // What the release must give back: the wake event and every mouse's event.
    void checkReleasedOnce(const Observed& before, const char* by);

    Paths paths_;
    bool terminated_ = false;
    HANDLE pump_ = nullptr;
    DWORD pumpThread_ = 0;
    int failures_ = 0;
};

// The scenarios, each run in a child process whose standard output the parent compares.
struct ScenarioCase {
    const char* name;
    int (*run)(const Paths&);
    const char* expectedOutput;  // what the library prints on standard output
};

extern const ScenarioCase kScenarios[];
extern const size_t kScenarioCount;

}  // namespace harness
