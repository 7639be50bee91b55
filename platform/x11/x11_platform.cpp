// The input systems of the Linux build, by the names that ovenna.tarnix.mouse.input takes, and the
// simulated one of libtarnixsim, which a process gets by loading that library first.
#include <dlfcn.h>

#include <string>

#include "../../jni/input_choice.h"
#include "../evdev/evdev.h"
#include "../posix/posix_events.h"
#include "x11_window_kind.h"
#include "x11_xinput2.h"

namespace tarnix {

namespace {

constexpr const char* kXInput2 = "xinput2";
constexpr const char* kEvdev = "evdev";
// Set (true, 1, yes, on), lists the XTEST slave pointers as mice too: virtual devices, which
// tests drive.
constexpr const char* kXtestProperty = "ovenna.tarnix.mouse.xtest";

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

const Platform* xinput2(const LoadProperties& properties) {
    static const Platform platform{&xinput2DirectInput8(), &posixServices};
    setXInput2TakesXtest(xtestWanted(properties.get(kXtestProperty)));
    noteInputSystem("X Input 2");
    return &platform;
}

const Platform* evdevPlatform() {
    static const Platform platform{&evdevDirectInput8(), &posixServices};
    noteInputSystem("evdev");
    return &platform;
}

}  // namespace

// Unset, a process that loaded the simulation first gets it, as the simulated-mice control class
// promises; every other gets the X server's devices, or the kernel's where the X server is
// Xwayland, whose devices are all one.
const Platform* chooseInputSystem(const LoadProperties& properties) {
    const std::string value = properties.get(kInputSystemProperty);
    const std::string choice = inputSystemKey(value);
    if (choice == kXInput2) return xinput2(properties);
    if (choice == kEvdev) return evdevPlatform();
    const Platform* simulation = loadedSimulation();
    if (!value.empty()) reportUnknownInputSystem(value, simulation != nullptr ? "the simulation" : kXInput2);
    if (simulation != nullptr) {
        noteInputSystem("the simulation", false);
        return simulation;
    }
    if (choice.empty() && evdev::preferredOverXInput2()) return evdevPlatform();
    return xinput2(properties);
}

}  // namespace tarnix
