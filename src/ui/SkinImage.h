#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// Skin bitmaps: decoded whole (format from the content) into 32-bit RGB, so a colour key compares
// exact pixel values. A file that cannot be read logs an error and gives a null image.
QImage LoadSkinImage(const QString& path);
// The pixel size from the file's header without decoding the pixels; 0 x 0 when unreadable.
QSize GetSkinImageSize(const QString& path);
