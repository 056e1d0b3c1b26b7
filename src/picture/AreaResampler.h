#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

class CDecodeProgress;

// Resamples a picture to a drawn size, computing only the part of the result that is wanted.
//
// Each axis on its own: shrinking averages the source pixels under each output pixel weighted by
// how much of it they cover (area averaging); enlarging interpolates linearly between the two
// nearest pixel centres. An output pixel depends only on its own position, so a part of the
// result is exactly that part of the whole result, and only the source pixels it reads need to
// exist (SourceSpan says which).
namespace AreaResampler {

// The source pixels (of a picture `source` wide or high, drawn `drawn` wide or high) that the
// output pixels [from, to) read, as [first, first + length) in a QRect's x and width.
struct Span
{
    int first = 0;
    int length = 0;
};
Span SourceSpan(int source, int drawn, int from, int to);

// The source rectangle the output part `part` (in the coordinates of the picture drawn at `drawn`)
// reads from a picture of `source` pixels.
QRect SourceRect(const QSize& source, const QSize& drawn, const QRect& part);

// Writes `part` of the picture drawn at `drawn` into `dest` at `at` (`part`'s top-left lands
// there). `image` holds the pixels of the whole picture (of `source` pixels) from `origin` on and
// must include SourceRect(source, drawn, part). Both images 32 bits per pixel (RGB32 or
// premultiplied ARGB32); every byte is treated alike. False when `image` does not cover what is
// needed or `part` does not fit in `dest`. With `following`, `image` is still being decoded: each
// output row waits for the rows it reads, and false when they never come.
bool Resample(const QImage& image, const QPoint& origin, const QSize& source, const QSize& drawn, const QRect& part,
    QImage& dest, const QPoint& at, const CDecodeProgress* following = nullptr);

} // namespace AreaResampler
