// xi_devices: makes and removes X Input 2 master pointers on the display and drives the XTEST slave
// pointer of each, so that tests have several distinct real devices on an X server. Reads one
// command a line on standard input and answers one line on standard output ("ok ..." or
// "error ..."), until end of input or "quit":
//
//   add NAME              a new master pointer NAME   -> ok MASTER SLAVE (its XTEST slave pointer)
//   remove MASTER         removes the master; its slaves go with it      -> ok
//   slaves                every slave pointer         -> ok ID:NAME ID:NAME ...
//   move SLAVE DX DY      relative motion             -> ok
//   button SLAVE N down|up                            -> ok
//   lefthanded SLAVE      the device's own button map with 1 and 3 swapped (XSetDeviceButtonMapping)
//   window                a mapped window of ours     -> ok WINDOW
//   focus WINDOW          the input focus to WINDOW   -> ok
//   focused               the window with the focus   -> ok WINDOW
//   grab SLAVE            whether a client holds a grab on the device: ok grabbed | ok free
//   pointer MASTER        where the master pointer's cursor is  -> ok X Y
//   quit
//
// The devices outlast this program; a server keeps them after its last client has gone only when
// started with -noreset, as the tests start Xvfb.
#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

Display* display = nullptr;
int xiOpcode = 0;

struct Slave {
    int id;
    std::string name;
    int attachment;
};

std::vector<Slave> slavePointers() {
    int n = 0;
    XIDeviceInfo* info = XIQueryDevice(display, XIAllDevices, &n);
    std::vector<Slave> out;
    for (int i = 0; i < n; ++i) {
        if (info[i].use == XISlavePointer) out.push_back({info[i].deviceid, info[i].name, info[i].attachment});
    }
    XIFreeDeviceInfo(info);
    return out;
}

int deviceNamed(const std::string& name) {
    int n = 0;
    XIDeviceInfo* info = XIQueryDevice(display, XIAllDevices, &n);
    int id = -1;
    for (int i = 0; i < n; ++i) {
        if ((info[i].use == XISlavePointer || info[i].use == XIFloatingSlave) && name == info[i].name) {
            id = info[i].deviceid;
        }
    }
    XIFreeDeviceInfo(info);
    return id;
}

int masterNamed(const std::string& name) {
    int n = 0;
    XIDeviceInfo* info = XIQueryDevice(display, XIAllMasterDevices, &n);
    int id = -1;
    for (int i = 0; i < n; ++i) {
        if (info[i].use == XIMasterPointer && name + " pointer" == info[i].name) id = info[i].deviceid;
    }
    XIFreeDeviceInfo(info);
    return id;
}

// The device handle that XTest's device calls take; opened once per device and kept.
XDevice* openDevice(int id) {
    static std::vector<XDevice*> opened;
    for (XDevice* d : opened) {
        if (static_cast<int>(d->device_id) == id) return d;
    }
    XDevice* d = XOpenDevice(display, static_cast<XID>(id));
    if (d != nullptr) opened.push_back(d);
    return d;
}

int lastError = 0;
int recordError(Display*, XErrorEvent* e) {
    lastError = e->error_code;
    return 0;
}

// Runs a request and answers whether the server accepted it.
template <typename F>
bool accepted(F request) {
    XSync(display, False);
    lastError = 0;
    request();
    XSync(display, False);
    return lastError == 0;
}

std::string run(const std::string& line) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    if (cmd == "add") {
        std::string name;
        in >> name;
        if (name.empty()) return "error add needs a name";
        XIAddMasterInfo add{};
        add.type = XIAddMaster;
        add.name = const_cast<char*>(name.c_str());
        add.send_core = True;
        add.enable = True;
        if (!accepted([&] { XIChangeHierarchy(display, reinterpret_cast<XIAnyHierarchyChangeInfo*>(&add), 1); }))
            return "error XIAddMaster failed";
        const int master = masterNamed(name);
        // By its name alone: a library told of the new device at once may have grabbed it
        // already, which floats it off its master while the grab lasts.
        const int slave = deviceNamed(name + " XTEST pointer");
        if (slave >= 0) return "ok " + std::to_string(master) + " " + std::to_string(slave);
        return "error no XTEST slave for " + name;
    }
    if (cmd == "remove") {
        int master = 0;
        in >> master;
        XIRemoveMasterInfo remove{};
        remove.type = XIRemoveMaster;
        remove.deviceid = master;
        remove.return_mode = XIFloating;
        if (!accepted([&] {
                XIChangeHierarchy(display, reinterpret_cast<XIAnyHierarchyChangeInfo*>(&remove), 1);
            }))
            return "error XIRemoveMaster failed";
        return "ok";
    }
    if (cmd == "slaves") {
        std::string out = "ok";
        for (const Slave& s : slavePointers()) out += " " + std::to_string(s.id) + ":" + s.name;
        return out;
    }
    if (cmd == "move") {
        int id = 0, dx = 0, dy = 0;
        in >> id >> dx >> dy;
        XDevice* d = openDevice(id);
        if (d == nullptr) return "error no device " + std::to_string(id);
        int axes[2] = {dx, dy};
        if (!accepted([&] { XTestFakeDeviceMotionEvent(display, d, True, 0, axes, 2, CurrentTime); }))
            return "error motion refused";
        return "ok";
    }
    if (cmd == "button") {
        int id = 0;
        unsigned int button = 0;
        std::string how;
        in >> id >> button >> how;
        XDevice* d = openDevice(id);
        if (d == nullptr) return "error no device " + std::to_string(id);
        if (how != "down" && how != "up") return "error button N down|up";
        if (!accepted([&] { XTestFakeDeviceButtonEvent(display, d, button, how == "down", nullptr, 0, CurrentTime); }))
            return "error button refused";
        return "ok";
    }
    if (cmd == "lefthanded") {
        int id = 0;
        in >> id;
        XDevice* d = openDevice(id);
        if (d == nullptr) return "error no device " + std::to_string(id);
        unsigned char map[256];
        const int n = XGetDeviceButtonMapping(display, d, map, sizeof map);
        if (n < 3) return "error the device has " + std::to_string(n) + " buttons";
        std::swap(map[0], map[2]);
        int status = -1;
        if (!accepted([&] { status = XSetDeviceButtonMapping(display, d, map, n); }) || status != MappingSuccess)
            return "error mapping refused";
        return "ok";
    }
    if (cmd == "window") {
        const Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), 700, 500, 160, 120, 0, 0,
                                             0xFFFFFF);
        XStoreName(display, w, "xi_devices");
        XMapWindow(display, w);
        XSync(display, False);
        return "ok " + std::to_string(w);
    }
    if (cmd == "focus") {
        unsigned long w = 0;
        in >> w;
        if (!accepted([&] { XSetInputFocus(display, w, RevertToPointerRoot, CurrentTime); }))
            return "error focus refused";
        return "ok";
    }
    if (cmd == "focused") {
        Window w = 0;
        int revert = 0;
        XGetInputFocus(display, &w, &revert);
        return "ok " + std::to_string(w);
    }
    if (cmd == "grab") {
        int id = 0;
        in >> id;
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XIEventMask mask{id, sizeof bits, bits};
        const Status st = XIGrabDevice(display, id, DefaultRootWindow(display), CurrentTime, None,
                                       XIGrabModeAsync, XIGrabModeAsync, False, &mask);
        if (st == GrabSuccess) {
            XIUngrabDevice(display, id, CurrentTime);
            XSync(display, False);
            return "ok free";
        }
        if (st == AlreadyGrabbed || st == GrabFrozen) return "ok grabbed";
        return "error grab answered " + std::to_string(st);
    }
    if (cmd == "pointer") {
        int id = 0;
        in >> id;
        Window root = 0, child = 0;
        double rootX = 0, rootY = 0, winX = 0, winY = 0;
        XIButtonState buttons{};
        XIModifierState mods{};
        XIGroupState group{};
        if (!XIQueryPointer(display, id, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &winX, &winY,
                            &buttons, &mods, &group))
            return "error no pointer " + std::to_string(id);
        std::free(buttons.mask);
        return "ok " + std::to_string(static_cast<int>(rootX)) + " " + std::to_string(static_cast<int>(rootY));
    }
    return "error unknown command: " + cmd;
}

}  // namespace

int main() {
    display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "xi_devices: cannot open the display\n");
        return 1;
    }
    int event = 0, error = 0, major = 2, minor = 2;
    if (!XQueryExtension(display, "XInputExtension", &xiOpcode, &event, &error) ||
        XIQueryVersion(display, &major, &minor) != Success) {
        std::fprintf(stderr, "xi_devices: no X Input 2 on the display\n");
        return 1;
    }
    int tevent = 0, terror = 0, tmajor = 0, tminor = 0;
    if (!XTestQueryExtension(display, &tevent, &terror, &tmajor, &tminor)) {
        std::fprintf(stderr, "xi_devices: no XTEST on the display\n");
        return 1;
    }
    XSetErrorHandler(recordError);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "quit") break;
        if (line.empty()) continue;
        std::cout << run(line) << std::endl;
    }
    XCloseDisplay(display);
    return 0;
}
