#pragma once

#include "core/Rect.h"

#include <QtGlobal>

#include <optional>
#include <vector>

// The desktop as the composer sees it: the primary screen at (0, 0, W, H), and the visible part the
// taskbar (on Linux: the panel strip the work area leaves free) does not cover.
struct DesktopRects
{
    Rect screen;
    Rect visible;
};

// Clock position of the taskbar: 12 top, 3 right, 6 bottom, 9 left, -1 none or undecided.
enum TaskbarEdge { EdgeNone = -1, EdgeTop = 12, EdgeRight = 3, EdgeBottom = 6, EdgeLeft = 9 };

// Decides the edge from the centres of the taskbar and the screen (left, top, right, bottom, in
// that order of precedence). No taskbar gives -1.
int GetTaskbarEdge(const Rect& screen, const std::optional<Rect>& taskbar);

// The screen rectangle and the visible rectangle: the screen with the taskbar's side cut off at the
// taskbar's inner edge. Only one side is ever cut.
DesktopRects GetDesktopRects(const Rect& screen, const std::optional<Rect>& taskbar);

// The taskbar as the largest strip along one side of the screen that the work area leaves free.
// Both rectangles in the same coordinates; none when the work area covers the screen (or misses it).
std::optional<Rect> TaskbarFromWorkArea(const Rect& screen, const Rect& workArea);

// The strips of the root window a panel reserves, from its _NET_WM_STRUT_PARTIAL (12 values) or
// _NET_WM_STRUT (4 values: each side along its whole length), in root coordinates.
std::vector<Rect> ReservedStrips(const std::vector<quint32>& strut, const Rect& root);

// A monitor's own work area: the monitor less every reserved strip that reaches into it, each cut
// from the side it lies on. With several monitors the one work area of the root window is no use:
// a panel on one monitor cuts the same strip off every other.
Rect MonitorWorkArea(const Rect& monitor, const std::vector<Rect>& reserved);

// Moves screen and work area so that the screen starts at (0, 0), as the composer expects.
DesktopRects DesktopRectsFromWorkArea(const Rect& screenInRoot, const Rect& workAreaInRoot);

// `ScaleToDesktop`: a picture larger than the screen in either direction becomes screen-wide with a
// proportional height (the screen height plays no part); otherwise `pair` is left as it was.
void ScaleToDesktop(int width, int height, int screenWidth, int screenHeight, int& pairWidth, int& pairHeight);

// `CopyImageFixDimensions`: the largest size whose sides times the colour depth stay within 65535,
// aspect ratio kept. No longer applied to loaded pictures (our raster layer has no such limit).
void CopyImageFixDimensions(int width, int height, int colorDepth, int& fixedWidth, int& fixedHeight);
