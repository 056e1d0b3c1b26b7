#pragma once

#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QRect>
#include <QSize>

#include <functional>

class PictureBytes;

// JPEG straight through libjpeg, for what Qt's plugin does not do: a reduced decode of exactly the
// size libjpeg produces (the plugin rescales odd sizes once more), a cropped decode that skips the
// rows and columns it does not need, a hard memory limit for the decoder's own buffers, and a
// premature end of data treated as the failure it is instead of grey rows. The file is read in
// chunks as the decoder needs its bytes, so a crop that ends above the bottom stops reading there.
namespace JpegDecoder {

// The smallest scale numerator M (1..8, over 8) whose output still covers `minSize`.
int ScaleFor(const QSize& stored, const QSize& minSize);
// The size libjpeg gives at M/8.
QSize ScaledSize(const QSize& stored, int numerator);

// Decodes the JPEG `file` at M/8; only `clip` of that output (in stored orientation) when it is
// valid (the rows below it are never decoded, those above and the columns beside it only
// entropy-decoded). The rows land in `out` with `transform` (the EXIF orientation) applied.
// Format_RGB32. False with `error` set on any failure, a read error and data that ends before the
// decode does included.
// Told of the rows as they are finished, for work that follows the decode: first the picture's
// memory, then how many rows from the top are done. Only a transform that keeps the rows in their
// order (no flip, no quarter turn) is followed.
struct RowWatch
{
    std::function<void(const QImage& image)> begun;
    std::function<void(int rows)> finished;
};

bool Decode(PictureBytes& file, int numerator, const QRect& clip, QImageIOHandler::Transformations transform,
    qint64 memoryLimit, QImage& out, QByteArray& error, const RowWatch* watch = nullptr);

} // namespace JpegDecoder
