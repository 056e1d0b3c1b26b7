#pragma once

#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QRect>

struct avifImage;

// A decoded YUV picture (AV1 or HEVC, any chroma subsampling and bit depth libavif converts) as
// 32-bit RGB: libavif's conversion (libyuv where it has a fast path), written straight into the
// shown picture when it is not turned or mirrored, else a strip of rows at a time through
// COrientedRows, so that no second picture of the whole size is made.
namespace YuvImage {

// The part `crop` (stored orientation; the whole picture when empty) of `yuv`, shown with
// `transform`: Format_RGB32, or Format_ARGB32_Premultiplied when `yuv` has an alpha plane.
bool ToImage(const avifImage& yuv, const QRect& crop, QImageIOHandler::Transformations transform, QImage& out,
    QByteArray& error);

} // namespace YuvImage
