#pragma once

#include "picture/DesktopGeometry.h"

#include <QRect>
#include <QString>

#include <optional>

class CIniFile;

// The settings one composition reads for its style ("StyleMargin", "IgnoreTaskbar" and their
// per-style variants, which exist only when a user added them by hand).
struct LayoutSettings
{
    Rect margin {5, 5, 5, 5};
    std::optional<Rect> styleMargin;
    bool ignoreTaskbar = false;
    std::optional<bool> styleIgnoreTaskbar;
    QString horizontal = QStringLiteral("CENTER");
    QString vertical = QStringLiteral("CENTER");

    static LayoutSettings Read(
        const CIniFile& ini, const QString& style, const QString& horizontal, const QString& vertical);
};

// Where a picture goes on the canvas. The rectangles are in the state the layout left them: the
// chosen area is one of the two desktop rectangles, deflated by the margin in place.
struct SlideGeometry
{
    Rect screen;
    Rect visible;
    Rect area;
    Rect image;
    Rect margin;
    bool areaIsScreen = false;
    bool scaled = false; // AUTOFIT, FULLBLEED, STRETCH (and the AUTOFIT fallback)
    bool tiled = false;
};

// Lays out a picture of `width` x `height` in `style` (a keyword, or a default style that is not
// one, which is laid out as AUTOFIT after a warning).
SlideGeometry LayoutSlide(
    const QString& style, int width, int height, const DesktopRects& desktop, const LayoutSettings& settings);

// The part of a picture laid out at `g.image` that lands on a canvas of `canvas` pixels, in the
// coordinates of the picture drawn at the image rectangle's size (empty when none does).
QRect DrawnPart(const SlideGeometry& g, const QSize& canvas);
