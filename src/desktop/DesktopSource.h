#pragma once

#include "picture/DesktopGeometry.h"

#include <QString>

#include <vector>

// One monitor as a slide is composed for it, in device (physical) pixels.
struct MonitorDesktop
{
    QString name;
    Rect inRoot;                 // where it lies in the X11 root window (or the virtual desktop)
    DesktopRects rects;          // the monitor at (0, 0) and the part its panels leave visible
    std::optional<Rect> taskbar; // in monitor coordinates
};

// The live desktop: the primary screen in device pixels and the panel strip, and every monitor.
// On X11 a single monitor's work area comes from _NET_WORKAREA; with several, each monitor's comes
// from the panels' struts (_NET_WORKAREA is one rectangle for all of them, and Qt ignores it).
// Elsewhere it is QScreen::availableGeometry. Needs a QGuiApplication; without one, X11's first
// screen is used.
struct LiveDesktop
{
    DesktopRects rects;          // screen at (0, 0)
    Rect screenInRoot;           // where the primary screen lies in the X11 root window (or the virtual desktop)
    Rect rootSize;               // the whole root window / virtual desktop
    std::optional<Rect> taskbar; // in screen coordinates (screen at 0, 0)
    std::vector<MonitorDesktop> monitors; // every monitor, the primary first
};

LiveDesktop QueryDesktop();
// Only where the primary screen lies in the root window (no work area, no X round trip with Qt).
Rect PrimaryScreenInRoot();

// The no-argument forms used by the composer and the main window.
DesktopRects GetDesktopRects();
int GetTaskbarEdge();
