// The evdev input system's window side, from the X server: a Java program on a Wayland desktop
// is an X client of Xwayland, whose focus events its windows get as on any X server. The same
// window rules as X Input 2's, through the same X11 helpers.
#include <fcntl.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "../../input/diagnostics.h"
#include "../posix/posix_events.h"
#include "../x11/x11_windows.h"
#include "../x11/x11_xinput2_devices.h"
#include "evdev.h"
#include "evdev_devices.h"
#include "evdev_kernel.h"
#include "evdev_shell.h"

namespace tarnix {

namespace {

struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

xcb_connection_t* connectDisplay(evdev::ScreenSize* screen) {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return nullptr;
    }
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem > 0; ++i) xcb_screen_next(&it);
    if (it.rem == 0) {
        xcb_disconnect(c);
        return nullptr;
    }
    if (screen != nullptr) *screen = {it.data->width_in_pixels, it.data->height_in_pixels};
    return c;
}

// Questions on one connection, which any thread may use; the focus events on a second, which
// only the shell's thread reads, so that no reply waited for takes an event off its socket.
class XFocus final : public evdev::Focus {
public:
    ~XFocus() override {
        if (events_ != nullptr) xcb_disconnect(events_);
        if (queries_ != nullptr) xcb_disconnect(queries_);
    }

    bool connect() {
        queries_ = connectDisplay(&screen_);
        events_ = connectDisplay(nullptr);
        if (queries_ == nullptr || events_ == nullptr) return false;
        wmState_ = x11::wmStateAtom(queries_);
        return true;
    }

    HResult checkWindow(WindowHandle window) override {
        if (window == 0) return di::kInvalidArg;
        return frameOf(window) != XCB_WINDOW_NONE ? di::kOk : di::kHandle;
    }

    bool isForeground(WindowHandle window) override {
        const xcb_window_t frame = frameOf(window);
        return frame != XCB_WINDOW_NONE && x11::hasInputFocus(queries_, frame);
    }

    bool watch(WindowHandle window) override {
        watched_ = frameOf(window);
        if (watched_ == XCB_WINDOW_NONE) return false;
        // Selected before the focus is asked for: a focus that went in between would never be
        // told of.
        x11::selectFocusChange(events_, watched_);
        // What the wait for that answer queued came before the look at the focus below, which
        // covers it; it would not make the socket readable again. Nothing more is read off the
        // socket here: an event that comes after the look must wake the shell.
        while (xcb_generic_event_t* e = xcb_poll_for_queued_event(events_)) std::free(e);
        return x11::hasInputFocus(queries_, watched_);
    }

    int fd() override { return xcb_get_file_descriptor(events_); }

    bool drain() override {
        bool focusEvent = false;
        while (xcb_generic_event_t* e = xcb_poll_for_event(events_)) {
            const uint8_t type = e->response_type & 0x7F;
            focusEvent |= type == XCB_FOCUS_OUT || type == XCB_FOCUS_IN;
            std::free(e);
        }
        return focusEvent;
    }

    bool focusHeld() override { return watched_ != XCB_WINDOW_NONE && x11::hasInputFocus(queries_, watched_); }

    bool alive() override { return xcb_connection_has_error(events_) == 0; }

    evdev::ScreenSize screen() override { return screen_; }

private:
    xcb_window_t frameOf(WindowHandle window) {
        return x11::frameOfHandle(queries_, wmState_, window);
    }

    xcb_connection_t* queries_ = nullptr;
    xcb_connection_t* events_ = nullptr;
    xcb_atom_t wmState_ = XCB_ATOM_NONE;
    evdev::ScreenSize screen_;
    xcb_window_t watched_ = XCB_WINDOW_NONE;  // the thread's
};

HResult createEvdev(ModuleHandle, uint32_t version, InputInterface** out) {
    if (out == nullptr) return di::kInvalidArg;
    auto focus = std::make_unique<XFocus>();
    if (!focus->connect()) {
        diag("No X display for the window that the mice read through evdev are bound to\n");
        return di::kFail;
    }
    return hub::createInterface(evdev::makeShell(std::move(focus)), posixServices, version, out);
}

}  // namespace

const DirectInput8& evdevDirectInput8() {
    static const DirectInput8 operations = hub::operations(createEvdev);
    return operations;
}

namespace evdev {

bool onlyXwaylandPointers(const std::vector<std::string>& names) {
    if (names.empty()) return false;
    for (const std::string& name : names) {
        if (name.compare(0, 9, "xwayland-") != 0) return false;
    }
    return true;
}

bool preferredOverXInput2() {
    xcb_connection_t* c = connectDisplay(nullptr);
    if (c == nullptr) return false;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_input_id);
    Reply<xcb_input_xi_query_version_reply_t> version(
        ext != nullptr && ext->present ? xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr)
                                       : nullptr);
    std::vector<std::string> names;
    if (version) {
        for (const x11::Pointer& p : x11::queryPointers(c)) {
            if (!p.xtest) names.push_back(p.name);
        }
    }
    xcb_disconnect(c);
    return preferredOverXInput2(names);
}

bool preferredOverXInput2(const std::vector<std::string>& names) {
    if (!onlyXwaylandPointers(names)) return false;
    const Kernel& k = kernel();
    const std::string r = root();
    std::string unreadable;
    for (const DeviceRecord& mouse : listMice(r)) {
        const std::string path = "/dev/input/" + mouse.node;
        const int fd = k.open(((r == "/" ? "" : r) + path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            k.close(fd);
            return true;
        }
        if ((errno == EACCES || errno == EPERM) && unreadable.empty()) unreadable = path;
    }
    if (!unreadable.empty()) {
        diag("Xwayland tells no mice apart, and the mouse %s cannot be read (permission denied): add the user to "
             "the \"input\" group, or give access to it with a udev rule, and log in again; using X Input 2\n",
             unreadable.c_str());
    }
    return false;
}

}  // namespace evdev
}  // namespace tarnix
