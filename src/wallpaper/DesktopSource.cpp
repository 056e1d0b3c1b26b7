/*
 * Finds the primary screen, the whole desktop and the panel strip, in device pixels. QueryDesktop
 * takes the geometry from Qt where there is a primary screen, lets an X11 connection supply the
 * root size and work area, and then derives the taskbar and the remaining rectangles. The other
 * functions are shortcuts that return part of such a query, and nothing is cached between calls.
 */
#include "DesktopSource.h"

#include "Log.h"
#include "XcbConnection.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

// Rounds the edges, not the size, so rectangles that share an edge still share it afterwards. At
// ratio 1.5, left 1 and width 3 become 2 and 6, a width of 4.
Rect scaled(const QRect& r, qreal ratio)
{
    return Rect {qRound(r.left() * ratio), qRound(r.top() * ratio), qRound((r.left() + r.width()) * ratio),
        qRound((r.top() + r.height()) * ratio)};
}

// _NET_WORKAREA of the current desktop, in root coordinates.
std::optional<Rect> x11WorkArea(const CXcbConnection& x)
{
    const std::vector<quint32> area = x.RootProperty32(x.Atom("_NET_WORKAREA", true), XCB_ATOM_CARDINAL);
    if (area.size() < 4)
        return std::nullopt;
    const std::vector<quint32> current = x.RootProperty32(x.Atom("_NET_CURRENT_DESKTOP", true), XCB_ATOM_CARDINAL);
    size_t index = current.empty() ? 0 : current[0];
    // Each desktop has four values: x, y, width, height. Desktop 2 needs entries 8 to 11; if the
    // list is shorter, the first desktop's area is used.
    if (4 * index + 3 >= area.size())
        index = 0;
    const quint32* v = &area[4 * index];
    return Rect {int(v[0]), int(v[1]), int(v[0] + v[2]), int(v[1] + v[3])};
}

} // namespace

LiveDesktop QueryDesktop()
{
    LOG_TRACE();
    LiveDesktop desktop;
    const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    const bool x11 = !gui || QGuiApplication::platformName() == QLatin1String("xcb");
    QScreen* primary = gui ? QGuiApplication::primaryScreen() : nullptr;
    std::optional<Rect> workArea;
    if (primary) {
        const qreal ratio = primary->devicePixelRatio();
        desktop.screenInRoot = scaled(primary->geometry(), ratio);
        desktop.rootSize = scaled(primary->virtualGeometry(), ratio);
        workArea = scaled(primary->availableGeometry(), ratio);
    }
    if (x11) {
        CXcbConnection x;
        if (x.IsOpen()) {
            const Rect root {0, 0, x.screen()->width_in_pixels, x.screen()->height_in_pixels};
            desktop.rootSize = root;
            if (!primary)
                desktop.screenInRoot = root;
            // Replaces Qt's value even when the property is missing; the work area then falls back
            // to the whole screen below.
            workArea = x11WorkArea(x);
        }
    }
    if (desktop.screenInRoot.isEmpty())
        LogMessage("WARN: no screen found");
    desktop.taskbar = TaskbarFromWorkArea(desktop.screenInRoot, workArea.value_or(desktop.screenInRoot));
    // The taskbar was found in root coordinates; on a screen starting at x = 1920 its left edge
    // moves back by 1920.
    if (desktop.taskbar)
        desktop.taskbar->offset(-desktop.screenInRoot.left, -desktop.screenInRoot.top);
    Rect screen = desktop.screenInRoot;
    screen.offset(-screen.left, -screen.top);
    desktop.rects = GetDesktopRects(screen, desktop.taskbar);
    return desktop;
}

Rect PrimaryScreenInRoot()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (QScreen* primary = QGuiApplication::primaryScreen())
            return scaled(primary->geometry(), primary->devicePixelRatio());
    }
    return QueryDesktop().screenInRoot;
}

DesktopRects GetDesktopRects()
{
    return QueryDesktop().rects;
}

int GetTaskbarEdge()
{
    // One query supplies both arguments, so the screen and the taskbar belong to the same moment.
    const LiveDesktop desktop = QueryDesktop();
    return GetTaskbarEdge(desktop.rects.screen, desktop.taskbar);
}
