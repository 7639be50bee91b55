#include "x11_xinput2_devices.h"

#include <xcb/xinput.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace tarnix::x11 {

namespace {

struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};

double fromFixed(xcb_input_fp3232_t v) { return v.integral + v.frac / 4294967296.0; }

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

Pointer pointerOf(const xcb_input_xi_device_info_t* info) {
    Pointer p;
    p.id = info->deviceid;
    p.name.assign(xcb_input_xi_device_info_name(info), xcb_input_xi_device_info_name_length(info));
    // The server names the XTest device of master "M" "M XTEST pointer".
    p.xtest = endsWith(p.name, " XTEST pointer");
    for (auto it = xcb_input_xi_device_info_classes_iterator(info); it.rem > 0; xcb_input_device_class_next(&it)) {
        if (it.data->type != XCB_INPUT_DEVICE_CLASS_TYPE_VALUATOR) continue;
        const auto* v = reinterpret_cast<const xcb_input_valuator_class_t*>(it.data);
        if (v->number > 1) continue;
        Axis& axis = v->number == 0 ? p.x : p.y;
        axis.present = true;
        axis.absolute = v->mode == XCB_INPUT_VALUATOR_MODE_ABSOLUTE;
        axis.min = fromFixed(v->min);
        axis.max = fromFixed(v->max);
        axis.value = fromFixed(v->value);
    }
    return p;
}

bool isSlavePointer(const xcb_input_xi_device_info_t* info) {
    if (info->type == XCB_INPUT_DEVICE_TYPE_SLAVE_POINTER) return true;
    if (info->type != XCB_INPUT_DEVICE_TYPE_FLOATING_SLAVE) return false;
    // A floating slave is a pointer when it has buttons, a keyboard when it has keys.
    for (auto it = xcb_input_xi_device_info_classes_iterator(info); it.rem > 0; xcb_input_device_class_next(&it)) {
        if (it.data->type == XCB_INPUT_DEVICE_CLASS_TYPE_BUTTON) return true;
    }
    return false;
}

}  // namespace

std::vector<Pointer> queryPointers(xcb_connection_t* connection) {
    std::vector<Pointer> out;
    std::unique_ptr<xcb_input_xi_query_device_reply_t, FreeReply> reply(xcb_input_xi_query_device_reply(
        connection, xcb_input_xi_query_device(connection, XCB_INPUT_DEVICE_ALL), nullptr));
    if (!reply) return out;
    for (auto it = xcb_input_xi_query_device_infos_iterator(reply.get()); it.rem > 0;
         xcb_input_xi_device_info_next(&it)) {
        if (!it.data->enabled || !isSlavePointer(it.data)) continue;
        Pointer p = pointerOf(it.data);
        if (p.x.present && p.y.present) out.push_back(std::move(p));
    }
    std::sort(out.begin(), out.end(), [](const Pointer& a, const Pointer& b) { return a.id < b.id; });
    return out;
}

}  // namespace tarnix::x11
