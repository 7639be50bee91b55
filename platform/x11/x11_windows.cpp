/*
 * Finds the top-level window behind a window handle and tells whether the input focus lies within
 * it, by blocking xcb requests on the caller's connection. wmStateAtom supplies the atom that
 * frameOf tests windows with; frameOf looks at the window and its parent, while hasInputFocus
 * climbs from the focused window towards the root. Nothing is remembered between calls, and a
 * failed query reads as no window, no property or no focus.
 */
#include "x11_windows.h"

#include <cstdlib>
#include <memory>

namespace tarnix::x11 {

namespace {

// xcb allocates replies with malloc, so they have to go back through free, not delete.
struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// A walk up the tree ends at the root long before this; it only guards against a server that
// answers with a loop.
constexpr int kMaxDepth = 256;

// The window's parent and root; false when the window does not exist.
bool parentOf(xcb_connection_t* c, xcb_window_t window, xcb_window_t& parent, xcb_window_t& root) {
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
    if (!tree) return false;
    parent = tree->parent;
    root = tree->root;
    return true;
}

bool hasProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    if (property == XCB_ATOM_NONE) return false;
    // A length of zero fetches no data: the reply's type alone tells, being None when the window
    // lacks the property.
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
    return reply && reply->type != XCB_ATOM_NONE;
}

}  // namespace

xcb_atom_t wmStateAtom(xcb_connection_t* c) {
    static const char kName[] = "WM_STATE";
    Reply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof kName - 1, kName), nullptr));
    return atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
}

xcb_window_t frameOf(xcb_connection_t* c, xcb_atom_t wmState, xcb_window_t window) {
    xcb_window_t parent = 0;
    xcb_window_t root = 0;
    if (!parentOf(c, window, parent, root)) return XCB_WINDOW_NONE;
    if (parent == root) return window;
    if (hasProperty(c, window, wmState)) return window;
    // One level up is the limit. With root > 10 > 11 > 12 and no WM_STATE anywhere, 11 yields 10,
    // but 12 yields none, as its grandparent 10 is not the root.
    xcb_window_t grandparent = 0;
    if (!parentOf(c, parent, grandparent, root)) return XCB_WINDOW_NONE;
    if (grandparent == root || hasProperty(c, parent, wmState)) return parent;
    return XCB_WINDOW_NONE;
}

xcb_window_t frameOfHandle(xcb_connection_t* c, xcb_atom_t wmState, uint64_t handle) {
    // Checked before the cast, which would cut 0x100000005 down to window 5.
    if (handle == 0 || handle > 0xFFFFFFFFu) return XCB_WINDOW_NONE;
    return frameOf(c, wmState, static_cast<xcb_window_t>(handle));
}

void selectFocusChange(xcb_connection_t* c, xcb_window_t window) {
    // Our own selection on the window; the toolkit's is its own.
    const uint32_t focusChange = XCB_EVENT_MASK_FOCUS_CHANGE;
    std::free(xcb_request_check(c, xcb_change_window_attributes_checked(c, window, XCB_CW_EVENT_MASK, &focusChange)));
}

bool hasInputFocus(xcb_connection_t* c, xcb_window_t window) {
    Reply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT) return false;
    // Focus often sits on a descendant, so the climb starts there and succeeds on meeting the
    // window.
    xcb_window_t w = focus->focus;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        if (w == window) return true;
        xcb_window_t parent = 0;
        xcb_window_t root = 0;
        if (!parentOf(c, w, parent, root) || parent == XCB_NONE || w == root) return false;
        w = parent;
    }
    return false;
}

}  // namespace tarnix::x11
