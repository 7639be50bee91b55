#include "window_binding.h"

#include <atomic>

#include "window_platform.h"

namespace tarnix {

namespace {

// The AWT native interface reads the peer of a heavyweight component; a lightweight one (a Swing
// panel, say) has no native window of its own, and handing it over crashes the runtime.
bool isHeavyweight(JNIEnv* env, jobject component) {
    jclass cls = env->GetObjectClass(component);
    if (cls == nullptr) return false;
    const jmethodID isLightweight = env->GetMethodID(cls, "isLightweight", "()Z");
    env->DeleteLocalRef(cls);
    if (isLightweight == nullptr || env->ExceptionCheck()) {
        env->ExceptionClear();
        return false;
    }
    const jboolean lightweight = env->CallBooleanMethod(component, isLightweight);
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return false;
    }
    return lightweight == JNI_FALSE;
}

// The process has one runtime, which does not change while it runs: its jawt, once found, is
// found again without another load.
JawtGetAwtFunction runtimeJawt(JNIEnv* env) {
    static std::atomic<JawtGetAwtFunction> found{nullptr};
    JawtGetAwtFunction getAwt = found.load(std::memory_order_acquire);
    if (getAwt == nullptr) {
        getAwt = findJawtGetAwt(env);
        if (getAwt != nullptr) found.store(getAwt, std::memory_order_release);
    }
    return getAwt;
}

}  // namespace

WindowHandle componentWindow(JNIEnv* env, jobject component) {
    if (component == nullptr || !isHeavyweight(env, component)) return 0;
    const JawtGetAwtFunction getAwt = runtimeJawt(env);
    if (getAwt == nullptr) return 0;
    JAWT awt{};
    awt.version = JAWT_VERSION_1_3;
    if (getAwt(env, &awt) == JNI_FALSE) return 0;

    JAWT_DrawingSurface* surface = awt.GetDrawingSurface(env, component);
    if (surface == nullptr) return 0;
    WindowHandle window = 0;
    const jint lock = surface->Lock(surface);
    if ((lock & JAWT_LOCK_ERROR) == 0) {
        if (JAWT_DrawingSurfaceInfo* info = surface->GetDrawingSurfaceInfo(surface)) {
            if (info->platformInfo != nullptr) window = windowToBind(info->platformInfo);
            surface->FreeDrawingSurfaceInfo(info);
        }
        surface->Unlock(surface);
    }
    awt.FreeDrawingSurface(surface);
    return window;
}

}  // namespace tarnix
