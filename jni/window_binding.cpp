#include "window_binding.h"

#include "window_platform.h"

namespace tarnix {

WindowHandle componentWindow(JNIEnv* env, jobject component) {
    if (component == nullptr) return 0;
    const JawtGetAwtFunction getAwt = findJawtGetAwt();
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
