// The window binding on X11: the component's drawable and its parent through XQueryTree, and
// the running runtime's own libjawt.so.
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <jawt_md.h>
#include <sys/stat.h>

#include <string>

#include "../../jni/window_platform.h"

namespace tarnix {

namespace {

// The folder of the shared object that holds address; empty when none does.
std::string folderOfObjectAt(const void* address) {
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
    const std::string path = info.dli_fname;
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool isFile(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A runtime keeps libjvm.so in lib/server/ (or client/, minimal/) and libjawt.so in lib/; a
// layout with both in one folder is accepted too.
std::string jawtBeside(const std::string& jvmFolder) {
    const std::string::size_type slash = jvmFolder.rfind('/');
    if (slash != std::string::npos) {
        const std::string inParent = jvmFolder.substr(0, slash) + "/libjawt.so";
        if (isFile(inParent)) return inParent;
    }
    const std::string inOwn = jvmFolder + "/libjawt.so";
    return isFile(inOwn) ? inOwn : std::string();
}

}  // namespace

// By full path only: the runtime's lib/ folder is on no search path, and a search by name would
// load whatever libjawt.so comes first on LD_LIBRARY_PATH into the JVM. The JNI function table
// and its functions live in libjvm.so, which names the runtime.
JawtGetAwtFunction findJawtGetAwt(JNIEnv* env) {
    if (env == nullptr || env->functions == nullptr) return nullptr;
    const void* const insideJvm[] = {
        env->functions,
        reinterpret_cast<const void*>(env->functions->GetVersion),
    };
    for (const void* address : insideJvm) {
        const std::string folder = folderOfObjectAt(address);
        if (folder.empty()) continue;
        const std::string jawtPath = jawtBeside(folder);
        if (jawtPath.empty()) continue;
        // An already loaded copy at that path is found as the same object; it stays loaded, as
        // the runtime's own libraries do.
        void* jawt = dlopen(jawtPath.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (jawt == nullptr) continue;
        if (void* f = dlsym(jawt, "JAWT_GetAWT")) return reinterpret_cast<JawtGetAwtFunction>(f);
        dlclose(jawt);
    }
    return nullptr;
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
