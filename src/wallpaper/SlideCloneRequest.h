#pragma once

#include <QByteArray>
#include <QString>

// One composition: filled by the caller, `width`, `height` and `style` filled in on return.
struct SlideCloneRequest
{
    QString clonePath;     // normally GetSlideClonePath()
    QByteArray sourcePath; // the slide's picture, file-system bytes
    int width = 0;         // size of the picture (0 x 0 when it did not load)
    int height = 0;
    QString style;           // stored style in; the chosen style (before validation) out
    QString horizontalAlign; // "ImageHorizontalAlign"
    QString verticalAlign;   // "ImageVerticalAlign"
};
