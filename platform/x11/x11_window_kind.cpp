#include "x11_window_kind.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <mutex>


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
    static const char kWmState[] = "WM_STATE";
    xcb_generic_error_t* error = nullptr;
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof kWmState - 1, kWmState), &error);
    std::free(error);
    if (atom != nullptr) {
        conn.wmState = atom->atom;
        std::free(atom);
    }
    conn.c = c;
    return c;
}

bool hasWmState(xcb_connection_t* c, xcb_atom_t wmState, xcb_window_t window) {
    if (wmState == XCB_ATOM_NONE) return false;
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), &error);
    std::free(error);
    if (reply == nullptr) return false;
    const bool has = reply->type != XCB_ATOM_NONE;
    std::free(reply);
    return has;
}

// The parent of a window and the root of its screen; XCB_WINDOW_NONE when it does not exist.
xcb_window_t parentOf(xcb_connection_t* c, xcb_window_t window, xcb_window_t& root) {
    xcb_generic_error_t* error = nullptr;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), &error);
    std::free(error);
    if (tree == nullptr) return XCB_WINDOW_NONE;
    root = tree->root;
    const xcb_window_t parent = tree->parent;
    std::free(tree);
    return parent;
}

}  // namespace

bool x11IsChildWindow(WindowHandle window) {
    if (window == 0 || window > 0xFFFFFFFFu) return false;
    Connection& conn = connection();
    std::lock_guard<std::mutex> lock(conn.lock);
    xcb_connection_t* c = open(conn);
    if (c == nullptr) return false;
    const auto w = static_cast<xcb_window_t>(window);
    xcb_window_t root = XCB_WINDOW_NONE;
    const xcb_window_t parent = parentOf(c, w, root);
    if (parent == XCB_WINDOW_NONE || parent == root) return false;
    if (hasWmState(c, conn.wmState, w)) return false;
    // A window right inside a top-level window is taken for that window's client area: an AWT
    // frame has one, the parent of its components, where a Win32 frame draws into its own window.
    xcb_window_t parentRoot = XCB_WINDOW_NONE;
    const xcb_window_t grandparent = parentOf(c, parent, parentRoot);
    if (grandparent == XCB_WINDOW_NONE) return false;
    const bool parentTopLevel = grandparent == parentRoot || hasWmState(c, conn.wmState, parent);
    return !parentTopLevel;
}

}  // namespace tarnix
