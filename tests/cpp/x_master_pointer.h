// A master pointer added to an X server for tests and benchmarks, with the XTEST slave that XTest
// then drives as a device of its own. Include it last: Xlib's macros (None, Status, Bool) would
// break the C++ headers after it.
#pragma once

#include <string>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace tarnix::testing {

// The id of the new master's XTEST slave ("NAME XTEST pointer"), -1 when none came.
inline int addMasterPointer(Display* display, const std::string& name) {
    XIAddMasterInfo add{};
    add.type = XIAddMaster;
    add.name = const_cast<char*>(name.c_str());
    add.send_core = True;
    add.enable = True;
    XIChangeHierarchy(display, reinterpret_cast<XIAnyHierarchyChangeInfo*>(&add), 1);
    XSync(display, False);
    int n = 0;
    XIDeviceInfo* info = XIQueryDevice(display, XIAllDevices, &n);
    int slave = -1;
    for (int i = 0; i < n; ++i) {
        if (name + " XTEST pointer" == info[i].name) slave = info[i].deviceid;
    }
    XIFreeDeviceInfo(info);
    return slave;
}

}  // namespace tarnix::testing
