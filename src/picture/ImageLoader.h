#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

// `LoadImageFromFile`: the picture at `path` (file-system bytes), decoded whole. `width` and
// `height` receive its size (EXIF orientation applied) and keep their values on failure. With a
// `drawSize`, a large JPEG or WebP is decoded at a reduced scale that is still at least that size.
// Returns a null image on failure (logged).
QImage LoadImageFromFile(const QByteArray& path, int& width, int& height, const QSize& drawSize = QSize());

// `GetImageSize`: the size `LoadImageFromFile` reports, after checking that the picture decodes
// (cheaply: at the smallest scale the format allows); 0 x 0 when it does not.
QSize GetImageSize(const QByteArray& path);
