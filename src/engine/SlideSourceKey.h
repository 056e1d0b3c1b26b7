#pragma once

#include "core/Rect.h"

#include <QByteArray>
#include <QString>

struct ApplySlideInput;

// Everything a composed slide was made from. A slide composed ahead is published only while its
// key still equals the key of the slide as it is asked for: the same picture (path, size and
// modification time), style, screen geometry and style settings.
struct SlideSourceKey
{
    QByteArray path;
    qint64 fileSize = -1;
    qint64 modifiedNs = -1;
    QString storedStyle;
    QString defaultStyle;
    QString horizontalAlign;
    QString verticalAlign;
    bool tileSmallImages = false;
    int smallImageThreshold = 0;
    bool randomImagePosition = false;
    Rect screen;
    Rect visible;
    // The style settings as the settings file holds them: margins and their per-style variants,
    // the taskbar rule, the style modes (not the record of the last change, nor the log level).
    QByteArray settings;

    bool operator==(const SlideSourceKey&) const = default;
};

// The key of `input` now, reading the picture's file status and the settings file at `settingsPath`.
SlideSourceKey MakeSlideSourceKey(const ApplySlideInput& input, const QString& settingsPath);
