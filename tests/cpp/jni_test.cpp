// The native methods over a JNIEnv and an AWT native interface of the test's own, so that what a
// real JVM cannot be made to do is tried too: a drawing surface that cannot be had at each step,
// a callback method that is missing, a callback that throws every time. One library state per
// process: the cases run in this file's order and build on each other.
#include <gtest/gtest.h>

#include <jawt.h>
#include <jni.h>

#include <cstdarg>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "input/diagnostics.h"
#include "jni/java_sink.h"
#include "jni/input_choice.h"
#include "jni/library_entry.h"
#include "jni/window_platform.h"
#include "sim.h"

extern "C" {
jint JNICALL Java_ovenna_tarnix_mouse_TarnixMultiMouseEventSource_init(JNIEnv*, jobject, jobject);
void JNICALL Java_ovenna_tarnix_mouse_TarnixMultiMouseEventSource_getEvents(JNIEnv*, jobject);
void JNICALL Java_ovenna_tarnix_mouse_TarnixMultiMouseEventSource_terminate(JNIEnv*, jobject);
jint JNICALL Java_ovenna_tarnix_mouse_LibraryLifetime_renewLibrary(JNIEnv*, jclass);
jboolean JNICALL Java_ovenna_tarnix_mouse_LibraryDiagnostics_hook(JNIEnv*, jclass);
}

namespace tarnix {

const Platform* chooseInputSystem(const LoadProperties&) { return &sim::platform(); }

namespace {

// --- The AWT native interface -------------------------------------------------------------------

enum class Refuse { Nothing, Awt, Surface, Lock, Info };

struct FakeAwt {
    Refuse refuse = Refuse::Nothing;
    std::vector<std::string> calls;
    JAWT_DrawingSurface surface{};
    JAWT_DrawingSurfaceInfo info{};
    WindowHandle window = 0x1234;
} awt;

jint JNICALL lockSurface(JAWT_DrawingSurface*) {
    awt.calls.push_back("Lock");
    return awt.refuse == Refuse::Lock ? JAWT_LOCK_ERROR : 0;
}
JAWT_DrawingSurfaceInfo* JNICALL getInfo(JAWT_DrawingSurface*) {
    awt.calls.push_back("GetDrawingSurfaceInfo");
    if (awt.refuse == Refuse::Info) return nullptr;
    awt.info.platformInfo = &awt.window;
    return &awt.info;
}
void JNICALL freeInfo(JAWT_DrawingSurfaceInfo*) { awt.calls.push_back("FreeDrawingSurfaceInfo"); }
void JNICALL unlockSurface(JAWT_DrawingSurface*) { awt.calls.push_back("Unlock"); }
JAWT_DrawingSurface* JNICALL getSurface(JNIEnv*, jobject) {
    awt.calls.push_back("GetDrawingSurface");
    if (awt.refuse == Refuse::Surface) return nullptr;
    awt.surface.Lock = lockSurface;
    awt.surface.GetDrawingSurfaceInfo = getInfo;
    awt.surface.FreeDrawingSurfaceInfo = freeInfo;
    awt.surface.Unlock = unlockSurface;
    return &awt.surface;
}
void JNICALL freeSurface(JAWT_DrawingSurface*) { awt.calls.push_back("FreeDrawingSurface"); }
jboolean JNICALL getAwt(JNIEnv*, JAWT* out) {
    awt.calls.push_back("JAWT_GetAWT " + std::to_string(out->version));
    if (awt.refuse == Refuse::Awt) return JNI_FALSE;
    out->GetDrawingSurface = getSurface;
    out->FreeDrawingSurface = freeSurface;
    return JNI_TRUE;
}

}  // namespace

JawtGetAwtFunction findJawtGetAwt(JNIEnv*) { return getAwt; }

WindowHandle windowToBind(const void* platformInfo) {
    awt.calls.push_back("windowToBind");
    return *static_cast<const WindowHandle*>(platformInfo);
}

namespace {

// --- The Java environment -----------------------------------------------------------------------

struct FakeJava {
    bool lightweight = false;
    bool missingGenerateMouseEvent = false;
    // The host class is the contract's: it declares no callback beyond it.
    const char* undeclared = "generateMouseEventDetail";
    jmethodID generateMouseEventId = nullptr;
    int otherCalls = 0;  // callbacks on any method but generateMouseEvent
    bool throwing = false;
    bool pending = false;
    int describes = 0;
    int events = 0;
    int callsWhilePending = 0;
    std::vector<std::string> lookups;
    int liveLocalRefs = 0;
    // While set, a callback waits inside until it is cleared.
    std::mutex holdLock;
    std::condition_variable holdChanged;
    bool holdCallbacks = false;
    bool heldInside = false;
    // LibraryDiagnostics.diagnostic(kind, message): what it got, and whether it throws.
    std::vector<std::string> logged;
    bool loggerThrows = false;
    int weakRefs = 0;
    int liveStrings = 0;
    // The detailed events as the host had them, each in the batch layout with its time left out,
    // and the calls that brought them.
    jmethodID detailId = nullptr;
    jmethodID batchId = nullptr;
    std::vector<std::vector<jint>> detailed;
    int detailCalls = 0;
    int batchCalls = 0;
    std::vector<jint> array;  // the one int[] the library may make
    int arrays = 0;
    int globalRefs = 0;
} java;

JNINativeInterface_ functions;
JNIEnv_ envObject;
JNIEnv* env = &envObject;
int objectToken;
int stringToken;
int classToken;
int arrayToken;
int globalToken;
jobject const object = reinterpret_cast<jobject>(&objectToken);
jclass const cls = reinterpret_cast<jclass>(&classToken);

[[noreturn]] void unexpectedJniCall() {
    std::fprintf(stderr, "a JNI function the library does not use was called\n");
    std::abort();
}

void noteCall() {
    if (java.pending) ++java.callsWhilePending;
}

jclass JNICALL getObjectClass(JNIEnv*, jobject) {
    noteCall();
    ++java.liveLocalRefs;
    return cls;
}
jmethodID JNICALL getMethodId(JNIEnv*, jclass, const char* name, const char* sig) {
    noteCall();
    java.lookups.push_back(std::string(name) + sig);
    if ((java.missingGenerateMouseEvent && std::strcmp(name, "generateMouseEvent") == 0) ||
        std::strcmp(name, java.undeclared) == 0) {
        java.pending = true;  // NoSuchMethodError
        return nullptr;
    }
    // A host class written to the contract has none of the library's own callbacks.
    if (std::strcmp(name, "mouseDevicesChanged") == 0) {
        java.pending = true;
        return nullptr;
    }
    const auto id = reinterpret_cast<jmethodID>(java.lookups.size());
    if (std::strcmp(name, "generateMouseEvent") == 0) java.generateMouseEventId = id;
    if (std::strcmp(name, kDetailCallback) == 0) java.detailId = id;
    if (std::strcmp(name, kBatchCallback) == 0) java.batchId = id;
    return id;
}
jintArray JNICALL newIntArray(JNIEnv*, jsize length) {
    noteCall();
    ++java.arrays;
    ++java.liveLocalRefs;
    java.array.assign(static_cast<size_t>(length), 0);
    return reinterpret_cast<jintArray>(&arrayToken);
}
jobject JNICALL newGlobalRef(JNIEnv*, jobject ref) {
    noteCall();
    if (ref != reinterpret_cast<jobject>(&arrayToken)) unexpectedJniCall();
    ++java.globalRefs;
    return reinterpret_cast<jobject>(&globalToken);
}
void JNICALL deleteGlobalRef(JNIEnv*, jobject ref) {
    noteCall();
    if (ref != reinterpret_cast<jobject>(&globalToken)) unexpectedJniCall();
    --java.globalRefs;
}
void JNICALL setIntArrayRegion(JNIEnv*, jintArray array, jsize start, jsize length, const jint* values) {
    noteCall();
    if (array != reinterpret_cast<jintArray>(&globalToken) || start < 0 ||
        static_cast<size_t>(start + length) > java.array.size()) {
        unexpectedJniCall();
    }
    std::memcpy(java.array.data() + start, values, sizeof(jint) * static_cast<size_t>(length));
}
// A detailed event without its time: the same input gives the same values, not the same time.
void recordDetailed(const jint* values) {
    java.detailed.emplace_back(values, values + kBatchInts - 2);
}
void JNICALL callVoidMethodA(JNIEnv*, jobject, jmethodID id, const jvalue* args) {
    noteCall();
    if (id == nullptr) unexpectedJniCall();
    if (id == java.detailId) {
        ++java.detailCalls;
        jint values[kBatchInts] = {};
        for (int i = 0; i < kBatchInts - 2; ++i) values[i] = args[i].i;
        recordDetailed(values);
    } else if (id == java.batchId) {
        ++java.batchCalls;
        if (args[0].l != reinterpret_cast<jobject>(&globalToken) || args[1].i < 1 || args[1].i > kBatchEvents) {
            unexpectedJniCall();
        }
        for (int i = 0; i < args[1].i; ++i) recordDetailed(java.array.data() + i * kBatchInts);
    }
    ++java.events;
    if (id != java.generateMouseEventId) ++java.otherCalls;
    if (java.throwing) java.pending = true;
    std::unique_lock<std::mutex> lock(java.holdLock);
    if (java.holdCallbacks) {
        java.heldInside = true;
        java.holdChanged.notify_all();
        java.holdChanged.wait(lock, [] { return !java.holdCallbacks; });
    }
}
// The C++ JNIEnv members with variable arguments forward to these.
jboolean JNICALL callBooleanMethodV(JNIEnv*, jobject, jmethodID id, va_list) {
    noteCall();
    if (id == nullptr) unexpectedJniCall();
    return java.lightweight ? JNI_TRUE : JNI_FALSE;
}
void JNICALL callVoidMethodV(JNIEnv*, jobject, jmethodID id, va_list) {
    noteCall();
    if (id == nullptr) unexpectedJniCall();
}
jboolean JNICALL exceptionCheck(JNIEnv*) { return java.pending ? JNI_TRUE : JNI_FALSE; }
void JNICALL exceptionClear(JNIEnv*) { java.pending = false; }
void JNICALL exceptionDescribe(JNIEnv*) {
    ++java.describes;
    java.pending = false;
}
void JNICALL deleteLocalRef(JNIEnv*, jobject ref) {
    noteCall();
    if (ref == cls) --java.liveLocalRefs;
    if (ref == reinterpret_cast<jobject>(&stringToken)) --java.liveStrings;
    if (ref == reinterpret_cast<jobject>(&arrayToken)) --java.liveLocalRefs;
}

JNIInvokeInterface_ vmFunctions;
JavaVM_ vmObject;
int weakToken;
jweak const weak = reinterpret_cast<jweak>(&weakToken);

jint JNICALL getJavaVm(JNIEnv*, JavaVM** vm) {
    *vm = &vmObject;
    return JNI_OK;
}
jint JNICALL vmGetEnv(JavaVM*, void** out, jint) {
    *out = env;
    return JNI_OK;
}
jmethodID JNICALL getStaticMethodId(JNIEnv*, jclass, const char* name, const char* sig) {
    noteCall();
    java.lookups.push_back(std::string("static ") + name + sig);
    return reinterpret_cast<jmethodID>(&stringToken);
}
jweak JNICALL newWeakGlobalRef(JNIEnv*, jobject) {
    noteCall();
    ++java.weakRefs;
    return weak;
}
void JNICALL deleteWeakGlobalRef(JNIEnv*, jweak ref) {
    if (ref == weak) --java.weakRefs;
}
jobject JNICALL newLocalRef(JNIEnv*, jobject ref) {
    noteCall();
    if (ref != weak) unexpectedJniCall();
    ++java.liveLocalRefs;
    return cls;
}
jstring JNICALL newStringUtf(JNIEnv*, const char* chars) {
    noteCall();
    ++java.liveStrings;
    java.logged.push_back(chars);
    return reinterpret_cast<jstring>(&stringToken);
}
void JNICALL callStaticVoidMethodV(JNIEnv*, jclass c, jmethodID, va_list args) {
    noteCall();
    if (c != cls) unexpectedJniCall();
    const jint kind = va_arg(args, jint);
    java.logged.back() = std::to_string(kind) + " " + java.logged.back();
    if (java.loggerThrows) java.pending = true;
}

void buildEnv() {
    void** slots = reinterpret_cast<void**>(&functions);
    for (size_t i = 0; i < sizeof functions / sizeof(void*); ++i) {
        slots[i] = reinterpret_cast<void*>(&unexpectedJniCall);
    }
    functions.GetObjectClass = getObjectClass;
    functions.GetMethodID = getMethodId;
    functions.CallVoidMethodA = callVoidMethodA;
    functions.CallVoidMethodV = callVoidMethodV;
    functions.CallBooleanMethodV = callBooleanMethodV;
    functions.ExceptionCheck = exceptionCheck;
    functions.ExceptionClear = exceptionClear;
    functions.ExceptionDescribe = exceptionDescribe;
    functions.DeleteLocalRef = deleteLocalRef;
    functions.GetJavaVM = getJavaVm;
    functions.GetStaticMethodID = getStaticMethodId;
    functions.NewWeakGlobalRef = newWeakGlobalRef;
    functions.DeleteWeakGlobalRef = deleteWeakGlobalRef;
    functions.NewLocalRef = newLocalRef;
    functions.NewStringUTF = newStringUtf;
    functions.CallStaticVoidMethodV = callStaticVoidMethodV;
    functions.NewIntArray = newIntArray;
    functions.NewGlobalRef = newGlobalRef;
    functions.DeleteGlobalRef = deleteGlobalRef;
    functions.SetIntArrayRegion = setIntArrayRegion;
    envObject.functions = &functions;
    void** vmSlots = reinterpret_cast<void**>(&vmFunctions);
    for (size_t i = 0; i < sizeof vmFunctions / sizeof(void*); ++i) {
        vmSlots[i] = reinterpret_cast<void*>(&unexpectedJniCall);
    }
    vmFunctions.GetEnv = vmGetEnv;
    vmObject.functions = &vmFunctions;
}

jint init() {
    awt.calls.clear();
    return Java_ovenna_tarnix_mouse_TarnixMultiMouseEventSource_init(env, object, object);
}

using Calls = std::vector<std::string>;

class Natives : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sim::reset();
        buildEnv();
        ASSERT_TRUE(onLibraryLoad(nullptr, sim::platform()));
    }
};

// Every step that was had is given back, in reverse order, whichever step fails.
TEST_F(Natives, InitGivesBackWhatItGotWhereverTheSurfaceFails) {
    sim::plugIn();
    sim::plugIn();
    const std::string version = "JAWT_GetAWT " + std::to_string(JAWT_VERSION_1_3);
    const struct {
        Refuse refuse;
        Calls calls;
    } cases[] = {
        {Refuse::Awt, {version}},
        {Refuse::Surface, {version, "GetDrawingSurface"}},
        {Refuse::Lock, {version, "GetDrawingSurface", "Lock", "FreeDrawingSurface"}},
        {Refuse::Info, {version, "GetDrawingSurface", "Lock", "GetDrawingSurfaceInfo", "Unlock",
                        "FreeDrawingSurface"}},
    };
    for (const auto& c : cases) {
        awt.refuse = c.refuse;
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(init(), -2);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "No native window for the component\n");
        EXPECT_EQ(awt.calls, c.calls);
    }
    // A lightweight component has no window of its own: the AWT interface is not even asked.
    awt.refuse = Refuse::Nothing;
    java.lightweight = true;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(init(), -2);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "No native window for the component\n");
    EXPECT_EQ(awt.calls, Calls{});
    java.lightweight = false;
    EXPECT_EQ(java.liveLocalRefs, 0);

    EXPECT_EQ(sim::calls(0, "CreateDevice"), 0);
    Java_ovenna_tarnix_mouse_TarnixMultiMouseEventSource_getEvents(env, object);  // nothing bound

    awt.refuse = Refuse::Nothing;
    EXPECT_EQ(init(), 1);
    EXPECT_EQ(awt.calls, (Calls{version, "GetDrawingSurface", "Lock", "GetDrawingSurfaceInfo",
                                "windowToBind", "FreeDrawingSurfaceInfo", "Unlock",
                                "FreeDrawingSurface"}));
    EXPECT_EQ(sim::window(0), int64_t{0x1234});
}

TEST_F(Natives, AMissingCallbackEndsGetEventsWithoutCallingIt) {
    java.missingGenerateMouseEvent = true;
    ::testing::internal::CaptureStdout();
    Java_ovenna_tarnix_mouse_TarnixMultiMouseEventSource_getEvents(env, object);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Callback generateMouseEvent(IIIIIII)V not found; no events are delivered\n");
    EXPECT_EQ(java.callsWhilePending, 0);
    EXPECT_FALSE(java.pending);
    EXPECT_EQ(java.liveLocalRefs, 0);
    java.missingGenerateMouseEvent = false;
}

// The lookups in their order, the class reference given back, and a callback that throws every
// time: each exception is cleared before the next JNI call, the first one described.
TEST_F(Natives, ACallbackThatAlwaysThrowsIsClearedAndTheEventsGoOn) {
    java.lookups.clear();
    java.throwing = true;
    ::testing::internal::CaptureStdout();
    std::thread pump([] { Java_ovenna_tarnix_mouse_TarnixMultiMouseEventSource_getEvents(env, object); });
    sim::move(0, 0, 0, 0);  // taken in by the pump once it runs
    ASSERT_TRUE(sim::awaitIdle(10000));
    for (int i = 0; i < 10; ++i) {
        sim::move(1, 1, 0, 0);
        ASSERT_TRUE(sim::awaitIdle(10000));
    }
    Java_ovenna_tarnix_mouse_TarnixMultiMouseEventSource_terminate(env, object);
    pump.join();
    // The optional callbacks of the library's own Java API, the detailed event and the change of
    // mice, are looked for, not found, and nothing is said of them.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(java.lookups, (Calls{"generateMouseEvent(IIIIIII)V", "addDevice()V", "removeDevice()V",
                                   "generateMouseEventDetail(IIIIIIIIIIIIJ)V", "mouseDevicesChanged()V"}));
    EXPECT_EQ(java.otherCalls, 0);
    EXPECT_EQ(java.liveLocalRefs, 0);
    EXPECT_GE(java.events, 1);
    EXPECT_EQ(java.describes, 1);
    EXPECT_EQ(java.callsWhilePending, 0);
    EXPECT_EQ(sim::calls(1, "Release"), 1);
}

// A host class that declares only the source's natives has no way to a new lifetime: after
// terminate, init sets nothing up and no device is touched.
TEST_F(Natives, AfterTerminateInitSetsNothingUpAndTouchesNoDevice) {
    java.throwing = false;
    const int32_t created = sim::calls(1, "CreateDevice");
    const int32_t interfaces = sim::calls(-1, "DirectInput8Create");
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(init(), -1);
    Java_ovenna_tarnix_mouse_TarnixMultiMouseEventSource_getEvents(env, object);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(awt.calls, Calls{});
    EXPECT_EQ(sim::calls(1, "CreateDevice"), created);
    EXPECT_EQ(sim::calls(-1, "DirectInput8Create"), interfaces);
}

constexpr jint kRenewed = 0, kStillRunning = 2, kStillHeld = 3, kFailed = 4;

jint renew() { return Java_ovenna_tarnix_mouse_LibraryLifetime_renewLibrary(env, cls); }

// Open, close, and open again on another window, three times over: each lifetime has an interface
// of its own (the simulation aborts on any use of a released one), binds its own window, delivers
// events and releases its devices once.
TEST_F(Natives, EachRenewedLifetimeBindsItsOwnWindowAndDeliversEvents) {
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        const int32_t interfaces = sim::calls(-1, "DirectInput8Create");
        const int32_t released = sim::calls(1, "Release");
        ASSERT_EQ(renew(), kRenewed);
        EXPECT_EQ(sim::calls(-1, "DirectInput8Create"), interfaces + 1);
        awt.window = 0x2000 + round;
        ASSERT_EQ(init(), 1);
        EXPECT_EQ(sim::window(1), int64_t{0x2000 + round});
        EXPECT_EQ(renew(), kStillRunning);

        const int before = java.events;
        std::thread pump([] { Java_ovenna_tarnix_mouse_TarnixMultiMouseEventSource_getEvents(env, object); });
        sim::move(1, 0, 0, 0);
        ASSERT_TRUE(sim::awaitIdle(10000));
        sim::move(1, 3, 4, 0);
        ASSERT_TRUE(sim::awaitIdle(10000));
        EXPECT_GE(java.events, before + 1);
        EXPECT_EQ(renew(), kStillRunning);
        Java_ovenna_tarnix_mouse_TarnixMultiMouseEventSource_terminate(env, object);
        pump.join();
        EXPECT_EQ(sim::calls(1, "Release"), released + 1);
        EXPECT_EQ(sim::liveDevices(), 0);
    }
}

// A pump of the terminated lifetime that is still inside a callback holds it: no new lifetime
// starts over it until the pump has left and released it.
TEST_F(Natives, ALifetimeIsNotRenewedWhileItsPumpIsStillInside) {
    ASSERT_EQ(renew(), kRenewed);
    awt.window = 0x3000;
    ASSERT_EQ(init(), 1);
    {
        std::lock_guard<std::mutex> lock(java.holdLock);
        java.holdCallbacks = true;
        java.heldInside = false;
    }
    std::thread pump([] { Java_ovenna_tarnix_mouse_TarnixMultiMouseEventSource_getEvents(env, object); });
    sim::move(1, 1, 0, 0);
    {
        std::unique_lock<std::mutex> lock(java.holdLock);
        java.holdChanged.wait(lock, [] { return java.heldInside; });
    }
    const int32_t released = sim::calls(1, "Release");
    Java_ovenna_tarnix_mouse_TarnixMultiMouseEventSource_terminate(env, object);
    EXPECT_EQ(renew(), kStillHeld);
    EXPECT_EQ(sim::calls(1, "Release"), released);
    {
        std::lock_guard<std::mutex> lock(java.holdLock);
        java.holdCallbacks = false;
        java.holdChanged.notify_all();
    }
    pump.join();
    EXPECT_EQ(sim::calls(1, "Release"), released + 1);
    ASSERT_EQ(renew(), kRenewed);
    awt.window = 0x3001;
    EXPECT_EQ(init(), 1);
    EXPECT_EQ(sim::window(1), int64_t{0x3001});
    Java_ovenna_tarnix_mouse_TarnixMultiMouseEventSource_terminate(env, object);
}

// A renewal whose DirectInput cannot be created says so, leaves the library terminated, and a
// later one may try again.
TEST_F(Natives, AFailedRenewalLeavesTheLibraryTerminatedAndMayBeTriedAgain) {
    sim::fail(-1, "DirectInput8Create", static_cast<HResult>(0x80004005u), 1);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(renew(), kFailed);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Failed to create direct input\n");
    const int32_t created = sim::calls(1, "CreateDevice");
    EXPECT_EQ(init(), -1);
    EXPECT_EQ(sim::calls(1, "CreateDevice"), created);
    Java_ovenna_tarnix_mouse_TarnixMultiMouseEventSource_terminate(env, object);
    ASSERT_EQ(renew(), kRenewed);
    EXPECT_EQ(init(), 1);
    Java_ovenna_tarnix_mouse_TarnixMultiMouseEventSource_terminate(env, object);
}

// The Java API's hook: the lines go to LibraryDiagnostics.diagnostic with their kind and without
// their newline, none to standard output, each string given back, a logger that throws cleared;
// the unload takes the hook back, and the lines are printed again.
TEST_F(Natives, HookedDiagnosticsGoToTheJavaMethodUntilTheUnload) {
    java.lookups.clear();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(Java_ovenna_tarnix_mouse_LibraryDiagnostics_hook(env, cls), JNI_TRUE);
    EXPECT_EQ(java.lookups, Calls{"static diagnostic(ILjava/lang/String;)V"});
    EXPECT_EQ(java.weakRefs, 1);
    ASSERT_EQ(renew(), kRenewed);
    awt.refuse = Refuse::Awt;
    EXPECT_EQ(init(), -2);
    awt.refuse = Refuse::Nothing;
    java.loggerThrows = true;
    std::thread reader([] { diag("hwnd is %d\n", 77); });  // no thread of the VM
    reader.join();
    EXPECT_EQ(init(), 1);
    EXPECT_FALSE(java.pending);
    java.loggerThrows = false;
    EXPECT_EQ(init(), 1);  // "init has run already"
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(java.logged, (Calls{"1 No native window for the component", "0 hwnd is 77",
                                  "1 init has run already"}));
    EXPECT_EQ(java.liveStrings, 0);
    EXPECT_EQ(java.liveLocalRefs, 0);
    EXPECT_EQ(java.callsWhilePending, 0);

    onLibraryUnload(false);
    EXPECT_EQ(java.weakRefs, 0);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(init(), -1);
    diag("Pending\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Pending\n");
}

// A host class that declares the detailed callback gets each event in a call of its own; one that
// declares the batch callback beside it gets the same events, those of a wake in one call, into
// one array that the library makes once and gives back at the end.
TEST_F(Natives, ABatchingHostGetsTheDetailedEventsOfAWakeInOneCall) {
    struct Host {
        const char* name;
        const char* undeclared;
    } hosts[] = {{"detailed, one call an event", kBatchCallback}, {"batching", "nothing"}};
    std::vector<std::vector<jint>> seen[2];
    int calls[2] = {};
    for (int h = 0; h < 2; ++h) {
        SCOPED_TRACE(hosts[h].name);
        java.undeclared = hosts[h].undeclared;
        sim::setButtons(1, 0);  // as the first host left it: no button down
        java.detailId = java.batchId = nullptr;
        java.detailed.clear();
        java.detailCalls = java.batchCalls = java.arrays = 0;
        java.lookups.clear();
        ASSERT_EQ(renew(), kRenewed);
        ASSERT_EQ(init(), 1);
        std::thread pump([] { Java_ovenna_tarnix_mouse_TarnixMultiMouseEventSource_getEvents(env, object); });
        sim::move(1, 0, 0, 0);
        ASSERT_TRUE(sim::awaitIdle(10000));
        java.detailed.clear();
        java.detailCalls = java.batchCalls = 0;
        // One sample and one wake each: a press; a release with its click; a press; a press of
        // the second button with the release and click of the first; a drag.
        for (const int32_t mask : {1, 0, 1, 2}) {
            sim::setButtons(1, mask);
            ASSERT_TRUE(sim::awaitIdle(10000));
        }
        sim::move(1, 3, 4, 0);
        ASSERT_TRUE(sim::awaitIdle(10000));
        Java_ovenna_tarnix_mouse_TarnixMultiMouseEventSource_terminate(env, object);
        pump.join();
        seen[h] = java.detailed;
        calls[h] = java.detailCalls + java.batchCalls;
        EXPECT_EQ(java.arrays, h == 1 ? 1 : 0);
        EXPECT_EQ(java.globalRefs, 0);
        EXPECT_EQ(java.liveLocalRefs, 0);
        EXPECT_EQ(java.callsWhilePending, 0);
        EXPECT_EQ(h == 1 ? java.detailCalls : java.batchCalls, 0);
    }
    java.undeclared = "generateMouseEventDetail";
    EXPECT_EQ(seen[0].size(), 8u);
    EXPECT_EQ(seen[1], seen[0]);
    EXPECT_EQ(calls[0], 8);
    EXPECT_EQ(calls[1], 5);  // one a wake
}

}  // namespace
}  // namespace tarnix
