/*
 * Works out where a picture goes on the canvas. LayoutSettings::Read gathers the general margin
 * and taskbar choice plus any overrides for one style, and LayoutSlide turns them into a
 * SlideGeometry: it picks the screen or the visible rectangle, shrinks it by the margin and places
 * the image rectangle there as the style asks. DrawnPart then takes that geometry and gives the
 * piece of the picture that falls on the canvas.
 */
#include "picture/SlideLayout.h"

#include "base/Log.h"
#include "base/Settings.h"
#include "core/IniFile.h"
#include "core/RectLayout.h"
#include "picture/SlideStyle.h"

#include <cmath>

namespace {

// Margins are typed into the settings file by hand; keep absurd ones from overflowing the
// rectangle arithmetic.
Rect clampMargin(Rect r)
{
    // The limit is 1048576 each way, so a coordinate plus two such margins stays far inside a
    // 32-bit int.
    constexpr int limit = 1 << 20;
    r.left = qBound(-limit, r.left, limit);
    r.top = qBound(-limit, r.top, limit);
    r.right = qBound(-limit, r.right, limit);
    r.bottom = qBound(-limit, r.bottom, limit);
    return r;
}

} // namespace

LayoutSettings LayoutSettings::Read(
    const CIniFile& ini, const QString& style, const QString& horizontal, const QString& vertical)
{
    LayoutSettings s;
    s.margin = clampMargin(ini.Get(Settings::StyleMargin));
    const QString marginKey = QLatin1String(Settings::StyleMargin.name) + style;
    // The optional is filled only when the key exists, so LayoutSlide can tell a margin of zero
    // from no margin of the style's own.
    if (ini.Exists(marginKey)) {
        Rect r;
        ini.GetRect(marginKey, r, QLatin1String(Settings::PerStyleMarginDefault));
        s.styleMargin = clampMargin(r);
    }
    s.ignoreTaskbar = ini.Get(Settings::IgnoreTaskbar);
    const QString ignoreKey = QLatin1String(Settings::IgnoreTaskbar.name) + style;
    if (ini.Exists(ignoreKey))
        s.styleIgnoreTaskbar = ini.GetBool(ignoreKey, false);
    s.horizontal = horizontal;
    s.vertical = vertical;
    return s;
}

SlideGeometry LayoutSlide(
    const QString& style, int width, int height, const DesktopRects& desktop, const LayoutSettings& settings)
{
    LOG_TRACE();
    SlideGeometry g;
    g.screen = desktop.screen;
    g.visible = desktop.visible;
    g.image = Rect {0, 0, width, height};
    g.margin = settings.margin;

    // The style's own value wins, then the fixed choice of the three screen-based styles, then the
    // general setting.
    if (settings.styleIgnoreTaskbar)
        g.areaIsScreen = *settings.styleIgnoreTaskbar;
    else if (style == SlideStyle::Stretch || style == SlideStyle::Tile || style == SlideStyle::Center)
        g.areaIsScreen = true;
    else
        g.areaIsScreen = settings.ignoreTaskbar;
    if (settings.styleMargin)
        g.margin = *settings.styleMargin;
    const bool noOwnMargin = !settings.styleMargin;

    // This is a reference, so each deflate below changes g.screen or g.visible itself; g.area is
    // copied from it at the end.
    Rect& area = g.areaIsScreen ? g.screen : g.visible;
    CRectLayout layout(area, g.image);
    if (style == SlideStyle::FullBleed) {
        g.scaled = true;
        // The general margin is dropped here, as for TILE and STRETCH; only a margin set for the
        // style itself counts.
        if (noOwnMargin)
            g.margin = Rect {};
        area.deflate(g.margin);
        layout.Fit();
        layout.Center();
        // Fill up to the visible rectangle so that no band of background shows.
        const Rect& v = g.visible;
        // An image with no width or height is left alone, as the ratio would divide by zero.
        if (g.image.width() > 0 && g.image.height() > 0) {
            const double r = static_cast<double>(g.image.height()) / g.image.width();
            const int dx = v.width() - g.image.width();
            const int dy = v.height() - g.image.height();
            // An image of 1440 x 1080 in a visible rectangle 1920 wide has r = 0.75 and dx = 480,
            // so it grows to 1920 x 1440 and is centred again.
            if (dx > 0) {
                g.image = Rect {v.left, 0, v.right, static_cast<int>(std::trunc(v.width() * r))};
                layout.Center();
            } else if (dy > 0) {
                g.image = Rect {0, v.top, static_cast<int>(std::trunc(v.height() / r)), v.bottom};
                layout.Center();
            }
        }
    } else if (style == SlideStyle::Center) {
        area.deflate(g.margin);
        layout.Center();
    } else if (style == SlideStyle::Align) {
        area.deflate(g.margin);
        layout.Align(settings.horizontal, settings.vertical);
    } else if (style == SlideStyle::Tile) {
        g.tiled = true;
        if (noOwnMargin)
            g.margin = Rect {};
        area.deflate(g.margin);
    } else if (style == SlideStyle::RandomPosition) {
        area.deflate(g.margin);
        layout.RandomPosition();
        LogMessage(LogLevel::Info, "Random Position: %d,%d", g.image.left, g.image.top);
    } else if (style == SlideStyle::Stretch) {
        g.scaled = true;
        if (noOwnMargin)
            g.margin = Rect {};
        area.deflate(g.margin);
        layout.Stretch();
    } else {
        if (style != SlideStyle::AutoFit) {
            LogMessage(LogLevel::Warning, "WARNING: Unknown slide sytle: %s", qPrintable(style));
            LogMessage(LogLevel::Info, "Defaulting to: %s", "AUTOFIT");
        }
        g.scaled = true;
        area.deflate(g.margin);
        layout.Fit();
        layout.Center();
    }
    g.area = area;
    return g;
}

QRect DrawnPart(const SlideGeometry& g, const QSize& canvas)
{
    // An image 2400 wide at left -240 on a canvas 1920 wide gives a part that starts at x = 240
    // and is 1920 wide.
    const QRect target(g.image.left, g.image.top, g.image.width(), g.image.height());
    return target.intersected(QRect(QPoint(0, 0), canvas)).translated(-target.topLeft());
}
