// One run of the library in a process of its own, as a JVM would drive it: the frames, the JNI
// environment, the loaded library, and the checks made along the way.
#pragma once

#include <windows.h>

#include <functional>
#include <ostream>
#include <string>

#include "fake_jni.h"
#include "host_windows.h"
#include "import_hooks.h"
#include "stage.h"
#include "standin_component.h"
#include "tarnix_library.h"

#include <jawt.h>

namespace harness {

// The process a scenario runs in, as a JVM's host would make it.
struct Host {
    Executable executable = Executable::Runtime;
    unsigned decoys = 0;  // Decoy bits
    // Whether the host loads the runtime's jawt.dll before the library, as System.loadLibrary
    // would: by its full path.
    bool preloadJawt = true;
    // The Java system property ovenna.tarnix.mouse.input; unset when null.
    const char* inputProperty = nullptr;
    Layout layout = Layout::Jdk;
};

struct Context {
    std::wstring tarnixmouse;
    Stage stage;
    Host host;

    std::wstring jvm() const { return stage.jvm(host.layout); }
    std::wstring jawt() const { return stage.jawt(host.layout); }
};

class Scenario {
public:
    explicit Scenario(const Context& context);
    ~Scenario();

    // Each step checks what it must and reports on stderr; false when later steps cannot run.
    bool start();
    // init with a component whose window is component; the library must bind bound, and init
    // answer mice: -1 when no mouse is set up; else 0 when Wine's one mouse takes slot 0, as
    // with DirectInput, or 1 with Raw Input, where the system mouse takes slot 0 and Wine's mouse
    // is Java mouse 0.
    // acquired: whether the mice can be had now, as they cannot while another window is in front.
    bool init(HWND component, HWND bound, jint mice, bool acquired = true);
    // The same through the Java API's own native for a window given by its native handle: no
    // AWT native interface and no GetParent; the library binds the handle's top-level window.
    bool bindNative(HWND handle, HWND bound, jint mice, bool acquired = true);
    // Wine's one mouse set up in the input system chosen.
    bool init(HWND component, HWND bound) { return init(component, bound, javaMice()); }
    // How many mice Java sees of Wine's one mouse with the input system chosen.
    jint javaMice() const;
    bool startPump();
    // Until the pump has been blocked in one wait, with nothing waking it, for a while.
    bool pumpQuiet();
    bool wakePumpWithPointerMotion();
    // terminate on a thread of its own; the pump must return and everything be released once.
    // Once terminate has returned, whileReturning runs before the pump is waited for: a pump
    // held in a callback is let go there.
    bool terminateFromAnotherThread(const std::function<void()>& whileReturning = nullptr);
    // FreeLibrary: releases what terminate has not, and nothing twice.
    bool unload();
    // After terminate: a new lifetime through the Java API's own native, watched afresh from
    // here on as the first was from the load.
    bool renew();

    DWORD pumpThread() const { return pumpThread_; }

    void check(bool ok, const char* format, ...) __attribute__((format(printf, 3, 4)));
    int exitCode() const { return failures_ == 0 ? 0 : 1; }

    Frames frames;
    FakeJvm& jni;
    // The host class declares the detailed callback too (FakeJvm::declareDetailCallback).
    bool detailHost = false;
    TarnixNatives natives{};
    WindowNatives windowNatives{};
    HMODULE module = nullptr;
    StandinComponent component{};

    // The events of the pump's first wait: slot 0's notification event, the other slots' (with
    // Raw Input), and the wake event.
    HANDLE slot0Event = nullptr;
    HANDLE wakeEvent = nullptr;

private:
    // What init and bindNative check once the window is bound.
    bool checkBound(HWND bound, jint mice, jint expectedMice, bool acquiredNow);
    size_t pumpWaitsBegun() const;
    bool pumpBlocked() const;

    // What the release must give back: the wake event and every mouse's event.
    void checkReleasedOnce(const Observed& before, const char* by);
    // The one jawt.dll of the process is the runtime's, and no decoy was ever loaded.
    void checkJawtIsTheRuntimes(bool loaded);
    void callOnLoad();

    Context context_;
    LibraryEntry entry_{};
    int slots_ = 1;  // what init set up
    bool terminated_ = false;
    HANDLE pump_ = nullptr;
    DWORD pumpThread_ = 0;
    int failures_ = 0;
};

// The scenarios, each run in a child process whose standard output the parent compares.
struct ScenarioCase {
    const char* name;
    int (*run)(const Context&);
    const char* expectedOutput;  // what the library prints on standard output
    Host host;
};

// A failing row is named by its scenario.
inline void PrintTo(const ScenarioCase& c, std::ostream* os) { *os << c.name; }

extern const ScenarioCase kScenarios[];
extern const size_t kScenarioCount;
// What only Raw Input does: Wine's mouse read on its own, from SendInput to generateMouseEvent.
extern const ScenarioCase kRawInputScenarios[];
extern const size_t kRawInputScenarioCount;
// Mice shared in the background: the bound window behind a window of another process.
extern const ScenarioCase kBackgroundScenarios[];
extern const size_t kBackgroundScenarioCount;

}  // namespace harness
