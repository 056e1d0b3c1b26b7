#pragma once

#include <QImage>
#include <QString>

// Reads back a slide written by SaveBitmapFile: an uncompressed 32-bit BMP, rows bottom-up or
// top-down, straight into a Format_RGB32 image (one read per group of rows, no decoder). Anything
// else, a short file or a size beyond `maxPixels` gives a null image.
QImage ReadSlideBitmap(const QString& path, qint64 maxPixels = qint64(1) << 27);
