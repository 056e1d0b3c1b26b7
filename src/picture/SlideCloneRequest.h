#pragma once

#include <QByteArray>
#include <QString>

// One composition, as the caller asks for it.
struct SlideCloneRequest
{
    QString clonePath;       // normally GetSlideClonePath()
    QByteArray sourcePath;   // the slide's picture, file-system bytes
    QString style;           // the slide's stored style, may be empty
    QString defaultStyle;    // "ImageLayout" (CSlideComposer::DefaultStyle, read on the caller's thread)
    QString horizontalAlign; // "ImageHorizontalAlign"
    QString verticalAlign;   // "ImageVerticalAlign"
};
