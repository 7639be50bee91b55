#include "x11_window_kind.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <mutex>

#include "x11_windows.h"

namespace tarnix {

namespace {

// A connection of its own, over xcb: an error of a request on it comes back with the reply, and
// never reaches the process-wide Xlib error handler, which belongs to AWT.
struct Connection {
    std::mutex lock;
    bool opened = false;
    xcb_connection_t* c = nullptr;
    xcb_atom_t wmState = XCB_ATOM_NONE;
};

Connection& connection() {
    static Connection* conn = new Connection;  // a library thread may still ask at exit
    return *conn;
}

// Under the lock.
xcb_connection_t* open(Connection& conn) {
    if (conn.opened) return conn.c;
    conn.opened = true;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) {
        xcb_disconnect(c);
        return nullptr;
    }
    conn.wmState = x11::wmStateAtom(c);
    conn.c = c;
    return c;
}

bool exists(xcb_connection_t* c, xcb_window_t window) {
    xcb_generic_error_t* error = nullptr;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), &error);
    std::free(error);
    const bool found = tree != nullptr;
    std::free(tree);
    return found;
}

}  // namespace

bool x11IsChildWindow(WindowHandle window) {
    if (window == 0 || window > 0xFFFFFFFFu) return false;
    Connection& conn = connection();
    std::lock_guard<std::mutex> lock(conn.lock);
    xcb_connection_t* c = open(conn);
    if (c == nullptr) return false;
    const auto w = static_cast<xcb_window_t>(window);
    return exists(c, w) && x11::frameOf(c, conn.wmState, w) == XCB_WINDOW_NONE;
}

}  // namespace tarnix
