/*
 * Answers the requests the header declares over one XCB connection, opened on first use and kept
 * for the life of the process. Every request goes through connection(), which turns a failed or
 * broken connection into null, so each call then answers unknown, 0 or false. Each reply is taken
 * at once together with its error slot, so an X error comes back to the calling function and never
 * reaches any handler. After each round trip, dropUnasked empties the event queue, and requests
 * that change the server go checked through allTaken, which waits for every result. On other
 * platforms each function is a stub that answers as if there were no server.
 */
#include "lookandfeel/XServerQueries.h"

#include <juce_core/juce_core.h>

#if JUCE_LINUX || JUCE_BSD
 #include <cstdlib>
 #include <cstring>
 #include <map>
 #include <memory>
 #include <mutex>
 #include <string>
 #include <xcb/xcb.h>

namespace xserver
{
namespace
{
// The connection and the screen number xcb_connect reported for DISPLAY; a null connection stands
// for no server.
struct Connection
{
    xcb_connection_t* connection = nullptr;
    int screen = 0; // the one DISPLAY names, as Xlib's default screen
};

// Open for the life of the process (the server closes it with the process): a plug-in cannot know
// when the last of its instances in a host is gone.
const Connection& opened()
{
    // Made once, thread-safely, on the first call; a failed connect is not retried, so every later
    // call sees the null connection.
    static const Connection c = []
    {
        Connection made;
        // A null display name makes XCB read DISPLAY, and the screen number it names is written
        // into made.screen.
        auto* opened = xcb_connect (nullptr, &made.screen);
        if (xcb_connection_has_error (opened) != 0)
        {
            // Even a failed connect returns an object that has to be released with xcb_disconnect.
            xcb_disconnect (opened);
            return Connection {};
        }
        made.connection = opened;
        return made;
    }();
    return c;
}

xcb_connection_t* connection()
{
    auto* c = opened().connection;
    // A connection can also break later, for instance when the server goes away; from then on this
    // answers null and every request answers as if there were no server.
    return c != nullptr && xcb_connection_has_error (c) == 0 ? c : nullptr;
}

struct FreeDeleter
{
    // XCB hands out replies and errors allocated with malloc, so they are released with free.
    void operator() (void* p) const noexcept { std::free (p); }
};
template <typename T>
using Owned = std::unique_ptr<T, FreeDeleter>;

// Errors of checked requests and replies come back to their callers; anything else the server
// sends is dropped here so that it cannot pile up: nothing is selected, but the server sends every
// client MappingNotify, and an error of a request made unchecked by mistake would land here too.
void dropUnasked (xcb_connection_t* c)
{
    while (auto* event = xcb_poll_for_event (c))
        std::free (event);
}

// Whether every one of the requests was taken without an error.
template <typename... Cookies>
bool allTaken (xcb_connection_t* c, Cookies... cookies)
{
    bool taken = true;
    for (auto cookie : { cookies... })
        taken = Owned<xcb_generic_error_t> (xcb_request_check (c, cookie)) == nullptr && taken;
    dropUnasked (c);
    return taken;
}
} // namespace

bool available() { return connection() != nullptr; }

MapState mapStateOf (WindowId window)
{
    auto* c = connection();
    if (c == nullptr || window == 0)
        return MapState::unknown;
    xcb_generic_error_t* error = nullptr;
    // Sends the request and waits for its reply in one step; on failure the reply is null and the
    // error lands in error, which is freed just below.
    const Owned<xcb_get_window_attributes_reply_t> reply (
        xcb_get_window_attributes_reply (c, xcb_get_window_attributes (c, window), &error));
    std::free (error);
    dropUnasked (c);
    if (reply == nullptr)
        return MapState::unknown;
    // XCB_MAP_STATE_UNMAPPED and XCB_MAP_STATE_UNVIEWABLE both count as unviewable.
    return reply->map_state == XCB_MAP_STATE_VIEWABLE ? MapState::viewable : MapState::unviewable;
}

std::optional<Tree> treeOf (WindowId window)
{
    auto* c = connection();
    if (c == nullptr || window == 0)
        return std::nullopt;
    xcb_generic_error_t* error = nullptr;
    const Owned<xcb_query_tree_reply_t> reply (xcb_query_tree_reply (c, xcb_query_tree (c, window), &error));
    std::free (error);
    dropUnasked (c);
    if (reply == nullptr)
        return std::nullopt;
    Tree tree;
    tree.root = reply->root;
    tree.parent = reply->parent;
    // The children are copied out of the reply because the reply is freed when the function
    // returns.
    const auto* children = xcb_query_tree_children (reply.get());
    tree.children.assign (children, children + xcb_query_tree_children_length (reply.get()));
    return tree;
}

WindowId rootWindow()
{
    auto* c = connection();
    if (c == nullptr)
        return 0;
    auto screen = xcb_setup_roots_iterator (xcb_get_setup (c));
    // Steps through the setup's screen list to the number DISPLAY named; a number past the last
    // screen leaves rem at 0, and the answer is then 0.
    for (int i = 0; i < opened().screen && screen.rem > 0; ++i)
        xcb_screen_next (&screen);
    return screen.rem > 0 ? screen.data->root : 0;
}

WindowId inputFocus()
{
    auto* c = connection();
    if (c == nullptr)
        return 0;
    xcb_generic_error_t* error = nullptr;
    const Owned<xcb_get_input_focus_reply_t> reply (xcb_get_input_focus_reply (c, xcb_get_input_focus (c), &error));
    std::free (error);
    dropUnasked (c);
    // PointerRoot focus counts as no window, as the header says; a focus of None is already 0.
    if (reply == nullptr || reply->focus == XCB_INPUT_FOCUS_POINTER_ROOT)
        return 0;
    return reply->focus;
}

bool isInside (WindowId window, WindowId possibleChild)
{
    // Walks up from possibleChild, one treeOf round trip per level, until it meets window or
    // reaches a window whose parent is the root; a top-level window is still compared, but the
    // root itself never is.
    for (auto w = possibleChild; window != 0 && w != 0;)
    {
        if (w == window)
            return true;
        const auto tree = treeOf (w);
        if (! tree || tree->parent == tree->root)
            return false;
        w = tree->parent;
    }
    return false;
}

bool setInputFocus (WindowId window, std::uint32_t time)
{
    auto* c = connection();
    if (c == nullptr || window == 0)
        return false;
    // XCB_INPUT_FOCUS_PARENT is the revert-to mode: the focus passes to the parent if window
    // becomes unviewable.
    return allTaken (c, xcb_set_input_focus_checked (c, XCB_INPUT_FOCUS_PARENT, window, time));
}

AtomId atomIfExists (const char* name)
{
    auto* c = connection();
    if (c == nullptr || name == nullptr)
        return 0;

    // An atom lives as long as the server: one found is kept, one missing is asked for again.
    static std::mutex knownLock;
    static std::map<std::string, AtomId> known;
    {
        // The lock covers only the map and not the round trip, so two threads may ask for the same
        // name at once; emplace then keeps the first answer.
        const std::lock_guard<std::mutex> lock (knownLock);
        if (const auto found = known.find (name); found != known.end())
            return found->second;
    }

    xcb_generic_error_t* error = nullptr;
    const Owned<xcb_intern_atom_reply_t> reply (
        xcb_intern_atom_reply (c, xcb_intern_atom (c, 1, (std::uint16_t) std::strlen (name), name), &error));
    std::free (error);
    dropUnasked (c);
    const auto atom = reply != nullptr ? (AtomId) reply->atom : 0;
    // Only atoms that were found are cached: one missing now may be created later by another
    // client.
    if (atom != 0)
    {
        const std::lock_guard<std::mutex> lock (knownLock);
        known.emplace (name, atom);
    }
    return atom;
}

namespace
{
Owned<xcb_get_property_reply_t> getProperty (WindowId window, AtomId property, AtomId type, std::uint32_t length)
{
    auto* c = connection();
    if (c == nullptr || window == 0 || property == 0)
        return nullptr;
    xcb_generic_error_t* error = nullptr;
    Owned<xcb_get_property_reply_t> reply (
        xcb_get_property_reply (c, xcb_get_property (c, 0, window, property, type, 0, length), &error));
    std::free (error);
    dropUnasked (c);
    return reply;
}
} // namespace

bool hasProperty (WindowId window, AtomId property)
{
    // A length of 0 asks for no data, only the reply's type, which is XCB_NONE when the window
    // lacks the property.
    const auto reply = getProperty (window, property, XCB_GET_PROPERTY_TYPE_ANY, 0);
    return reply != nullptr && reply->type != XCB_NONE;
}

std::optional<std::uint32_t> property32 (WindowId window, AtomId property, AtomId type)
{
    const auto reply = getProperty (window, property, type, 1);
    // One 32-bit unit is requested, so a matching property yields at least four bytes; a different
    // type, a different format or a shorter value answers nothing.
    if (reply == nullptr || reply->type != type || reply->format != 32 || xcb_get_property_value_length (reply.get()) < 4)
        return std::nullopt;
    std::uint32_t value = 0;
    std::memcpy (&value, xcb_get_property_value (reply.get()), sizeof (value));
    return value;
}

bool setTransientFor (WindowId window, WindowId owner)
{
    auto* c = connection();
    if (c == nullptr || window == 0 || owner == 0)
        return false;
    // Replaces any earlier value with a single 32-bit WINDOW item holding the owner's id.
    return allTaken (c, xcb_change_property_checked (c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_TRANSIENT_FOR,
                                                     XCB_ATOM_WINDOW, 32, 1, &owner));
}

bool mapRaised (WindowId window)
{
    auto* c = connection();
    if (c == nullptr || window == 0)
        return false;
    const std::uint32_t above[] = { XCB_STACK_MODE_ABOVE };
    // The raise is sent before the map, and both requests are checked; the answer is true only
    // when neither one failed.
    return allTaken (c, xcb_configure_window_checked (c, window, XCB_CONFIG_WINDOW_STACK_MODE, above),
                     xcb_map_window_checked (c, window));
}

bool unmap (WindowId window)
{
    auto* c = connection();
    if (c == nullptr || window == 0)
        return false;
    return allTaken (c, xcb_unmap_window_checked (c, window));
}

bool stackBelow (WindowId window, WindowId sibling)
{
    auto* c = connection();
    if (c == nullptr || window == 0 || sibling == 0)
        return false;
    // Value order follows the mask bits: sibling before stack mode.
    const std::uint32_t values[] = { sibling, XCB_STACK_MODE_BELOW };
    return allTaken (c, xcb_configure_window_checked (c, window, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values));
}
} // namespace xserver

#else

namespace xserver
{
bool available() { return false; }
MapState mapStateOf (WindowId) { return MapState::unknown; }
std::optional<Tree> treeOf (WindowId) { return std::nullopt; }
WindowId rootWindow() { return 0; }
WindowId inputFocus() { return 0; }
bool isInside (WindowId, WindowId) { return false; }
bool setInputFocus (WindowId, std::uint32_t) { return false; }
AtomId atomIfExists (const char*) { return 0; }
bool hasProperty (WindowId, AtomId) { return false; }
std::optional<std::uint32_t> property32 (WindowId, AtomId, AtomId) { return std::nullopt; }
bool setTransientFor (WindowId, WindowId) { return false; }
bool mapRaised (WindowId) { return false; }
bool unmap (WindowId) { return false; }
bool stackBelow (WindowId, WindowId) { return false; }
} // namespace xserver

#endif
