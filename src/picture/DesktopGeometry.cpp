/*
 * Works out which part of a screen is free of panels, and fits picture sizes to limits. On the
 * panel side, reserved strips are cut from a monitor to give its work area, the widest gap between
 * work area and screen is taken as the taskbar, and the taskbar's edge decides which side of the
 * visible rectangle moves in. The functions keep no state and pass plain rectangles whose right
 * and bottom lie one past the last pixel.
 */
#include "picture/DesktopGeometry.h"

#include "base/Log.h"

#include <QtGlobal>

#include <cmath>

int GetTaskbarEdge(const Rect& screen, const std::optional<Rect>& taskbar)
{
    LOG_TRACE();
    if (!taskbar)
        return EdgeNone;
    // A bar along the whole top or bottom has the screen's own centre x, so both horizontal tests
    // fail and the vertical ones decide. On a 1920 x 1080 screen a bar from y 1040 to 1080 has its
    // centre at 1060, below 540, which gives the bottom.
    if (taskbar->centerX() < screen.centerX())
        return EdgeLeft;
    if (taskbar->centerY() < screen.centerY())
        return EdgeTop;
    if (taskbar->centerX() > screen.centerX())
        return EdgeRight;
    if (taskbar->centerY() > screen.centerY())
        return EdgeBottom;
    return EdgeNone;
}

DesktopRects GetDesktopRects(const Rect& screen, const std::optional<Rect>& taskbar)
{
    LOG_TRACE();
    DesktopRects rects {screen, screen};
    if (!taskbar)
        return rects;
    switch (GetTaskbarEdge(screen, taskbar)) {
    case EdgeTop:
        rects.visible.top = taskbar->bottom;
        break;
    case EdgeRight:
        rects.visible.right = taskbar->left;
        break;
    case EdgeBottom:
        rects.visible.bottom = taskbar->top;
        break;
    case EdgeLeft:
        rects.visible.left = taskbar->right;
        break;
    default:
        break;
    }
    return rects;
}

std::optional<Rect> TaskbarFromWorkArea(const Rect& screen, const Rect& workArea)
{
    // Clipped first, so that a work area reaching beyond the screen cannot give a negative gap.
    Rect area = screen.intersected(workArea);
    if (area.isEmpty() || screen.isEmpty())
        return std::nullopt;
    const int top = area.top - screen.top;
    const int bottom = screen.bottom - area.bottom;
    const int left = area.left - screen.left;
    const int right = screen.right - area.right;
    const int largest = qMax(qMax(top, bottom), qMax(left, right));
    if (largest <= 0)
        return std::nullopt;
    // Equal gaps are settled in the order bottom, top, left, right. The strip spans the screen's
    // full side even when other sides have gaps too.
    if (bottom == largest)
        return Rect {screen.left, area.bottom, screen.right, screen.bottom};
    if (top == largest)
        return Rect {screen.left, screen.top, screen.right, area.top};
    if (left == largest)
        return Rect {screen.left, screen.top, area.left, screen.bottom};
    return Rect {area.right, screen.top, screen.right, screen.bottom};
}

std::vector<Rect> ReservedStrips(const std::vector<quint32>& strut, const Rect& root)
{
    std::vector<Rect> strips;
    if (strut.size() < 4)
        return strips;
    // Lengthwise ranges are inclusive; the plain strut reserves each side along its whole length.
    const bool partial = strut.size() >= 12;
    auto from = [&](size_t i, int whole) { return partial ? int(strut[i]) : whole; };
    // The inclusive end becomes an exclusive one: a range of 0 to 1919 ends at 1920.
    auto to = [&](size_t i, int whole) { return partial ? int(strut[i]) + 1 : whole; };
    const int left = int(strut[0]), right = int(strut[1]), top = int(strut[2]), bottom = int(strut[3]);
    if (left > 0)
        strips.push_back({root.left, from(4, root.top), root.left + left, to(5, root.bottom)});
    if (right > 0)
        strips.push_back({root.right - right, from(6, root.top), root.right, to(7, root.bottom)});
    if (top > 0)
        strips.push_back({from(8, root.left), root.top, to(9, root.right), root.top + top});
    if (bottom > 0)
        strips.push_back({from(10, root.left), root.bottom - bottom, to(11, root.right), root.bottom});
    return strips;
}

Rect MonitorWorkArea(const Rect& monitor, const std::vector<Rect>& reserved)
{
    Rect area = monitor;
    for (const Rect& strip : reserved) {
        const Rect cut = strip.intersected(monitor);
        // A strip on another monitor leaves nothing after the intersection and must not shrink
        // this one.
        if (cut.isEmpty())
            continue;
        // The side the strip lies on: the one it touches, else the nearer one of its longer axis.
        const bool horizontal = cut.width() >= cut.height();
        if (horizontal) {
            // Compares the strip's distance from the two opposite sides; a tie goes to the top.
            // The qMax and qMin below keep the deepest cut when several strips share a side, so
            // their depths are not added up.
            if (cut.top - monitor.top <= monitor.bottom - cut.bottom)
                area.top = qMax(area.top, cut.bottom);
            else
                area.bottom = qMin(area.bottom, cut.top);
        } else {
            if (cut.left - monitor.left <= monitor.right - cut.right)
                area.left = qMax(area.left, cut.right);
            else
                area.right = qMin(area.right, cut.left);
        }
    }
    return area;
}

DesktopRects DesktopRectsFromWorkArea(const Rect& screenInRoot, const Rect& workAreaInRoot)
{
    Rect screen = screenInRoot;
    screen.offset(-screenInRoot.left, -screenInRoot.top);
    // Computed in root coordinates, where both rectangles still agree, and moved afterwards by the
    // same offset as the screen.
    std::optional<Rect> taskbar = TaskbarFromWorkArea(screenInRoot, workAreaInRoot);
    if (taskbar)
        taskbar->offset(-screenInRoot.left, -screenInRoot.top);
    return GetDesktopRects(screen, taskbar);
}

void ScaleToDesktop(int width, int height, int screenWidth, int screenHeight, int& pairWidth, int& pairHeight)
{
    LOG_TRACE();
    if (width <= 0 || height <= 0)
        return;
    if (width > screenWidth || height > screenHeight) {
        pairWidth = screenWidth;
        // The ratio is taken in floating point, as an integer division would lose it: 4000 x 3000
        // on a 1920-wide screen becomes 1920 x 1440, even if the screen is only 1080 high.
        pairHeight = static_cast<int>(std::trunc(static_cast<double>(height) / width * screenWidth));
    }
}

void CopyImageFixDimensions(int width, int height, int colorDepth, int& fixedWidth, int& fixedHeight)
{
    LOG_TRACE();
    fixedWidth = width;
    fixedHeight = height;
    const qint64 d = colorDepth;
    if (d <= 0 || width <= 0 || height <= 0 || (width * d <= 65535 && height * d <= 65535))
        return;
    LogMessage(LogLevel::Info, "width*color_depth: %lld, height*color_depth: %lld", width * d, height * d);
    LogMessage(LogLevel::Info, "Recompute dimensions");
    // The longer side gets the limit, so the shorter one stays below it. For 4000 x 3000 at depth
    // 32, m is 2047 and the height trunc(2047 * 0.75) = 1535; 2047 * 32 = 65504 fits.
    const int m = static_cast<int>(65535 / d);
    const double r = static_cast<double>(height) / width;
    if (width > height) {
        fixedWidth = m;
        fixedHeight = static_cast<int>(std::trunc(m * r));
    } else {
        fixedHeight = m;
        fixedWidth = static_cast<int>(std::trunc(m / r));
    }
    LogMessage(LogLevel::Info, "width*color_depth: %lld, height*color_depth: %lld", fixedWidth * d, fixedHeight * d);
}
