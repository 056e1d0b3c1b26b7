#pragma once

#include "DesktopGeometry.h"

// The live desktop: the primary screen in device pixels and the panel strip. On X11 the work area
// comes from _NET_WORKAREA (Qt ignores it when there are several monitors), elsewhere from
// QScreen::availableGeometry. Needs a QGuiApplication; without one, X11's first screen is used.
struct LiveDesktop
{
    DesktopRects rects;          // screen at (0, 0)
    Rect screenInRoot;           // where the primary screen lies in the X11 root window (or the virtual desktop)
    Rect rootSize;               // the whole root window / virtual desktop
    std::optional<Rect> taskbar; // in screen coordinates (screen at 0, 0)
};

LiveDesktop QueryDesktop();
// Only where the primary screen lies in the root window (no work area, no X round trip with Qt).
Rect PrimaryScreenInRoot();

// The no-argument forms used by the composer and the main window.
DesktopRects GetDesktopRects();
int GetTaskbarEdge();
