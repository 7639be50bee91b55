#include "scenario.h"

#include <tlhelp32.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <vector>

namespace harness {

namespace {

// As a JVM's launcher does: the runtime's jvm.dll by its full path.
FakeJvm& loadJvm(const Context& context) {
    const HMODULE jvm = LoadLibraryW(context.jvm().c_str());
    const auto entry = jvm == nullptr ? nullptr
                                      : reinterpret_cast<FakeJvmEntry>(reinterpret_cast<void*>(
                                            GetProcAddress(jvm, kFakeJvmExport)));
    if (entry == nullptr) {
        std::fprintf(stderr, "harness: the staged jvm.dll %s does not load (%lu)\n",
                     utf8(context.jvm()).c_str(), GetLastError());
        std::exit(3);
    }
    return *entry();
}

struct LoadedModule {
    HMODULE handle;
    std::wstring path;
};

std::vector<LoadedModule> modulesNamed(const wchar_t* name) {
    std::vector<LoadedModule> found;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, GetCurrentProcessId());
    if (snapshot == INVALID_HANDLE_VALUE) return found;
    MODULEENTRY32W m = {};
    m.dwSize = sizeof m;
    for (BOOL more = Module32FirstW(snapshot, &m); more; more = Module32NextW(snapshot, &m)) {
        if (_wcsicmp(m.szModule, name) == 0) found.push_back({m.hModule, m.szExePath});
    }
    CloseHandle(snapshot);
    return found;
}

bool environmentHas(const wchar_t* name, std::wstring* value = nullptr) {
    wchar_t buffer[1024];
    const DWORD n = GetEnvironmentVariableW(name, buffer, 1024);
    if (n == 0 || n >= 1024) return n != 0;
    if (value != nullptr) *value = buffer;
    return true;
}

DWORD WINAPI runPump(void* context) {
    auto* s = static_cast<Scenario*>(context);
    s->natives.getEvents(s->jni.env(), s->jni.source());
    return 0;
}

DWORD WINAPI runTerminate(void* context) {
    auto* s = static_cast<Scenario*>(context);
    s->natives.terminate(s->jni.env(), s->jni.source());
    return 0;
}

bool threadEnded(HANDLE thread) { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }

}  // namespace

Scenario::Scenario(const Context& context) : jni(loadJvm(context)), context_(context) {}

// The frames are left to the end of the process: without a window manager, Wine waits two
// seconds for each managed window that is destroyed to be withdrawn.
Scenario::~Scenario() {
    if (pump_ != nullptr) CloseHandle(pump_);
}

void Scenario::check(bool ok, const char* format, ...) {
    if (ok) return;
    ++failures_;
    std::fputs("harness: FAILED: ", stderr);
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stderr, format, ap);
    va_end(ap);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

bool Scenario::start() {
    if (!createFrames(frames)) {
        check(false, "the harness's windows cannot be made");
        return false;
    }
    component.hwnd = frames.component;
    // Probed while only the harness's windows exist, before any mouse is acquired.
    confinementWorks();
    putCursorAtRest();
    check(pumpUntil([] { return releasedAtRest(); }), "the cursor cannot be put at rest");
    check(GetModuleHandleA("dinput8.dll") == nullptr, "dinput8.dll is loaded before the library");
    check(modulesNamed(L"jawt.dll").empty(), "a jawt.dll is loaded before the harness's");
    if (context_.host.preloadJawt) {
        const HMODULE jawt = LoadLibraryW(context_.jawt().c_str());
        check(jawt != nullptr, "the stand-in %s does not load", utf8(context_.jawt()).c_str());
        // Under the one name that the JVM's own jawt.dll of this bitness exports.
#ifdef _WIN64
        const char* const exported = "JAWT_GetAWT";
        const char* const other = "_JAWT_GetAWT@8";
#else
        const char* const exported = "_JAWT_GetAWT@8";
        const char* const other = "JAWT_GetAWT";
#endif
        check(jawt != nullptr && GetProcAddress(jawt, exported) != nullptr &&
                  GetProcAddress(jawt, other) == nullptr,
              "the stand-in jawt.dll does not export %s alone", exported);
    }
    if (context_.host.inputProperty != nullptr) {
        jni.setProperty("ovenna.tarnix.mouse.input", context_.host.inputProperty);
    }
    std::string error;
    const bool loaded = loadTarnix(context_.tarnixmouse, module, natives, entry_, error) &&
                        findWindowNatives(module, windowNatives, error);
    check(loaded, "%s", error.c_str());
    if (!loaded) return false;
    callOnLoad();
    // JNI_OnLoad has made the DirectInput interface that init enumerates with.
    check(GetModuleHandleA("dinput8.dll") != nullptr, "dinput8.dll is not loaded with the library");
    const bool hooked = installImportHooks(module);
    check(hooked, "the library's imports cannot be watched");
    checkJawtIsTheRuntimes(context_.host.preloadJawt);
    return hooked;
}

// As a JVM does right after LoadLibrary: JNI_OnLoad with the VM, whose answer must be a JNI
// version the VM knows, else the load fails.
void Scenario::callOnLoad() {
    const jint version = entry_.onLoad(jni.vm(), nullptr);
    check(version == JNI_VERSION_1_2 || version == JNI_VERSION_1_4 ||
              version == JNI_VERSION_1_6 || version == JNI_VERSION_1_8,
          "JNI_OnLoad answered 0x%lx, no JNI version", static_cast<unsigned long>(version));
    const std::vector<std::string> read = jni.propertiesRead();
    check(read.size() == 1 && read[0] == "ovenna.tarnix.mouse.input",
          "JNI_OnLoad read %u system properties, not ovenna.tarnix.mouse.input once",
          static_cast<unsigned>(read.size()));
    check(jni.liveLocalRefs() == 0, "JNI_OnLoad left %d local references", jni.liveLocalRefs());
    check(jni.liveUtfChars() == 0, "JNI_OnLoad left %d strings of GetStringUTFChars unreleased",
          jni.liveUtfChars());
}

void Scenario::checkJawtIsTheRuntimes(bool loaded) {
    const std::vector<LoadedModule> jawts = modulesNamed(L"jawt.dll");
    const HMODULE runtimes = GetModuleHandleW(context_.jawt().c_str());
    if (loaded) {
        check(jawts.size() == 1 && runtimes != nullptr && jawts[0].handle == runtimes,
              "%u jawt.dll loaded, not the runtime's alone", static_cast<unsigned>(jawts.size()));
    } else {
        check(jawts.empty(), "%u jawt.dll loaded before init", static_cast<unsigned>(jawts.size()));
    }
    for (const LoadedModule& m : jawts) {
        check(m.handle == runtimes, "a jawt.dll other than the runtime's is loaded: %s",
              utf8(m.path).c_str());
    }
    for (const std::wstring& decoy : context_.stage.decoys()) {
        check(GetModuleHandleW(decoy.c_str()) == nullptr, "the decoy %s is loaded",
              utf8(decoy).c_str());
    }
    std::wstring decoy;
    const bool decoyLoaded = environmentHas(kDecoyLoaded, &decoy);
    check(!decoyLoaded, "the decoy %s was loaded", utf8(decoy).c_str());
    check(!environmentHas(kDecoyCalled), "a decoy's JAWT_GetAWT was called");
}

jint Scenario::javaMice() const {
    const char* input = context_.host.inputProperty;
    return input != nullptr && std::string(input) == "rawinput" ? 1 : 0;
}

bool Scenario::init(HWND componentWindow, HWND bound, jint expectedMice, bool acquiredNow) {
    component.hwnd = componentWindow;
    jni.addComponent(reinterpret_cast<jobject>(&component));
    const jint mice = natives.init(jni.env(), jni.source(), reinterpret_cast<jobject>(&component));
    check(mice == expectedMice, "init returned %ld, not %ld", static_cast<long>(mice),
          static_cast<long>(expectedMice));
    check(std::string(component.calls) == "ASLIiUF",
          "the AWT native interface was used as \"%s\", not as \"ASLIiUF\"", component.calls);
    check(component.requestedVersion == JAWT_VERSION_1_3, "JAWT version 0x%x asked for",
          static_cast<unsigned>(component.requestedVersion));
    checkJawtIsTheRuntimes(true);

    check(jni.liveLocalRefs() == 0, "init left %d local references", jni.liveLocalRefs());
    const Observed o = observed();
    const HWND parent = bound == componentWindow ? nullptr : bound;
    check(o.parents.size() == 1 && o.parents[0].window == componentWindow &&
              o.parents[0].parent == parent,
          "GetParent was not asked once, for the component's window, naming the window to bind");
    return checkBound(bound, mice, expectedMice, acquiredNow);
}

bool Scenario::bindNative(HWND handle, HWND bound, jint expectedMice, bool acquiredNow) {
    const jint mice = windowNatives.bindWindow(jni.env(), nullptr,
                                               static_cast<jlong>(reinterpret_cast<intptr_t>(handle)));
    check(mice == expectedMice, "bindWindow returned %ld, not %ld", static_cast<long>(mice),
          static_cast<long>(expectedMice));
    check(jni.liveLocalRefs() == 0, "bindWindow left %d local references", jni.liveLocalRefs());
    check(observed().parents.empty(), "bindWindow asked GetParent for a window");
    return checkBound(bound, mice, expectedMice, acquiredNow);
}

bool Scenario::checkBound(HWND bound, jint mice, jint expectedMice, bool acquiredNow) {
    const Observed o = observed();
    if (expectedMice < 0 || !acquiredNow) {
        // Nothing acquired, or shared: nothing confines the cursor. Its position proves nothing
        // here: Wine moves it to where the display's pointer is when windows come and go.
        pumpFor(300);
        const RECT c = clipRect();
        check(sameRect(c, screenRect()), "the cursor is confined to (%ld,%ld)-(%ld,%ld), though no "
              "mouse may hold it", c.left, c.top, c.right, c.bottom);
        if (expectedMice >= 0) slots_ = expectedMice + 1;
        return mice == expectedMice;
    }
    // One notification event per slot.
    slots_ = expectedMice + 1;
    check(o.autoResetEventsCreated.size() == static_cast<size_t>(slots_),
          "%u auto-reset events made for %d slots",
          static_cast<unsigned>(o.autoResetEventsCreated.size()), slots_);
    const bool acquired = pumpUntil([bound] { return acquiredFor(bound); });
    POINT p = {};
    GetCursorPos(&p);
    const RECT c = clipRect();
    check(acquired, "the mouse is not acquired for the bound window: cursor at (%ld,%ld), "
          "confined to (%ld,%ld)-(%ld,%ld)", p.x, p.y, c.left, c.top, c.right, c.bottom);
    return mice == expectedMice;
}

size_t Scenario::pumpWaitsBegun() const {
    size_t n = 0;
    for (const WaitCall& w : observed().waits) n += w.thread == pumpThread_;
    return n;
}

bool Scenario::pumpBlocked() const {
    const Observed o = observed();
    for (auto w = o.waits.rbegin(); w != o.waits.rend(); ++w) {
        if (w->thread == pumpThread_) return !w->returned;
    }
    return false;
}

bool Scenario::startPump() {
    pump_ = CreateThread(nullptr, 0, runPump, this, 0, &pumpThread_);
    check(pump_ != nullptr, "the pump thread cannot be made");
    if (pump_ == nullptr) return false;
    const bool waiting = pumpUntil([this] { return pumpBlocked() || threadEnded(pump_); });
    check(waiting && !threadEnded(pump_), "getEvents does not wait");
    if (!waiting || threadEnded(pump_)) return false;

    const Observed o = observed();
    const WaitCall* first = nullptr;
    for (const WaitCall& w : o.waits) {
        if (w.thread == pumpThread_) {
            first = &w;
            break;
        }
    }
    const size_t handles = static_cast<size_t>(slots_) + 1;
    check(first->handles.size() == handles,
          "the pump waits on %u handles, not on those of %d slots and its own",
          static_cast<unsigned>(first->handles.size()), slots_);
    check(first->wakeMask == 0xFF, "the pump's wake mask is 0x%lx", first->wakeMask);
    if (first->handles.size() != handles) return false;
    slot0Event = first->handles[0];
    wakeEvent = first->handles[handles - 1];
    check(std::vector<HANDLE>(first->handles.begin(), first->handles.end() - 1) ==
              o.autoResetEventsCreated,
          "the pump does not wait on the events that init made for the slots, in their order");

    std::vector<MethodLookup> lookups;
    for (const MethodLookup& l : jni.lookups()) {
        if (l.cls == "TarnixMultiMouseEventSource") lookups.push_back(l);
    }
    // The contract's three, then the library's own optional ones, which a host class written to
    // the contract does not declare: the detailed event of our Java API, its batched form (asked
    // for only of a host with the detailed one; no host here declares it), and the change of mice.
    struct Expected {
        const char* name;
        const char* signature;
        bool found;
    };
    std::vector<Expected> expected = {{"generateMouseEvent", "(IIIIIII)V", true},
                                      {"addDevice", "()V", true},
                                      {"removeDevice", "()V", true},
                                      {"generateMouseEventDetail", "(IIIIIIIIIIIIJ)V", detailHost}};
    if (detailHost) expected.push_back({"generateMouseEventBatch", "([II)V", false});
    expected.push_back({"mouseDevicesChanged", "()V", false});
    const size_t kLookups = expected.size();
    check(lookups.size() == kLookups, "%u callbacks looked up, not %u",
          static_cast<unsigned>(lookups.size()), static_cast<unsigned>(kLookups));
    for (size_t i = 0; i < lookups.size() && i < kLookups; ++i) {
        check(lookups[i].name == expected[i].name && lookups[i].signature == expected[i].signature,
              "callback %u looked up as %s%s", static_cast<unsigned>(i), lookups[i].name.c_str(),
              lookups[i].signature.c_str());
        check(lookups[i].found == expected[i].found, "callback %u %s",
              static_cast<unsigned>(i), lookups[i].found ? "found" : "not found");
    }
    check(jni.liveLocalRefs() == 0, "%d local references not deleted", jni.liveLocalRefs());
    return true;
}

bool Scenario::pumpQuiet() {
    constexpr DWORD kQuietMs = 300;
    size_t begun = pumpWaitsBegun();
    ULONGLONG since = GetTickCount64();
    const bool quiet = pumpUntil([&] {
        const size_t now = pumpWaitsBegun();
        if (now != begun || !pumpBlocked()) {
            begun = now;
            since = GetTickCount64();
        }
        return GetTickCount64() - since >= kQuietMs;
    });
    check(quiet, "the pump does not settle in its wait");
    return quiet;
}

bool Scenario::wakePumpWithPointerMotion() {
    if (!pumpQuiet()) return false;
    const size_t before = observed().waits.size();
    const auto wokeOnSlot0 = [&] {
        const Observed o = observed();
        for (size_t i = before; i < o.waits.size(); ++i) {
            const WaitCall& w = o.waits[i];
            if (w.thread == pumpThread_ && w.returned && w.result == WAIT_OBJECT_0) return true;
        }
        return false;
    };
    const bool woke = pumpUntil([&] {
        movePointer(3, 2);
        return wokeOnSlot0();
    });
    check(woke, "pointer motion does not wake the pump through slot 0's event");
    // Slot 0 is never read: the pump goes back to its wait and calls nothing.
    check(pumpUntil([this] { return pumpBlocked(); }), "the pump does not wait again");
    check(jni.calls().empty(), "%u callbacks for motion of the mouse in slot 0",
          static_cast<unsigned>(jni.calls().size()));
    return woke;
}

void Scenario::checkReleasedOnce(const Observed& before, const char* by) {
    // Waking the pump, or the pump that would be there: the one event of the library's own that
    // is set is the wake event. A mouse's own event may still be set meanwhile by input that
    // comes in before its device is released, as DirectInput's would be.
    const Observed o = observed();
    std::vector<HANDLE> own;
    for (size_t i = before.eventsSet.size(); i < o.eventsSet.size(); ++i) {
        const HANDLE h = o.eventsSet[i];
        const auto& mice = o.autoResetEventsCreated;
        if (std::find(mice.begin(), mice.end(), h) == mice.end()) own.push_back(h);
    }
    const size_t sets = own.size();
    check(sets == 1, "%s set %u events, not the wake event once", by, static_cast<unsigned>(sets));
    if (sets >= 1) {
        const HANDLE woken = own.front();
        check(wakeEvent == nullptr || woken == wakeEvent,
              "%s set an event other than the one the pump waits on besides slot 0's", by);
        wakeEvent = woken;
    }
    if (wakeEvent != nullptr) {
        check(o.timesClosed(wakeEvent) == 1,
              "after %s the wake event was closed %d times, not once", by,
              o.timesClosed(wakeEvent));
    }
    for (HANDLE notification : o.autoResetEventsCreated) {
        check(o.timesClosed(notification) == 1,
              "after %s a mouse's event was closed %d times, not once", by,
              o.timesClosed(notification));
    }
    const bool released = pumpUntil([] { return releasedAtRest(); });
    POINT p = {};
    GetCursorPos(&p);
    const POINT rest = restingPlace();
    const RECT c = clipRect();
    check(released, "%s did not unacquire the mouse: cursor at (%ld,%ld), not at rest (%ld,%ld), "
          "confined to (%ld,%ld)-(%ld,%ld)", by, p.x, p.y, rest.x, rest.y, c.left, c.top, c.right,
          c.bottom);
}

bool Scenario::terminateFromAnotherThread(const std::function<void()>& whileReturning) {
    const Observed before = observed();
    const size_t callsBefore = jni.calls().size();
    HANDLE t = CreateThread(nullptr, 0, runTerminate, this, 0, nullptr);
    check(t != nullptr, "the terminating thread cannot be made");
    if (t == nullptr) {
        if (whileReturning) whileReturning();
        return false;
    }
    check(pumpUntil([t] { return threadEnded(t); }), "terminate does not return");
    CloseHandle(t);
    if (whileReturning) whileReturning();
    if (pump_ != nullptr) {
        check(pumpUntil([this] { return threadEnded(pump_); }), "getEvents does not return");
    }
    terminated_ = true;
    checkReleasedOnce(before, "terminate");

    // A second terminate finds everything released and does nothing.
    const Observed first = observed();
    natives.terminate(jni.env(), jni.source());
    const Observed second = observed();
    check(second.eventsSet.size() == first.eventsSet.size() &&
              second.handlesClosed.size() == first.handlesClosed.size(),
          "a second terminate set or closed handles");
    check(jni.calls().size() == callsBefore, "callbacks during terminate");
    return true;
}

bool Scenario::renew() {
#ifdef _WIN64
    const char* const symbol = "Java_ovenna_tarnix_mouse_LibraryLifetime_renewLibrary";
#else
    const char* const symbol = "_Java_ovenna_tarnix_mouse_LibraryLifetime_renewLibrary@8";
#endif
    using Renew = jint(JNICALL*)(JNIEnv*, jclass);
    const auto renewNative =
        reinterpret_cast<Renew>(reinterpret_cast<void*>(GetProcAddress(module, symbol)));
    check(renewNative != nullptr, "no export %s", symbol);
    if (renewNative == nullptr) return false;
    check(terminated_, "renew before terminate");
    if (pump_ != nullptr) {
        CloseHandle(pump_);
        pump_ = nullptr;
    }
    pumpThread_ = 0;
    const jint renewed = renewNative(jni.env(), nullptr);
    check(renewed == 0, "the renewal answered %ld, not 0", static_cast<long>(renewed));
    // The renewal made the new lifetime's wake event, which the pump names in its first wait.
    forgetObserved();
    jni.forgetCalls();
    component = StandinComponent{};
    slot0Event = nullptr;
    wakeEvent = nullptr;
    terminated_ = false;
    return renewed == 0;
}

// A JVM unloads a library only through JNI_OnUnload, then FreeLibrary.
bool Scenario::unload() {
    const Observed before = observed();
    entry_.onUnload(jni.vm(), nullptr);
    const bool freed = FreeLibrary(module) != 0;
    check(freed, "FreeLibrary failed");
    module = nullptr;
    check(GetModuleHandleA("tarnixmouse.dll") == nullptr, "tarnixmouse.dll is still loaded");
    if (!terminated_) {
        checkReleasedOnce(before, "the unload");
        return freed;
    }
    // Released once already: the unload neither wakes nor closes anything of the library's.
    const Observed after = observed();
    check(after.eventsSet.size() == before.eventsSet.size(),
          "the unload after terminate set an event");
    std::vector<HANDLE> released = after.autoResetEventsCreated;
    if (wakeEvent != nullptr) released.push_back(wakeEvent);
    for (HANDLE h : released) {
        check(after.timesClosed(h) == before.timesClosed(h),
              "the unload after terminate closed an event again");
    }
    return freed;
}

}  // namespace harness
