#pragma once

#include <QImage>
#include <QString>

// `SaveBitmapFile`: writes `image` as an uncompressed BMP (14-byte file header, 40-byte info header,
// no colour table, rows bottom-up, each padded to 4 bytes) of 24 or 32 bits per pixel. The file
// is written beside its final name (a link is followed to its target) and renamed over it, so a
// reader never sees half a file. The folder is created when missing (one level). False when
// anything fails; an old file then stays.
bool SaveBitmapFile(const QImage& image, const QString& path, int bitsPerPixel = 32);
