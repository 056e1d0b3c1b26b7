#pragma once

#include "core/Rect.h"

#include <optional>

// Where the program's windows go, as pure rules over rectangles (screen coordinates); the windows
// only apply the result.

// The place of a window of the program (the slides dialog, the first wizard page) beside the main
// window `main`, given the child's current rectangle and the desktop's visible rectangle (the screen
// without the panel strip). A child touching the main window from outside on any edge stays docked
// where it is; any other child goes directly below the main window. A child wider than the main
// window is pulled back inside the visible rectangle horizontally; with vertical placement on, one
// that would leave it at the top goes below the main window and one that would leave it at the
// bottom goes above.
Rect AlignChildRect(const Rect& main, const Rect& child, const Rect& visible, bool verticalPlacement);

// The child's rectangle after the main window moved from `oldMain` to `newMain`: a child docked to
// the old place moves by the same distance, so it stays docked; any other child stays where it is.
Rect FollowMainRect(const Rect& oldMain, const Rect& newMain, const Rect& child);

// The top-left corner at which to restore a window whose stored rectangle is `saved`: none when it
// is empty or its centre lies outside the desktop, so a window never comes back off screen.
struct WindowCorner
{
    int x = 0;
    int y = 0;
    bool operator==(const WindowCorner&) const = default;
};
std::optional<WindowCorner> RestoredWindowCorner(const Rect& saved, const Rect& desktop);
