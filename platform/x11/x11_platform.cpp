// The input systems of the Linux build, by the names that ovenna.tarnix.mouse.input takes, and the
// simulated one of libtarnixsim, which a process gets by loading that library first.
#include <dlfcn.h>

#include <string>

#include "../../input/diagnostics.h"
#include "../../jni/input_choice.h"
#include "x11_window_kind.h"

namespace tarnix {

namespace {

using InspectorFunction = void (*)(bool (*)(WindowHandle));

// The simulation keeps the inspector that this library gave it; when this library is unloaded
// before it, it must not keep a pointer into unmapped code.
struct Inspector {
    InspectorFunction set = nullptr;
    ~Inspector() {
        if (set != nullptr) set(nullptr);
    }
} inspector;

// The simulated world lives in libtarnixsim, so that the library and the simulated-mice control
// class share it; the library is not linked against it, and takes it only when the process has
// loaded it already.
const Platform* loadedSimulation() {
    void* sim = dlopen("libtarnixsim.so", RTLD_NOW | RTLD_NOLOAD);
    if (sim == nullptr) return nullptr;
    using PlatformFunction = const Platform* (*)();
    const auto platform = reinterpret_cast<PlatformFunction>(dlsym(sim, "tarnixsimPlatform"));
    const auto setInspector =
        reinterpret_cast<InspectorFunction>(dlsym(sim, "tarnixsimSetWindowInspector"));
    if (platform == nullptr || setInspector == nullptr) return nullptr;
    // The simulation refuses child windows as DirectInput does; it learns them from the X server.
    setInspector(x11IsChildWindow);
    inspector.set = setInspector;
    // The reference taken here keeps the world loaded for as long as this library is.
    return platform();
}

}  // namespace

const Platform* chooseInputSystem(const LoadProperties& properties) {
    const std::string choice = properties.get(kInputSystemProperty);
    const Platform* simulation = loadedSimulation();
    if (!choice.empty()) reportUnknownInputSystem(choice, "the simulation");
    if (simulation == nullptr) {
        diag("No input system: the simulated input system (tarnixsim) is not loaded\n");
    }
    return simulation;
}

}  // namespace tarnix
