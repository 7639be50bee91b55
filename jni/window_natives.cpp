// The natives of ovenna.tarnix.mouse.NativeWindows, for the Java API's windows that are not
// AWT's: a window given by its native handle, its focus watched natively, and the library's
// access to the mice. A host class that declares only the natives of the source sees none of this.
#include <jni.h>

#include <cstdint>

#include "../input/diagnostics.h"
#include "../input/directinput8.h"
#include "source_state.h"
#include "start_up.h"
#include "window_platform.h"

#define TARNIX_WINDOWS_NATIVE(name) Java_ovenna_tarnix_mouse_NativeWindows_##name

namespace tarnix {
namespace {

// As init answers when the window cannot be had.
constexpr jint kNoWindow = -2;

InputState* live() {
    SourceState* s = sourceState();
    if (s == nullptr || s->input.terminated.load(std::memory_order_acquire) != 0) return nullptr;
    return &s->input;
}

FocusWatch* watchOf(jlong watch) { return reinterpret_cast<FocusWatch*>(static_cast<intptr_t>(watch)); }

}  // namespace
}  // namespace tarnix

using namespace tarnix;

extern "C" {

// As init does for a component, for a window named by its native handle.
JNIEXPORT jint JNICALL TARNIX_WINDOWS_NATIVE(bindWindow)(JNIEnv*, jclass, jlong handle) {
    InputState* s = live();
    if (s == nullptr) return -1;
    const WindowHandle window = nativeWindowToBind(static_cast<uint64_t>(handle));
    jint mice = kNoWindow;
    if (window == 0) {
        diag("No native window for the handle\n");
    } else {
        mice = startUp(*s, window);
    }
    drainDiagnostics();
    return mice;
}

// Before init: 0 binds every mouse exclusively for the foreground, the contract's way; 1 shared
// in the foreground; 2 shared also in the background. Anything else leaves it as it is.
JNIEXPORT void JNICALL TARNIX_WINDOWS_NATIVE(setAccess)(JNIEnv*, jclass, jint access) {
    static const uint32_t kLevels[] = {kExclusiveForeground, kNonExclusiveForeground, kNonExclusiveBackground};
    InputState* s = live();
    if (s == nullptr || access < 0 || access > 2) return;
    s->cooperativeLevel.store(kLevels[access], std::memory_order_relaxed);
}

// Width and height into size; false when the window is gone.
JNIEXPORT jboolean JNICALL TARNIX_WINDOWS_NATIVE(clientSize)(JNIEnv* env, jclass, jlong handle, jintArray size) {
    if (size == nullptr || env->GetArrayLength(size) < 2) return JNI_FALSE;
    int32_t wh[2] = {0, 0};
    const WindowHandle window = static_cast<WindowHandle>(static_cast<uint64_t>(handle));
    if (window == 0 || !clientAreaSize(window, wh[0], wh[1])) return JNI_FALSE;
    const jint out[2] = {wh[0], wh[1]};
    env->SetIntArrayRegion(size, 0, 2, out);
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return JNI_FALSE;
    }
    return JNI_TRUE;
}

// 0 when the window cannot be watched.
JNIEXPORT jlong JNICALL TARNIX_WINDOWS_NATIVE(openFocusWatch)(JNIEnv*, jclass, jlong handle) {
    const WindowHandle window = nativeWindowToBind(static_cast<uint64_t>(handle));
    if (window == 0) return 0;
    return static_cast<jlong>(reinterpret_cast<intptr_t>(openFocusWatch(window)));
}

JNIEXPORT jboolean JNICALL TARNIX_WINDOWS_NATIVE(hasFocus)(JNIEnv*, jclass, jlong watch) {
    return watch != 0 && watchedHasFocus(watchOf(watch)) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jint JNICALL TARNIX_WINDOWS_NATIVE(awaitFocusChange)(JNIEnv*, jclass, jlong watch, jboolean had) {
    return watch == 0 ? -1 : awaitFocusChange(watchOf(watch), had == JNI_TRUE);
}

JNIEXPORT void JNICALL TARNIX_WINDOWS_NATIVE(wakeFocusWatch)(JNIEnv*, jclass, jlong watch) {
    if (watch != 0) wakeFocusWatch(watchOf(watch));
}

JNIEXPORT void JNICALL TARNIX_WINDOWS_NATIVE(closeFocusWatch)(JNIEnv*, jclass, jlong watch) {
    if (watch != 0) closeFocusWatch(watchOf(watch));
}

}  // extern "C"
