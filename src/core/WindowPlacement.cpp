/*
 * Computes window positions from rectangles alone: docking a child beside the main window,
 * carrying it along when that window moves, and deciding whether a stored position is still
 * usable.
 */
#include "core/WindowPlacement.h"

namespace {

bool isDocked(const Rect& main, const Rect& child)
{
    return child.right == main.left || child.bottom == main.top || child.left == main.right || child.top == main.bottom;
}

void moveTo(Rect& r, int left, int top)
{
    r.offset(left - r.left, top - r.top);
}

} // namespace

Rect AlignChildRect(const Rect& main, const Rect& child, const Rect& visible, bool verticalPlacement)
{
    Rect r = child;
    if (!isDocked(main, r))
        moveTo(r, main.left, main.bottom);
    // With the main window from 1600 to 1900 and a visible right edge of 1920, a child 500 wide at
    // 1600 would end at 2100, so it is right-aligned to start at 1400.
    if (r.width() > main.width()) {
        if (r.right > visible.right)
            moveTo(r, main.right - r.width(), r.top);
        if (r.left < visible.left)
            moveTo(r, main.left, r.top);
    }
    if (verticalPlacement) {
        if (r.top < visible.top)
            moveTo(r, r.left, main.bottom);
        if (r.bottom > visible.bottom)
            moveTo(r, r.left, main.top - r.height());
    }
    return r;
}

Rect FollowMainRect(const Rect& oldMain, const Rect& newMain, const Rect& child)
{
    Rect r = child;
    if (isDocked(oldMain, child))
        r.offset(newMain.left - oldMain.left, newMain.top - oldMain.top);
    return r;
}

std::optional<WindowCorner> RestoredWindowCorner(const Rect& saved, const Rect& desktop)
{
    if (saved.isEmpty())
        return std::nullopt;
    const int x = saved.centerX();
    const int y = saved.centerY();
    // The right and bottom edges are exclusive: on a desktop from 0 to 1920 a centre at x 1920 is
    // outside.
    if (x < desktop.left || x >= desktop.right || y < desktop.top || y >= desktop.bottom)
        return std::nullopt;
    return WindowCorner {saved.left, saved.top};
}
