/*
 * Reads the X server's device list into Pointer records and asks, device by device, for the button
 * map and the driver's properties. queryPointers filters and sorts the list that the other
 * functions work from. propertyAtoms has to run before deviceProperties, which takes its atoms,
 * and pointerKeys then pairs pointers and properties by index, so both lists must be in the same
 * order. Replies are awaited in place, and one that fails leaves empty or default values.
 */
#include "x11_xinput2_devices.h"

#include <xcb/xinput.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace tarnix::x11 {

namespace {

struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};

// The integral part is signed and the fraction is always added, in units of 1/2^32: -1.5 arrives
// as integral -2 with a fraction of one half.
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
    // For a slave the attachment is its master's id. A floating slave has no master, so the field
    // stays 0, which buttonMap relies on to skip the core mapping.
    if (info->type == XCB_INPUT_DEVICE_TYPE_SLAVE_POINTER) p.master = info->attachment;
    // Classes differ in length, so only the iterator can step through them; the type in the common
    // header decides which struct the entry may be cast to.
    for (auto it = xcb_input_xi_device_info_classes_iterator(info); it.rem > 0; xcb_input_device_class_next(&it)) {
        if (it.data->type == XCB_INPUT_DEVICE_CLASS_TYPE_SCROLL) {
            const auto* sc = reinterpret_cast<const xcb_input_scroll_class_t*>(it.data);
            const double increment = fromFixed(sc->increment);
            // takeWheel divides by the increment, so a scroll class with zero is dropped here.
            if (increment != 0) {
                p.scrolls.push_back({sc->number, sc->scroll_type == XCB_INPUT_SCROLL_TYPE_HORIZONTAL, increment});
            }
            continue;
        }
        if (it.data->type != XCB_INPUT_DEVICE_CLASS_TYPE_VALUATOR) continue;
        const auto* v = reinterpret_cast<const xcb_input_valuator_class_t*>(it.data);
        // Scroll valuators are also announced as plain valuators, under their own numbers; only 0
        // and 1 are position axes.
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

// Master pointers are turned away: they repeat the motion of their slaves, which would then count
// twice.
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

std::vector<uint8_t> buttonMap(xcb_connection_t* connection, const Pointer& pointer) {
    // The id of the virtual core pointer, the first master, in every X server.
    constexpr uint16_t kVirtualCorePointer = 2;
    // Both mappings are requested before either reply is awaited, which saves a round trip. The
    // XI1 request carries the device id in eight bits.
    const auto deviceCookie = xcb_input_get_device_button_mapping(connection, static_cast<uint8_t>(pointer.id));
    const bool core = pointer.master == kVirtualCorePointer;
    xcb_get_pointer_mapping_cookie_t coreCookie{};
    if (core) coreCookie = xcb_get_pointer_mapping(connection);
    std::vector<uint8_t> device;
    std::unique_ptr<xcb_input_get_device_button_mapping_reply_t, FreeReply> deviceReply(
        xcb_input_get_device_button_mapping_reply(connection, deviceCookie, nullptr));
    if (deviceReply) {
        const uint8_t* m = xcb_input_get_device_button_mapping_map(deviceReply.get());
        device.assign(m, m + xcb_input_get_device_button_mapping_map_length(deviceReply.get()));
    }
    std::vector<uint8_t> master;
    if (core) {
        std::unique_ptr<xcb_get_pointer_mapping_reply_t, FreeReply> coreReply(
            xcb_get_pointer_mapping_reply(connection, coreCookie, nullptr));
        if (coreReply) {
            const uint8_t* m = xcb_get_pointer_mapping_map(coreReply.get());
            master.assign(m, m + xcb_get_pointer_mapping_map_length(coreReply.get()));
        }
    }
    // Replies list button b + 1 at index b; the map made here is indexed by the button itself.
    const size_t buttons = std::max(device.size(), master.size());
    // One entry more than there are buttons, since index 0 stands for no button and stays 0.
    std::vector<uint8_t> map(buttons + 1, 0);
    bool identity = true;
    for (size_t b = 1; b <= buttons; ++b) {
        // The device's map applies first and the core map to its result. With device {3,2,1} and
        // core {1,3,2}, button 1 becomes 3 and then 2, so map[1] is 2. A button disabled by the
        // device stays 0, and a number past the end of either map passes through that map
        // unchanged.
        size_t to = b <= device.size() ? device[b - 1] : b;
        if (to != 0 && to <= master.size()) to = master[to - 1];
        map[b] = static_cast<uint8_t>(to);
        identity = identity && to == b;
    }
    // deviceButtonReport leaves a button beyond the map's size as it is, so an empty map means the
    // same as an identity map.
    if (identity) map.clear();
    return map;
}

std::vector<Pointer> queryPointers(xcb_connection_t* connection) {
    std::vector<Pointer> out;
    std::unique_ptr<xcb_input_xi_query_device_reply_t, FreeReply> reply(xcb_input_xi_query_device_reply(
        connection, xcb_input_xi_query_device(connection, XCB_INPUT_DEVICE_ALL), nullptr));
    if (!reply) return out;
    for (auto it = xcb_input_xi_query_device_infos_iterator(reply.get()); it.rem > 0;
         xcb_input_xi_device_info_next(&it)) {
        if (!it.data->enabled || !isSlavePointer(it.data)) continue;
        Pointer p = pointerOf(it.data);
        // A device lacking either axis is left out, for instance one that only has buttons.
        if (p.x.present && p.y.present) out.push_back(std::move(p));
    }
    // The order by id makes the numbering in pointerKeys independent of the order in which the
    // server lists devices.
    std::sort(out.begin(), out.end(), [](const Pointer& a, const Pointer& b) { return a.id < b.id; });
    return out;
}

namespace {

// The third argument, 1, asks for the atom only if it exists: an unknown name comes back as None
// and is not created on the server.
xcb_atom_t existingAtom(xcb_connection_t* c, const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

using PropertyReply = std::unique_ptr<xcb_input_xi_get_property_reply_t, FreeReply>;

// Asked only for an atom the server knows: an error reply would land in the event queue of a
// connection whose events nobody reads.
xcb_input_xi_get_property_cookie_t askProperty(xcb_connection_t* c, uint16_t device, xcb_atom_t atom,
                                               uint32_t length) {
    // The zeroed cookie stands for no request and must not be waited on; propertyReply avoids that
    // by testing the same atom.
    xcb_input_xi_get_property_cookie_t cookie{};
    if (atom != XCB_ATOM_NONE) cookie = xcb_input_xi_get_property(c, device, 0, atom, XCB_ATOM_ANY, 0, length);
    return cookie;
}

// Takes the atom given to askProperty along with its cookie. Null covers both an unasked property
// and a failed request, such as for a device unplugged meanwhile.
PropertyReply propertyReply(xcb_connection_t* c, xcb_atom_t atom, xcb_input_xi_get_property_cookie_t cookie) {
    if (atom == XCB_ATOM_NONE) return nullptr;
    xcb_generic_error_t* error = nullptr;
    PropertyReply reply(xcb_input_xi_get_property_reply(c, cookie, &error));
    std::free(error);
    return reply;
}

}  // namespace

PropertyAtoms propertyAtoms(xcb_connection_t* c) {
    return {existingAtom(c, "Device Product ID"), existingAtom(c, "Device Node")};
}

DeviceProperties deviceProperties(xcb_connection_t* c, const PropertyAtoms& atoms, uint16_t device) {
    DeviceProperties out;
    // Both asked before either answer is awaited: one round trip.
    const auto ids = askProperty(c, device, atoms.productId, 2);
    const auto node = askProperty(c, device, atoms.node, 64);
    PropertyReply idsReply = propertyReply(c, atoms.productId, ids);
    PropertyReply nodeReply = propertyReply(c, atoms.node, node);
    // Format and count are checked before the cast, since a missing property still gets a reply,
    // with format 0 and no items.
    if (idsReply && idsReply->format == 32 && idsReply->num_items >= 2) {
        const auto* v = static_cast<const uint32_t*>(xcb_input_xi_get_property_items(idsReply.get()));
        out.vendorId = static_cast<uint16_t>(v[0]);
        out.productId = static_cast<uint16_t>(v[1]);
    }
    if (nodeReply && nodeReply->format == 8 && nodeReply->num_items > 0) {
        const auto* text = static_cast<const char*>(xcb_input_xi_get_property_items(nodeReply.get()));
        // The text need not end in a null byte, so the item count bounds the search for one.
        out.node.assign(text, strnlen(text, nodeReply->num_items));
    }
    return out;
}

std::vector<std::string> pointerKeys(const std::vector<Pointer>& pointers,
                                     const std::vector<DeviceProperties>& properties) {
    std::vector<std::string> keys;
    for (size_t i = 0; i < pointers.size(); ++i) {
        // A properties list shorter than the pointers is allowed; the rest count as having no
        // node. The reference keeps the conditional's temporary string alive for this pass of the
        // loop.
        const std::string& node = i < properties.size() ? properties[i].node : std::string();
        if (!node.empty()) {
            keys.push_back(pointers[i].name + "|" + node);
            continue;
        }
        // Without a node the name is all there is: devices of the same name by their order.
        int same = 0;
        // Counts earlier pointers of the same name, with or without a node: A, B, A without nodes
        // give A#0, B#0 and A#1.
        for (size_t j = 0; j < i; ++j) same += pointers[j].name == pointers[i].name ? 1 : 0;
        keys.push_back(pointers[i].name + "#" + std::to_string(same));
    }
    return keys;
}

}  // namespace tarnix::x11
