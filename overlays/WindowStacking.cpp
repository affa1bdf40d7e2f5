#include "overlays/WindowStacking.h"

#include "lookandfeel/XServerQueries.h"

xserver::WindowId windowstacking::nativeWindowOf (const juce::Component& c)
{
    auto* peer = c.getPeer();
    return peer != nullptr ? (xserver::WindowId) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
}

namespace
{
using windowstacking::nativeWindowOf;

// The first ancestor of `w` (or `w` itself) that carries `marker` (0: none does), else the one
// that is a child of the root window; 0 when the server does not know `w` or one of its ancestors
// (the host may destroy its windows at any time).
xserver::WindowId ancestorOf (xserver::WindowId w, xserver::AtomId marker)
{
    for (auto current = w; current != 0;)
    {
        if (marker != 0 && xserver::hasProperty (current, marker))
            return current;
        const auto tree = xserver::treeOf (current);
        if (! tree || tree->parent == 0)
            return 0;
        if (tree->parent == tree->root)
            return current;
        current = tree->parent;
    }
    return 0;
}

// The child of the root window that holds `w`: the window itself without a window manager, the
// frame holding it under a reparenting one.
xserver::WindowId rootChildOf (xserver::WindowId w)
{
    return ancestorOf (w, 0);
}

// The top-level window a window manager knows `w` by: the first ancestor that carries WM_STATE
// (set on every window it manages), or without one the child of the root window. Where no window
// manager ever ran, the atom does not exist and only the second way is asked.
xserver::WindowId clientTopLevelOf (xserver::WindowId w)
{
    return ancestorOf (w, xserver::atomIfExists ("WM_STATE"));
}
} // namespace

namespace windowstacking
{
void makeTransientFor (juce::Component& window, const juce::Component& owner)
{
    const auto w = nativeWindowOf (window);
    const auto o = nativeWindowOf (owner);
    if (w == 0 || o == 0)
        return;
    const auto top = clientTopLevelOf (o);
    if (top == 0 || top == w)
        return;
    xserver::setTransientFor (w, top);
}

void setMapped (juce::Component& window, bool mapped)
{
    if (const auto w = nativeWindowOf (window); w != 0)
        mapped ? xserver::mapRaised (w) : xserver::unmap (w);
}

bool keepAbove (juce::Component& window, const juce::Component& owner)
{
    const auto w = nativeWindowOf (window);
    const auto o = nativeWindowOf (owner);
    if (w == 0 || o == 0)
        return false;

    // A window manager has put the window into a frame of its own: the stacking is its business.
    const auto upper = rootChildOf (w);
    const auto lower = rootChildOf (o);
    if (upper != w || lower == 0 || lower == w)
        return false;

    const auto rootTree = xserver::treeOf (xserver::rootWindow());
    if (! rootTree)
        return false;
    // Bottom first.
    const auto& children = rootTree->children;
    const auto upperAt = std::find (children.begin(), children.end(), upper);
    const auto lowerAt = std::find (children.begin(), children.end(), lower);
    if (upperAt == children.end() || lowerAt == children.end() || upperAt > lowerAt)
        return false;

    if (xserver::mapStateOf (upper) != xserver::MapState::viewable)
        return false;

    // The owner's window is the topmost: a plain raise puts ours directly above it. Otherwise
    // directly under the window that lay above the owner's: no other window moves.
    const auto above = std::next (lowerAt);
    return above == children.end() ? xserver::mapRaised (upper) : xserver::stackBelow (upper, *above);
}
} // namespace windowstacking
