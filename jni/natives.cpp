// The native methods of ovenna.tarnix.mouse.TarnixMultiMouseEventSource.
#include <jni.h>

#include "../input/device_setup.h"
#include "../input/event_pump.h"
#include "../input/diagnostics.h"
#include "../input/lifetime.h"
#include "../input/rescan.h"
#include "../model/slot_table.h"
#include "identity_natives.h"
#include "input_choice.h"
#include "java_sink.h"
#include "source_state.h"
#include "start_up.h"
#include "window_binding.h"

#define TARNIX_NATIVE(name) Java_ovenna_tarnix_mouse_TarnixMultiMouseEventSource_##name

namespace tarnix {
namespace {

// The state of a loaded library that has not been terminated; nullptr otherwise, and then every
// native does nothing.
InputState* live() {
    SourceState* s = sourceState();
    if (s == nullptr || s->input.terminated.load(std::memory_order_acquire) != 0) return nullptr;
    return &s->input;
}

jint visibleMice(const InputState& s) { return s.model.slotCount.load(std::memory_order_relaxed) - 1; }

// What init answers when the component's native window cannot be had: below the -1 of "no mouse",
// so that the Java side can tell the two apart.
constexpr jint kNoWindow = -2;

// Looks up one callback; a missing method leaves NoSuchMethodError pending, which is cleared here
// so that no further JNI call runs under it.
jmethodID callbackId(JNIEnv* env, jclass cls, const char* name, const char* signature) {
    jmethodID id = env->GetMethodID(cls, name, signature);
    if (id == nullptr || env->ExceptionCheck()) {
        env->ExceptionClear();
        diag("Callback %s%s not found; no events are delivered\n", name, signature);
        return nullptr;
    }
    return id;
}

// A callback of our own Java API beside the contract's: a host class that does not declare it
// gets the contract's events, and hears nothing of the lookup.
jmethodID optionalCallbackId(JNIEnv* env, jclass cls, const char* name, const char* signature) {
    jmethodID id = env->GetMethodID(cls, name, signature);
    if (id == nullptr || env->ExceptionCheck()) {
        env->ExceptionClear();
        return nullptr;
    }
    return id;
}

bool bindCallbacks(SourceState& s, JNIEnv* env, jobject object) {
    jclass cls = env->GetObjectClass(object);
    if (cls == nullptr) return false;
    s.generateMouseEventId = callbackId(env, cls, "generateMouseEvent", "(IIIIIII)V");
    s.addDeviceId = s.generateMouseEventId ? callbackId(env, cls, "addDevice", "()V") : nullptr;
    s.removeDeviceId = s.addDeviceId ? callbackId(env, cls, "removeDevice", "()V") : nullptr;
    s.mouseEventDetailId =
        s.removeDeviceId ? optionalCallbackId(env, cls, kDetailCallback, kDetailSignature) : nullptr;
    env->DeleteLocalRef(cls);
    return s.removeDeviceId != nullptr;
}

void getEvents(JNIEnv* env, jobject object) {
    SourceState* state = sourceState();
    if (state == nullptr) return;
    SourceState& s = *state;
    if (s.input.boundWindow.load(std::memory_order_acquire) == 0) return;
    if (!enterPump(s.input)) {
        if (live() != nullptr) diag("getEvents is running already on another thread\n");
        return;
    }
    s.env = env;
    s.object = object;
    if (bindCallbacks(s, env, object)) {
        bindBatchCallback(s, env, object);
        bindDeviceCallback(s, env, object);
        JavaSink sink(s);
        runEventPump(s.input, sink);
        // The wait ends a wake; so does the end of the pump, also after a failed wait.
        sink.flush();
    }
    s.env = nullptr;
    s.object = nullptr;
    leavePump(s.input);
}

// What initWithoutWindow answers when the input system binds its mice to a real window.
constexpr jint kNeedsWindow = -3;

// The window a source without one binds its simulated mice to: no real window, and no X window id
// either (those have 32 bits), so that nothing asks a window system about it.
constexpr WindowHandle kWindowless = ~WindowHandle{0};

jint init(JNIEnv* env, jobject component) {
    InputState* s = live();
    if (s == nullptr) return -1;
    const WindowHandle window = componentWindow(env, component);
    if (window == 0) {
        diag("No native window for the component\n");
        return kNoWindow;
    }
    return startUp(*s, window);
}

jint initWithoutWindow() {
    InputState* s = live();
    if (s == nullptr) return -1;
    if (chosenInputSystemNeedsWindow()) return kNeedsWindow;
    return startUp(*s, kWindowless);
}

}  // namespace

jint startUp(InputState& s, WindowHandle window) {
    // The mice are set up once: a second init would add every mouse again after the first.
    WindowHandle unbound = 0;
    if (!s.boundWindow.compare_exchange_strong(unbound, window, std::memory_order_acq_rel)) {
        diag("init has run already\n");
        return visibleMice(s);
    }
    firstEnumeration(s);
    return visibleMice(s);
}
}  // namespace tarnix

using namespace tarnix;

extern "C" {

// The natives that can report something hand it to a hooked-in host before they return.

JNIEXPORT jint JNICALL TARNIX_NATIVE(init)(JNIEnv* env, jobject, jobject component) {
    const jint mice = init(env, component);
    drainDiagnostics();
    return mice;
}

// Of our Java API: init for a source without a window, over an input system that needs none.
JNIEXPORT jint JNICALL TARNIX_NATIVE(initWithoutWindow)(JNIEnv*, jobject) {
    const jint mice = initWithoutWindow();
    drainDiagnostics();
    return mice;
}

JNIEXPORT void JNICALL TARNIX_NATIVE(getEvents)(JNIEnv* env, jobject self) {
    getEvents(env, self);
    drainDiagnostics();
}

JNIEXPORT void JNICALL TARNIX_NATIVE(gainedFocus)(JNIEnv*, jobject) {
    if (InputState* s = live()) gainedFocus(*s);
    drainDiagnostics();
}

JNIEXPORT void JNICALL TARNIX_NATIVE(terminate)(JNIEnv*, jobject) {
    if (SourceState* s = sourceState()) terminateInput(s->input);
    drainDiagnostics();
}

JNIEXPORT void JNICALL TARNIX_NATIVE(setLocation)(JNIEnv*, jobject, jint mouse, jint x, jint y,
                                                  jint z) {
    if (InputState* s = live()) setLocation(s->model, mouse, x, y, z);
}

JNIEXPORT void JNICALL TARNIX_NATIVE(setMotionConstraint__IIIIII)(JNIEnv*, jobject, jint minX,
                                                                  jint maxX, jint minY, jint maxY,
                                                                  jint minZ, jint maxZ) {
    if (InputState* s = live()) setMotionConstraint(s->model, ConstraintBox{minX, maxX, minY, maxY, minZ, maxZ});
}

JNIEXPORT void JNICALL TARNIX_NATIVE(setMotionConstraint__IIIIIII)(JNIEnv*, jobject, jint mouse,
                                                                   jint minX, jint maxX, jint minY,
                                                                   jint maxY, jint minZ,
                                                                   jint maxZ) {
    if (InputState* s = live()) {
        setMotionConstraint(s->model, mouse, ConstraintBox{minX, maxX, minY, maxY, minZ, maxZ});
    }
}

JNIEXPORT void JNICALL TARNIX_NATIVE(unsetMotionConstraint__)(JNIEnv*, jobject) {
    if (InputState* s = live()) unsetMotionConstraint(s->model);
}

JNIEXPORT void JNICALL TARNIX_NATIVE(unsetMotionConstraint__I)(JNIEnv*, jobject, jint mouse) {
    if (InputState* s = live()) unsetMotionConstraint(s->model, mouse);
}

JNIEXPORT void JNICALL TARNIX_NATIVE(setClickCountTimeSpan)(JNIEnv*, jobject, jlong span) {
    if (InputState* s = live()) setClickCountTimeSpan(s->model, span);
}

// Of the library's own: whether the host takes a wake's events in one batch call from now on.
JNIEXPORT void JNICALL TARNIX_NATIVE(deliverInBatches)(JNIEnv*, jobject, jboolean batches) {
    if (SourceState* s = sourceState()) s->batchesWanted.store(batches != JNI_FALSE, std::memory_order_relaxed);
}

JNIEXPORT jlong JNICALL TARNIX_NATIVE(getClickCountTimeSpan)(JNIEnv*, jobject) {
    SourceState* s = sourceState();
    return s == nullptr ? jlong{kDefaultClickCountTimeSpan} : getClickCountTimeSpan(s->input.model);
}

}  // extern "C"
