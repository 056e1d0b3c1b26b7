/*
 * Works out where each monitor lies in device pixels and how much of it the panels leave free.
 * QueryDesktop first takes the monitors and their work areas from Qt; on X11 it then replaces the
 * root size and the work areas with what the X server reports. The vectors `monitors` and
 * `workAreas` run in parallel, so an index means the same monitor in both, and `finish` derives
 * the rest from each pair. Nothing is cached: the smaller functions at the end ask again on every
 * call and keep one part of the answer.
 */
#include "desktop/DesktopSource.h"

#include "base/Log.h"
#include "desktop/XcbConnection.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

// A rectangle of `screen` in device pixels. Qt keeps a screen's top-left corner in device pixels
// and scales only from there (each monitor may have its own ratio), so a point maps back about the
// screen's origin.
Rect devicePixels(const QRect& r, const QScreen& screen)
{
    // With a ratio of 2 and a screen at x = 1920 that is 1280 wide in Qt's units, left stays 1920
    // and right becomes 1920 + 2560 = 4480. Size is scaled from width() and height(), because
    // QRect::right() is one less than left + width while a Rect's right edge is exclusive.
    const qreal ratio = screen.devicePixelRatio();
    const QPoint origin = screen.geometry().topLeft();
    const int left = origin.x() + qRound((r.left() - origin.x()) * ratio);
    const int top = origin.y() + qRound((r.top() - origin.y()) * ratio);
    return Rect {left, top, left + qRound(r.width() * ratio), top + qRound(r.height() * ratio)};
}

// _NET_WORKAREA of the current desktop, in root coordinates.
std::optional<Rect> x11WorkArea(const CXcbConnection& x)
{
    const std::vector<quint32> area = x.RootProperty32(x.Atom("_NET_WORKAREA", true), XCB_ATOM_CARDINAL);
    // Each desktop takes four values: x, y, width, height.
    if (area.size() < 4)
        return std::nullopt;
    const std::vector<quint32> current = x.RootProperty32(x.Atom("_NET_CURRENT_DESKTOP", true), XCB_ATOM_CARDINAL);
    // Desktop 2 reads values 8 to 11. If the list is too short for the current desktop, the first
    // desktop's rectangle is used instead of reading past the end.
    size_t index = current.empty() ? 0 : current[0];
    if (4 * index + 3 >= area.size())
        index = 0;
    const quint32* v = &area[4 * index];
    // The property gives a size, the Rect wants edges: 0, 30, 1920, 1050 becomes {0, 30, 1920,
    // 1080}.
    return Rect {int(v[0]), int(v[1]), int(v[0] + v[2]), int(v[1] + v[3])};
}

// The strips every panel reserves (the struts of the managed windows), in root coordinates.
std::vector<Rect> panelStrips(const CXcbConnection& x, const Rect& root)
{
    std::vector<Rect> strips;
    const xcb_atom_t partial = x.Atom("_NET_WM_STRUT_PARTIAL", true);
    const xcb_atom_t plain = x.Atom("_NET_WM_STRUT", true);
    for (const quint32 window : x.RootProperty32(x.Atom("_NET_CLIENT_LIST", true), XCB_ATOM_WINDOW)) {
        std::vector<quint32> strut = x.Property32(window, partial, XCB_ATOM_CARDINAL);
        // The partial strut has twelve values. A window without a complete one is asked for the
        // older four-value strut, and `strut` stays empty if it has neither.
        if (strut.size() < 12)
            strut = x.Property32(window, plain, XCB_ATOM_CARDINAL);
        const std::vector<Rect> reserved = ReservedStrips(strut, root);
        strips.insert(strips.end(), reserved.begin(), reserved.end());
    }
    return strips;
}

// Fills in the monitor's own coordinates from its root ones. The strip is looked for while both
// rectangles are still in root coordinates and moved afterwards: on a monitor at (1920, 0), a
// strip {1920, 1040, 3840, 1080} becomes {0, 1040, 1920, 1080}.
void finish(MonitorDesktop& monitor, const Rect& workArea)
{
    monitor.taskbar = TaskbarFromWorkArea(monitor.inRoot, workArea);
    if (monitor.taskbar)
        monitor.taskbar->offset(-monitor.inRoot.left, -monitor.inRoot.top);
    Rect screen = monitor.inRoot;
    screen.offset(-screen.left, -screen.top);
    monitor.rects = GetDesktopRects(screen, monitor.taskbar);
}

} // namespace

LiveDesktop QueryDesktop()
{
    LOG_TRACE();
    LiveDesktop desktop;
    const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    // Without a QGuiApplication there is no platform name to ask for, so X11 is simply tried.
    // Under another platform, such as Wayland, Qt's figures stand.
    const bool x11 = !gui || QGuiApplication::platformName() == QLatin1String("xcb");
    QScreen* primary = gui ? QGuiApplication::primaryScreen() : nullptr;
    std::vector<Rect> workAreas;
    if (primary) {
        QList<QScreen*> screens = QGuiApplication::screens();
        // The primary goes to the front because the end of this function takes monitors.front()
        // for it.
        screens.removeOne(primary);
        screens.prepend(primary);
        for (QScreen* screen : screens) {
            // Device pixels: a slide is composed at the monitor's own resolution, never scaled up.
            desktop.monitors.push_back({screen->name(), devicePixels(screen->geometry(), *screen), {}, {}});
            workAreas.push_back(devicePixels(screen->availableGeometry(), *screen));
        }
        for (const MonitorDesktop& monitor : desktop.monitors)
            desktop.rootSize = desktop.rootSize.united(Rect {0, 0, monitor.inRoot.right, monitor.inRoot.bottom});
    }
    if (x11) {
        CXcbConnection x;
        // If the connection does not open, the values gathered from Qt are kept.
        if (x.IsOpen()) {
            const Rect root {0, 0, x.screen()->width_in_pixels, x.screen()->height_in_pixels};
            desktop.rootSize = root;
            // Without Qt's screens the whole X screen counts as one unnamed monitor, with a work
            // area added to keep the two vectors equally long.
            if (desktop.monitors.empty()) {
                desktop.monitors.push_back({QString(), root, {}, {}});
                workAreas.push_back(root);
            }
            const std::optional<Rect> rootWorkArea = x11WorkArea(x);
            const std::vector<Rect> strips = desktop.monitors.size() > 1 ? panelStrips(x, root) : std::vector<Rect>();
            for (size_t i = 0; i < desktop.monitors.size(); ++i) {
                const Rect& inRoot = desktop.monitors[i].inRoot;
                // Struts are only collected for several monitors, so a single one goes on to
                // _NET_WORKAREA. Without either source the whole monitor counts as free.
                if (!strips.empty())
                    workAreas[i] = MonitorWorkArea(inRoot, strips);
                else if (rootWorkArea)
                    workAreas[i] = rootWorkArea->intersected(inRoot);
                else
                    workAreas[i] = inRoot;
            }
        }
    }
    // One empty monitor is put in place so that front() below is valid and callers find at least
    // one entry.
    if (desktop.monitors.empty() || desktop.monitors.front().inRoot.isEmpty()) {
        LogMessage(LogLevel::Warning, "WARN: no screen found");
        desktop.monitors.assign(1, MonitorDesktop {});
        workAreas.assign(1, Rect {});
    }
    // Runs only now, as the work areas may have been replaced up to this point.
    for (size_t i = 0; i < desktop.monitors.size(); ++i)
        finish(desktop.monitors[i], workAreas[i]);
    const MonitorDesktop& first = desktop.monitors.front();
    desktop.screenInRoot = first.inRoot;
    desktop.rects = first.rects;
    desktop.taskbar = first.taskbar;
    return desktop;
}

Rect PrimaryScreenInRoot()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (QScreen* primary = QGuiApplication::primaryScreen())
            return devicePixels(primary->geometry(), *primary);
    }
    // Reached without a QGuiApplication or when Qt knows no primary screen; this is the full
    // query, X11 included.
    return QueryDesktop().screenInRoot;
}

DesktopRects GetDesktopRects()
{
    return QueryDesktop().rects;
}

int GetTaskbarEdge()
{
    // Both values come from a single query, so the strip belongs to the same screen it is compared
    // with.
    const LiveDesktop desktop = QueryDesktop();
    return GetTaskbarEdge(desktop.rects.screen, desktop.taskbar);
}
