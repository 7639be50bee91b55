// The natives of ovenna.tarnix.mouse.sim.SimulatedMice, and the operation tables that
// libtarnixmouse finds in this library.
#include <jni.h>

#include "sim.h"
#include "sim_export.h"

// Passes each Java call straight to the simulated world and keeps no state of its own. The library
// reads that same world through the table from tarnixsimPlatform, so a move made from Java reaches
// its next read. The JVM finds these functions by symbol name, so the macro's prefix must follow
// the Java package and class.
#define SIM_NATIVE(name) Java_ovenna_tarnix_mouse_sim_SimulatedMice_##name

using namespace tarnix;

extern "C" {

TARNIXSIM_EXPORT const Platform* tarnixsimPlatform() { return &sim::platform(); }

// The pointer is kept and called later by setCooperativeLevel, so the function must stay loaded
// until it is replaced.
TARNIXSIM_EXPORT void tarnixsimSetWindowInspector(bool (*isChildWindow)(WindowHandle)) {
    sim::setWindowInspector(isChildWindow);
}

JNIEXPORT jint JNICALL SIM_NATIVE(plugIn)(JNIEnv*, jclass) { return sim::plugIn(); }

JNIEXPORT void JNICALL SIM_NATIVE(unplug)(JNIEnv*, jclass, jint mouse) { sim::unplug(mouse); }

JNIEXPORT void JNICALL SIM_NATIVE(move)(JNIEnv*, jclass, jint mouse, jint dx, jint dy, jint dz) {
    sim::move(mouse, dx, dy, dz);
}

// The mask is the whole button state, not a change: 5 and then 1 releases button 2.
JNIEXPORT void JNICALL SIM_NATIVE(setButtons)(JNIEnv*, jclass, jint mouse, jint mask) {
    sim::setButtons(mouse, mask);
}

JNIEXPORT void JNICALL SIM_NATIVE(scroll)(JNIEnv*, jclass, jint mouse, jint wheel, jint hwheel) {
    sim::scroll(mouse, wheel, hwheel);
}

// Mouse -1 means the system's own operations; times 2 fails the next two calls, a negative count
// every call, 0 none.
JNIEXPORT void JNICALL SIM_NATIVE(fail)(JNIEnv* env, jclass, jint mouse, jstring operation,
                                        jint hresult, jint times) {
    if (operation == nullptr) return;
    const char* op = env->GetStringUTFChars(operation, nullptr);
    if (op == nullptr) return;  // OutOfMemoryError pending for the caller
    sim::fail(mouse, op, hresult, times);
    env->ReleaseStringUTFChars(operation, op);
}

JNIEXPORT jint JNICALL SIM_NATIVE(calls)(JNIEnv* env, jclass, jint mouse, jstring operation) {
    if (operation == nullptr) return 0;
    const char* op = env->GetStringUTFChars(operation, nullptr);
    if (op == nullptr) return 0;
    const jint n = sim::calls(mouse, op);
    env->ReleaseStringUTFChars(operation, op);
    return n;
}

JNIEXPORT jlong JNICALL SIM_NATIVE(window)(JNIEnv*, jclass, jint mouse) {
    return sim::window(mouse);
}

JNIEXPORT void JNICALL SIM_NATIVE(advanceClock)(JNIEnv*, jclass, jlong ms) {
    sim::advanceClock(ms);
}

// Blocks the calling Java thread; a negative timeout counts as 0.
JNIEXPORT jboolean JNICALL SIM_NATIVE(awaitIdle)(JNIEnv*, jclass, jlong timeoutMs) {
    return sim::awaitIdle(timeoutMs) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL SIM_NATIVE(setForeground)(JNIEnv*, jclass, jboolean foreground) {
    sim::setForeground(foreground != JNI_FALSE);
}

}  // extern "C"
