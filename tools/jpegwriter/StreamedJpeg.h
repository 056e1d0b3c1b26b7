#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Writes a baseline JPEG of `width` x `height` row by row, so that pictures far larger than one
// image in memory can be made for tests and benchmarks. `fillRow(y, rgb)` fills row `y` as
// `width` R, G, B bytes. `orientation` 1 to 8 adds an EXIF orientation; 0 adds none.
bool WriteStreamedJpeg(const QString& path, int width, int height, int quality, int orientation,
    const std::function<void(int y, unsigned char* rgb)>& fillRow);

// The APP1 payload that gives a JPEG the EXIF `orientation` (1 to 8): "Exif", two zero bytes and a
// little-endian TIFF block with the one entry.
QByteArray ExifOrientationBlock(int orientation);
