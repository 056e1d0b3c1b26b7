#include "picture/YuvImage.h"

#include "picture/OrientedRows.h"
#include "picture/PictureMemory.h"

#include <avif/avif.h>

#include <cstring>
#include <vector>

namespace YuvImage {

namespace {

// Rows converted at a time for a turned or mirrored picture, and the rows converted beyond them on
// each side, so that the chroma upsampling at a strip's edge sees the neighbours it sees in a
// conversion of the whole picture.
constexpr int StripRows = 64;
constexpr int Margin = 4;

// The rows [top, top + rows) and columns [left, left + width) of `yuv` as a picture of their own,
// sharing its planes. `top` and `left` even where the chroma is subsampled.
avifImage view(const avifImage& yuv, int left, int top, int width, int rows)
{
    avifImage part = yuv; // the planes are borrowed, never freed through the copy
    avifPixelFormatInfo info;
    avifGetPixelFormatInfo(yuv.yuvFormat, &info);
    const int bytes = yuv.depth > 8 ? 2 : 1;
    part.width = uint32_t(width);
    part.height = uint32_t(rows);
    part.yuvPlanes[AVIF_CHAN_Y]
        = yuv.yuvPlanes[AVIF_CHAN_Y] + qsizetype(top) * yuv.yuvRowBytes[AVIF_CHAN_Y] + left * bytes;
    if (!info.monochrome) {
        for (const int c : {AVIF_CHAN_U, AVIF_CHAN_V}) {
            part.yuvPlanes[c] = yuv.yuvPlanes[c] + qsizetype(top >> info.chromaShiftY) * yuv.yuvRowBytes[c]
                + (left >> info.chromaShiftX) * bytes;
        }
    }
    if (yuv.alphaPlane)
        part.alphaPlane = yuv.alphaPlane + qsizetype(top) * yuv.alphaRowBytes + left * bytes;
    part.imageOwnsYUVPlanes = AVIF_FALSE;
    part.imageOwnsAlphaPlane = AVIF_FALSE;
    return part;
}

bool convert(const avifImage& yuv, uchar* pixels, qsizetype rowBytes, bool alpha, QByteArray& error)
{
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, &yuv);
    rgb.depth = 8;
    rgb.format = AVIF_RGB_FORMAT_BGRA; // Qt's 32-bit formats on a little-endian machine
    rgb.ignoreAlpha = alpha ? AVIF_FALSE : AVIF_TRUE;
    rgb.alphaPremultiplied = alpha ? AVIF_TRUE : AVIF_FALSE;
    rgb.pixels = pixels;
    rgb.rowBytes = uint32_t(rowBytes);
    const avifResult result = avifImageYUVToRGB(&yuv, &rgb);
    if (result != AVIF_RESULT_OK) {
        error = QByteArray("YUV conversion: ") + avifResultToString(result);
        return false;
    }
    return true;
}

} // namespace

bool ToImage(
    const avifImage& yuv, const QRect& crop, QImageIOHandler::Transformations transform, QImage& out, QByteArray& error)
{
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "BGRA bytes are Qt's 32-bit pixels on little-endian machines");
    const QRect whole(0, 0, int(yuv.width), int(yuv.height));
    const QRect part = crop.isEmpty() ? whole : crop.intersected(whole);
    avifPixelFormatInfo info;
    avifGetPixelFormatInfo(yuv.yuvFormat, &info);
    const int alignX = info.monochrome ? 1 : 1 << info.chromaShiftX;
    const int alignY = info.monochrome ? 1 : 1 << info.chromaShiftY;
    if (part.isEmpty() || part.left() % alignX != 0 || part.top() % alignY != 0 || !yuv.yuvPlanes[AVIF_CHAN_Y]) {
        error = "no picture to convert";
        return false;
    }
    const bool alpha = yuv.alphaPlane != nullptr;
    const QImage::Format format = alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (transform == QImageIOHandler::TransformationNone) {
        QImage image = PictureMemory::NewImage(part.size(), format);
        if (image.isNull()) {
            error = "out of memory";
            return false;
        }
        const avifImage shown = view(yuv, part.left(), part.top(), part.width(), part.height());
        if (!convert(shown, image.bits(), image.bytesPerLine(), alpha, error))
            return false;
        out = std::move(image);
        return true;
    }
    COrientedRows rows(part.size(), transform, format);
    if (rows.IsNull()) {
        error = "out of memory";
        return false;
    }
    std::vector<quint32> strip;
    try {
        strip.resize(size_t(StripRows + 2 * Margin) * size_t(part.width()));
    } catch (const std::bad_alloc&) {
        error = "out of memory";
        return false;
    }
    const qsizetype stripBytes = qsizetype(part.width()) * 4;
    for (int y = 0; y < part.height(); y += StripRows) {
        const int keep = qMin(StripRows, part.height() - y);
        const int from = qMax(0, y - Margin); // even: y and Margin are
        const int to = qMin(part.height(), y + keep + Margin);
        const avifImage rowsPart = view(yuv, part.left(), part.top() + from, part.width(), to - from);
        if (!convert(rowsPart, reinterpret_cast<uchar*>(strip.data()), stripBytes, alpha, error))
            return false;
        for (int k = 0; k < keep; ++k) {
            std::memcpy(rows.NextRow(), strip.data() + qsizetype(y - from + k) * part.width(), size_t(stripBytes));
            rows.Commit();
        }
    }
    out = rows.Take();
    return true;
}

} // namespace YuvImage
