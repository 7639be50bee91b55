// The native methods over a JNIEnv and an AWT native interface of the test's own, so that what a
// real JVM cannot be made to do is tried too: a drawing surface that cannot be had at each step,
// a callback method that is missing, a callback that throws every time. One library state per
// process: the cases run in this file's order and build on each other.
#include <gtest/gtest.h>

#include <jawt.h>
#include <jni.h>

#include <cstdarg>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "jni/input_choice.h"
#include "jni/library_entry.h"
#include "jni/window_platform.h"
#include "sim.h"

extern "C" {
jint JNICALL Java_ovenna_tarnix_mouse_TarnixMultiMouseEventSource_init(JNIEnv*, jobject, jobject);
void JNICALL Java_ovenna_tarnix_mouse_TarnixMultiMouseEventSource_getEvents(JNIEnv*, jobject);
void JNICALL Java_ovenna_tarnix_mouse_TarnixMultiMouseEventSource_terminate(JNIEnv*, jobject);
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
} java;

JNINativeInterface_ functions;
JNIEnv_ envObject;
JNIEnv* env = &envObject;
int objectToken;
int classToken;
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
    const auto id = reinterpret_cast<jmethodID>(java.lookups.size());
    if (std::strcmp(name, "generateMouseEvent") == 0) java.generateMouseEventId = id;
    return id;
}
void JNICALL callVoidMethodA(JNIEnv*, jobject, jmethodID id, const jvalue*) {
    noteCall();
    if (id == nullptr) unexpectedJniCall();
    ++java.events;
    if (id != java.generateMouseEventId) ++java.otherCalls;
    if (java.throwing) java.pending = true;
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
    envObject.functions = &functions;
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
    // The detailed callback is asked for, not found, and nothing said of it.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(java.lookups, (Calls{"generateMouseEvent(IIIIIII)V", "addDevice()V", "removeDevice()V",
                                   "generateMouseEventDetail(IIIIIIIIIIIIJ)V"}));
    EXPECT_EQ(java.otherCalls, 0);
    EXPECT_EQ(java.liveLocalRefs, 0);
    EXPECT_GE(java.events, 1);
    EXPECT_EQ(java.describes, 1);
    EXPECT_EQ(java.callsWhilePending, 0);
    EXPECT_EQ(sim::calls(1, "Release"), 1);
}

}  // namespace
}  // namespace tarnix
