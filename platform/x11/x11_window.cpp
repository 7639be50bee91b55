// The window binding on X11: the component's drawable and its parent through XQueryTree.
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <jawt_md.h>

#include "../../jni/window_platform.h"

namespace tarnix {

JawtGetAwtFunction findJawtGetAwt() {
    // The Java class loads the runtime's jawt before this library; find that copy.
    void* jawt = dlopen("libjawt.so", RTLD_LAZY | RTLD_NOLOAD);
    if (jawt == nullptr) jawt = dlopen("libjawt.so", RTLD_LAZY);
    if (jawt == nullptr) return nullptr;
    return reinterpret_cast<JawtGetAwtFunction>(dlsym(jawt, "JAWT_GetAWT"));
}

WindowHandle windowToBind(const void* platformInfo) {
    const auto* info = static_cast<const JAWT_X11DrawingSurfaceInfo*>(platformInfo);
    if (info->drawable == 0 || info->display == nullptr) return 0;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int childCount = 0;
    const Status ok = XQueryTree(info->display, info->drawable, &root, &parent, &children, &childCount);
    if (children != nullptr) XFree(children);
    if (ok == 0 || parent == 0 || parent == root) return static_cast<WindowHandle>(info->drawable);
    return static_cast<WindowHandle>(parent);
}

}  // namespace tarnix
