// Where the slides dialog and the first wizard page go beside the main window, and where the main
// window comes back at the next start.
#include "core/WindowPlacement.h"

#include <gtest/gtest.h>

#include <ostream>

// GoogleTest prints a Rect through this operator when a comparison fails; without it the message
// would show raw bytes.
static std::ostream& operator<<(std::ostream& out, const Rect& r)
{
    return out << '(' << r.left << ',' << r.top << ',' << r.right << ',' << r.bottom << ')';
}

// A child that touches an edge of the main window stays; one that is apart or overlaps goes below
// it, left sides aligned. The undocked child, 300 by 300, lands at main's left 100 and bottom 220,
// giving {100, 220, 400, 520}.
TEST(WindowPlacementTest, ChildWindowsDockOrGoBesideTheMainWindow)
{
    const Rect visible {0, 0, 1920, 1040}; // a panel strip at the bottom
    const Rect main {100, 100, 500, 220};
    const struct
    {
        const char* what;
        Rect main;
        Rect child;
        // Allows a change between below and above when the child would leave the visible area.
        // Below a main window ending at 1020, a height of 300 would reach 1320, past 1040, so the
        // child goes above: 900 - 300 = 600. With false it stays below.
        bool vertical;
        Rect expected;
    } cases[] = {
        {"docked on the right edge stays", main, {500, 100, 800, 400}, false, {500, 100, 800, 400}},
        {"docked on the left edge stays", main, {0, 50, 100, 350}, false, {0, 50, 100, 350}},
        {"docked on the top edge stays", main, {150, 0, 450, 100}, false, {150, 0, 450, 100}},
        {"docked on the bottom edge stays", main, {300, 220, 600, 520}, true, {300, 220, 600, 520}},
        {"undocked jumps below", main, {700, 600, 1000, 900}, false, {100, 220, 400, 520}},
        {"overlapping is not docked", main, {120, 150, 420, 450}, true, {100, 220, 400, 520}},
        {"wider than the main window at the right edge ends at its right", {1500, 100, 1900, 220}, {0, 0, 600, 300},
            false, {1300, 220, 1900, 520}},
        {"wider than the visible width keeps the main window's left", {10, 100, 410, 220}, {0, 0, 2000, 300}, false,
            {10, 220, 2010, 520}},
        {"narrower at the right edge is not pulled in", {1700, 100, 1910, 220}, {0, 0, 200, 300}, false,
            {1700, 220, 1900, 520}},
        {"near the bottom goes above", {100, 900, 500, 1020}, {0, 0, 300, 300}, true, {100, 600, 400, 900}},
        {"near the bottom, vertical placement off, stays below", {100, 900, 500, 1020}, {0, 0, 300, 300}, false,
            {100, 1020, 400, 1320}},
        {"above the top goes below", {100, 50, 500, 170}, {150, -250, 450, 50}, true, {150, 170, 450, 470}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AlignChildRect(c.main, c.child, visible, c.vertical), c.expected) << c.what;
}

// The main window moves by 200 to the right and 60 down, and a docked child by the same amount:
// {100, 220, 400, 520} becomes {300, 280, 600, 580}.
TEST(WindowPlacementTest, ADockedChildFollowsTheMainWindowAndStaysDocked)
{
    const Rect visible {0, 0, 1920, 1040};
    const Rect oldMain {100, 100, 500, 220};
    const Rect newMain {300, 160, 700, 280};
    const struct
    {
        const char* what;
        Rect child;
        Rect expected;
    } cases[] = {
        {"docked below moves along", {100, 220, 400, 520}, {300, 280, 600, 580}},
        {"docked on the right moves along", {500, 100, 800, 400}, {700, 160, 1000, 460}},
        {"docked above moves along", {150, 0, 450, 100}, {350, 60, 650, 160}},
        {"undocked goes below the new place", {900, 600, 1200, 900}, {300, 280, 600, 580}},
    };
    for (const auto& c : cases) {
        // The order matters: the child is moved first, so that it touches the new place and the
        // alignment leaves it there. Aligned without that, it would count as undocked and lose its
        // side.
        const Rect followed = FollowMainRect(oldMain, newMain, c.child);
        EXPECT_EQ(AlignChildRect(newMain, followed, visible, false), c.expected) << c.what;
    }
}

// The centre decides. {-100, -50, 300, 70} has it at (100, 10) and comes back unchanged, while
// {1800, 0, 2400, 100} has it at x = 2100, beyond 1920, although a part would be visible. An empty
// rectangle gives no position, even though its corner lies on the desktop.
TEST(WindowPlacementTest, AStoredPositionComesBackOnlyOnTheDesktop)
{
    const Rect desktop {0, 0, 1920, 1080};
    EXPECT_EQ(RestoredWindowCorner({40, 30, 460, 150}, desktop), (WindowCorner {40, 30}));
    EXPECT_EQ(RestoredWindowCorner({-100, -50, 300, 70}, desktop), (WindowCorner {-100, -50}))
        << "partly off screen, centre on it";
    EXPECT_EQ(RestoredWindowCorner({1800, 0, 2400, 100}, desktop), std::nullopt) << "centre right of the desktop";
    EXPECT_EQ(RestoredWindowCorner({90000, 90000, 90400, 90100}, desktop), std::nullopt);
    EXPECT_EQ(RestoredWindowCorner({0, 0, 0, 0}, desktop), std::nullopt) << "nothing stored";
}
