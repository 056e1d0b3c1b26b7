#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Picture files made by the tests themselves.
namespace Fixtures {

struct JpegOptions
{
    int quality = 90;
    bool progressive = false;
    bool cmyk = false;   // the pixels' R, G, B, A bytes are written as the stored C, M, Y, K values
    int orientation = 0; // EXIF orientation tag (1..8); 0 writes no EXIF block
};
QByteArray Jpeg(const QImage& image, const JpegOptions& options = {});

// A large JPEG written row by row from a smooth pattern, without holding the picture in memory.
bool WriteLargeJpeg(const QString& path, int width, int height, int quality);
// The pattern's pixel, for comparisons.
QRgb LargePattern(int x, int y, int width, int height);

// An 8-bit GIF of a picture with at most 256 colours; the rows are stored in interlaced order when
// asked.
QByteArray Gif(const QImage& image, bool interlaced);

enum class BmpKind {
    Bits1,
    Bits4,
    Bits8,
    Bits16,
    Bits16Bitfields565,
    Bits24,
    Bits32,
    Bits32Bitfields,
    Rle8,
    Rle4,
    TopDown24,
    Os2Bits24
};
const char* BmpKindName(BmpKind kind);
QByteArray Bmp(const QImage& image, BmpKind kind);

// A 9 x 7 picture of the eight colours whose channels are 0 or 255 (exact in every BMP depth);
// with `twoColours` only black and white.
QImage SmallPicture(bool twoColours = false);
// A picture with smooth content (exact colours do not survive JPEG).
QImage Photo(int width, int height);

QByteArray Png(const QImage& image);

} // namespace Fixtures
