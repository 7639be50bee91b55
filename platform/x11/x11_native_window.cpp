// Windows that are not AWT's, on X11: an X window id as a GLFW or SWT window names it, its size,
// and its input focus watched on a connection of the watch's own. xcb, as the X Input 2 shell
// has it: an Xlib error would reach the process-wide handler, which is the toolkit's.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "../../jni/window_platform.h"
#include "x11_windows.h"

namespace tarnix {

struct FocusWatch {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = XCB_WINDOW_NONE;  // the top-level window, which the focus is told of
    int wake = -1;
    bool left = false;  // the focus left since the watch last answered
};

namespace {

struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

xcb_connection_t* connectDisplay() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return nullptr;
    }
    return c;
}

// Whether the event tells that the focus left the window, or a window inside it, for a window
// outside: what AWT tells as a loss. A keyboard grab's focus changes (a menu's, say) are none.
bool focusLeft(const xcb_generic_event_t* e) {
    if ((e->response_type & 0x7F) != XCB_FOCUS_OUT) return false;
    const auto* out = reinterpret_cast<const xcb_focus_out_event_t*>(e);
    return out->detail != XCB_NOTIFY_DETAIL_INFERIOR && out->mode != XCB_NOTIFY_MODE_GRAB &&
           out->mode != XCB_NOTIFY_MODE_UNGRAB;
}

// Takes the events that came, from xcb's queue only (those that came with a reply, which a poll
// of the socket would not see) or from the socket too; notes a loss of the focus. True when
// there were any.
bool takeEvents(FocusWatch& watch, bool fromSocket) {
    bool any = false;
    while (xcb_generic_event_t* e = fromSocket ? xcb_poll_for_event(watch.connection)
                                               : xcb_poll_for_queued_event(watch.connection)) {
        watch.left = watch.left || focusLeft(e);
        std::free(e);
        any = true;
    }
    return any;
}

}  // namespace

WindowHandle nativeWindowToBind(uint64_t handle) {
    xcb_connection_t* c = connectDisplay();
    if (c == nullptr) return 0;
    const xcb_window_t frame = x11::frameOfHandle(c, x11::wmStateAtom(c), handle);
    xcb_disconnect(c);
    return frame == XCB_WINDOW_NONE ? 0 : static_cast<WindowHandle>(frame);
}

bool clientAreaSize(WindowHandle window, int32_t& width, int32_t& height) {
    if (window == 0 || window > 0xFFFFFFFFu) return false;
    xcb_connection_t* c = connectDisplay();
    if (c == nullptr) return false;
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, static_cast<xcb_window_t>(window)), nullptr));
    xcb_disconnect(c);
    if (!geometry) return false;
    width = geometry->width;
    height = geometry->height;
    return true;
}

FocusWatch* openFocusWatch(WindowHandle window) {
    auto watch = std::make_unique<FocusWatch>();
    watch->connection = connectDisplay();
    if (watch->connection == nullptr) return nullptr;
    watch->window = x11::frameOfHandle(watch->connection, x11::wmStateAtom(watch->connection), window);
    watch->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (watch->window == XCB_WINDOW_NONE || watch->wake < 0) {
        closeFocusWatch(watch.release());
        return nullptr;
    }
    // Selected before the first look at the focus, so that no change goes untold after it.
    x11::selectFocusChange(watch->connection, watch->window);
    return watch.release();
}

bool watchedHasFocus(FocusWatch* watch) {
    const bool has = x11::hasInputFocus(watch->connection, watch->window);
    takeEvents(*watch, false);
    watch->left = false;
    return has;
}

// A focus that went and came back before the watch looked is told all the same, as a loss: the
// input system let go of the mice when it saw it go, and they are taken again on the gain that
// the next call answers at once.
int awaitFocusChange(FocusWatch* watch, bool had) {
    xcb_connection_t* c = watch->connection;
    for (;;) {
        if (had && watch->left) {
            watch->left = false;
            return 0;
        }
        // Every focus event only says that something changed: the server's answer says what.
        const bool has = x11::hasInputFocus(c, watch->window);
        if (xcb_connection_has_error(c)) return -1;
        if (has != had) {
            watch->left = false;
            return has ? 1 : 0;
        }
        // A change told after the answer was read with it: asked again.
        if (takeEvents(*watch, false)) continue;
        pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {watch->wake, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            uint64_t count = 0;
            if (read(watch->wake, &count, sizeof count) < 0) {
                // Nothing to take: another reader had it. The wake stands all the same.
            }
            return -1;
        }
        // Reads what came, so that the next poll waits for what comes after it.
        takeEvents(*watch, true);
    }
}

void wakeFocusWatch(FocusWatch* watch) {
    const uint64_t one = 1;
    if (write(watch->wake, &one, sizeof one) < 0) {
        // The counter is full: a wake is pending already.
    }
}

void closeFocusWatch(FocusWatch* watch) {
    if (watch == nullptr) return;
    if (watch->connection != nullptr) xcb_disconnect(watch->connection);
    if (watch->wake >= 0) close(watch->wake);
    delete watch;
}

}  // namespace tarnix
