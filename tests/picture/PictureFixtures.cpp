/*
 * Builds JPEG, GIF, BMP and PNG files from a QImage, along with the synthetic pictures used as
 * their input. GIF and BMP are assembled byte by byte through put16 and put32, while JPEG goes
 * through libjpeg and PNG through Qt. LargePattern depends only on position and size, so Photo and
 * the streamed large JPEG start from the same content at equal dimensions, and an expected pixel
 * can be computed without keeping the picture.
 */
#include "tests/picture/PictureFixtures.h"

#include "tools/jpegwriter/StreamedJpeg.h"

#include <QBuffer>
#include <QFile>

#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <vector>

namespace Fixtures {

namespace {

// Low byte first, the order both GIF and BMP use; bits above the lowest 16 are dropped.
void put16(QByteArray& b, int v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}
void put32(QByteArray& b, quint32 v)
{
    put16(b, int(v & 0xFFFF));
    put16(b, int(v >> 16));
}

} // namespace

QByteArray Jpeg(const QImage& source, const JpegOptions& options)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    jpeg_compress_struct cinfo {};
    // The standard handlers end the process on a fatal libjpeg error, so a failed call does not
    // return here. jerr must live as long as cinfo, which points to it.
    jpeg_error_mgr jerr {};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates and grows the output itself; buffer and size are final only after
    // jpeg_finish_compress, and the memory is then ours to free.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(image.width());
    cinfo.image_height = JDIMENSION(image.height());
    cinfo.input_components = options.cmyk ? 4 : 3;
    cinfo.in_color_space = options.cmyk ? JCS_CMYK : JCS_RGB;
    // The defaults are derived from in_color_space, so that is set first; quality and progression
    // come afterwards because this call would overwrite them.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, options.quality, TRUE);
    if (options.progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // An extra marker is accepted only between jpeg_start_compress and the first scanline.
    if (options.orientation) {
        const QByteArray exif = ExifOrientationBlock(options.orientation);
        jpeg_write_marker(
            &cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(exif.constData()), unsigned(exif.size()));
    }
    // Four bytes per pixel fit either layout; RGB rows leave the last quarter unused.
    std::vector<unsigned char> row(size_t(image.width()) * 4);
    while (cinfo.next_scanline < cinfo.image_height) {
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(int(cinfo.next_scanline)));
        for (int x = 0; x < image.width(); ++x) {
            const int c = cinfo.input_components;
            row[size_t(x * c)] = uchar(qRed(in[x]));
            row[size_t(x * c + 1)] = uchar(qGreen(in[x]));
            row[size_t(x * c + 2)] = uchar(qBlue(in[x]));
            // K comes from the untouched source, because the conversion to RGB32 has discarded the
            // alpha in `image`.
            if (c == 4)
                row[size_t(x * c + 3)] = uchar(qAlpha(source.pixel(x, int(cinfo.next_scanline))));
        }
        JSAMPROW rows[1] = {row.data()};
        // This call advances next_scanline, which is what ends the loop.
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray out(reinterpret_cast<const char*>(buffer), int(size));
    free(buffer);
    return out;
}

// Red rises from left to right and green from top to bottom, while blue alternates between 40 and
// 200 in squares of 64 pixels. At width 256, pixel (64, 0) is (64, 0, 200). The qMax keeps a side
// of one pixel from dividing by zero.
QRgb LargePattern(int x, int y, int width, int height)
{
    return qRgb(255 * x / qMax(1, width - 1), 255 * y / qMax(1, height - 1), ((x / 64 + y / 64) & 1) ? 200 : 40);
}

bool WriteLargeJpeg(const QString& path, int width, int height, int quality)
{
    // Each row is computed on request as packed RGB, three bytes per pixel. The lambda captures
    // the parameters by reference, so it is valid only during this call.
    return WriteStreamedJpeg(path, width, height, quality, 0, [&](int y, unsigned char* row) {
        for (int x = 0; x < width; ++x) {
            const QRgb c = LargePattern(x, y, width, height);
            row[3 * x] = uchar(qRed(c));
            row[3 * x + 1] = uchar(qGreen(c));
            row[3 * x + 2] = uchar(qBlue(c));
        }
    });
}

QByteArray Gif(const QImage& source, bool interlaced)
{
    // AvoidDither keeps a picture of at most 256 colours from being dithered, so its pixels keep
    // their colours.
    const QImage image = source.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    const int w = image.width(), h = image.height();
    QByteArray gif("GIF89a");
    put16(gif, w);
    put16(gif, h);
    gif.append(char(0xF7)); // global table of 256 entries
    gif.append(char(0));
    gif.append(char(0));
    for (int i = 0; i < 256; ++i) {
        // The header promises 256 entries, so unused ones are padded with black.
        const QRgb c = i < image.colorCount() ? image.color(i) : 0;
        gif.append(char(qRed(c)));
        gif.append(char(qGreen(c)));
        gif.append(char(qBlue(c)));
    }
    gif.append(char(0x2C));
    put16(gif, 0);
    put16(gif, 0);
    put16(gif, w);
    put16(gif, h);
    gif.append(char(interlaced ? 0x40 : 0));
    // The LZW minimum code size: values 0 to 255 are pixels, which makes 256 the clear code, 257
    // the end code and 9 bits the first code width.
    gif.append(char(8));

    // Source rows in the order they are stored. For a height of 7, interlacing gives 0, 4, 2, 6,
    // 1, 3, 5.
    std::vector<int> rows;
    if (interlaced) {
        for (int y = 0; y < h; y += 8)
            rows.push_back(y);
        for (int y = 4; y < h; y += 8)
            rows.push_back(y);
        for (int y = 2; y < h; y += 4)
            rows.push_back(y);
        for (int y = 1; y < h; y += 2)
            rows.push_back(y);
    } else {
        for (int y = 0; y < h; ++y)
            rows.push_back(y);
    }
    // Uncompressed LZW: 9-bit codes, a clear code often enough that the code size never grows.
    QByteArray data;
    quint32 bits = 0;
    int count = 0;
    // Codes are packed from the lowest bit up, and whole bytes leave at once. At most 7 bits wait
    // between calls, so `bits` never holds more than 16: the first code, 256, emits a 0x00 byte
    // and leaves a single 1 bit.
    auto putCode = [&](int code) {
        bits |= quint32(code) << count;
        count += 9;
        while (count >= 8) {
            data.append(char(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    };
    int sinceClear = 0;
    putCode(256);
    for (int y : rows) {
        for (int x = 0; x < w; ++x) {
            // After a clear, a decoder adds one table entry per code from the second on, starting
            // at 258. 250 codes fill it up to 506, short of the 512 at which codes would widen to
            // 10 bits.
            if (sinceClear == 250) {
                putCode(256);
                sinceClear = 0;
            }
            putCode(image.pixelIndex(x, y));
            ++sinceClear;
        }
    }
    putCode(257);
    // Flushes the last partial byte, its upper bits zero.
    if (count > 0)
        data.append(char(bits & 0xFF));
    // Image data is cut into blocks led by a length byte, hence the limit of 255: 600 bytes become
    // 255, 255 and 90. The zero byte after the loop ends the chain.
    for (int i = 0; i < data.size(); i += 255) {
        const int n = int(qMin<qsizetype>(255, data.size() - i));
        gif.append(char(n));
        gif.append(data.mid(i, n));
    }
    gif.append(char(0));
    gif.append(char(0x3B));
    return gif;
}

const char* BmpKindName(BmpKind kind)
{
    // Indexed by the enum's value, so the order must match BmpKind and a new kind needs a name in
    // the same place.
    static const char* names[] = {"1-bit", "4-bit", "8-bit", "16-bit 555", "16-bit 565 bitfields", "24-bit", "32-bit",
        "32-bit bitfields", "RLE8", "RLE4", "24-bit top-down", "OS/2 24-bit"};
    return names[int(kind)];
}

// Encodes the pixels first, since the headers need their size and the palette's, then joins file
// header, info header, masks, colour table and pixels. The indexed kinds need a picture whose
// colours fit the depth: 2 for 1-bit, 16 for 4-bit and RLE4, 256 for 8-bit and RLE8.
QByteArray Bmp(const QImage& source, BmpKind kind)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    int bits = 24;
    quint32 compression = 0;
    switch (kind) {
    case BmpKind::Bits1:
        bits = 1;
        break;
    case BmpKind::Bits4:
        bits = 4;
        break;
    case BmpKind::Bits8:
        bits = 8;
        break;
    case BmpKind::Bits16:
        bits = 16;
        break;
    case BmpKind::Bits16Bitfields565:
        bits = 16;
        compression = 3;
        break;
    case BmpKind::Bits32:
        bits = 32;
        break;
    case BmpKind::Bits32Bitfields:
        bits = 32;
        compression = 3;
        break;
    case BmpKind::Rle8:
        bits = 8;
        compression = 1;
        break;
    case BmpKind::Rle4:
        bits = 4;
        compression = 2;
        break;
    // The three 24-bit kinds keep the initial values and differ only in row order or header.
    default:
        break;
    }
    // Palette: the distinct colours in order of appearance.
    QVector<QRgb> palette;
    if (bits <= 8) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (!palette.contains(image.pixel(x, y)))
                    palette.append(image.pixel(x, y));
    }
    auto index = [&](int x, int y) { return int(palette.indexOf(image.pixel(x, y))); };

    QByteArray pixels;
    const bool os2 = kind == BmpKind::Os2Bits24;
    const bool topDown = kind == BmpKind::TopDown24;
    if (compression == 1 || compression == 2) {
        // RLE rows run from the bottom up. RLE8 writes every pixel as a run of length one, so
        // nothing is actually compressed.
        for (int y = h - 1; y >= 0; --y) {
            if (compression == 1) {
                for (int x = 0; x < w; ++x) {
                    pixels.append(char(1));
                    pixels.append(char(index(x, y)));
                }
            } else {
                for (int x = 0; x < w; x += 2) {
                    // An RLE4 pair holds two alternating indexes, the first in the high half. At
                    // width 9 the last pair has a count of 1 and a zero low half.
                    const int n = x + 1 < w ? 2 : 1;
                    pixels.append(char(n));
                    pixels.append(char((index(x, y) << 4) | (n == 2 ? index(x + 1, y) : 0)));
                }
            }
            // 0, 0 ends a row; the top row, written last, gets 0, 1 to end the bitmap instead.
            pixels.append(char(0));
            pixels.append(char(y == 0 ? 1 : 0));
        }
    } else {
        // Rows are padded to a multiple of four bytes: 9 pixels at 24 bits take 27 bytes and are
        // stored in 28.
        const int stride = ((w * bits + 31) / 32) * 4;
        for (int row = 0; row < h; ++row) {
            const int y = topDown ? row : h - 1 - row;
            QByteArray line(stride, '\0');
            auto* out = reinterpret_cast<unsigned char*>(line.data());
            for (int x = 0; x < w; ++x) {
                const QRgb c = image.pixel(x, y);
                switch (bits) {
                case 1:
                    // The leftmost pixel takes the highest bit. The OR relies on the line starting
                    // zeroed.
                    out[x / 8] |= uchar(index(x, y) << (7 - x % 8));
                    break;
                case 4:
                    out[x / 2] |= uchar(index(x, y) << (x % 2 ? 0 : 4));
                    break;
                case 8:
                    out[x] = uchar(index(x, y));
                    break;
                case 16: {
                    // Bitfields give green six bits, the plain form five: pure red is 0xF800 in
                    // the first and 0x7C00 in the second.
                    const int v = compression == 3 ? ((qRed(c) >> 3) << 11) | ((qGreen(c) >> 2) << 5) | (qBlue(c) >> 3)
                                                   : ((qRed(c) >> 3) << 10) | ((qGreen(c) >> 3) << 5) | (qBlue(c) >> 3);
                    out[2 * x] = uchar(v);
                    out[2 * x + 1] = uchar(v >> 8);
                    break;
                }
                case 24:
                    out[3 * x] = uchar(qBlue(c));
                    out[3 * x + 1] = uchar(qGreen(c));
                    out[3 * x + 2] = uchar(qRed(c));
                    break;
                case 32:
                    out[4 * x] = uchar(qBlue(c));
                    out[4 * x + 1] = uchar(qGreen(c));
                    out[4 * x + 2] = uchar(qRed(c));
                    out[4 * x + 3] = 0;
                    break;
                }
            }
            pixels.append(line);
        }
    }

    QByteArray info;
    QByteArray masks;
    if (os2) {
        put32(info, 12);
        put16(info, w);
        put16(info, h);
        put16(info, 1);
        put16(info, 24);
    } else {
        put32(info, 40);
        put32(info, quint32(w));
        // A negative height marks rows stored from the top down; -7 is written as its two's
        // complement, 0xFFFFFFF9.
        put32(info, quint32(topDown ? -h : h));
        put16(info, 1);
        put16(info, bits);
        put32(info, compression);
        put32(info, quint32(pixels.size()));
        put32(info, 2835);
        put32(info, 2835);
        put32(info, quint32(palette.size()));
        put32(info, 0);
        if (compression == 3) {
            // The masks must agree with how the pixels were packed above.
            if (bits == 16) {
                put32(masks, 0xF800);
                put32(masks, 0x07E0);
                put32(masks, 0x001F);
            } else {
                put32(masks, 0x00FF0000);
                put32(masks, 0x0000FF00);
                put32(masks, 0x000000FF);
            }
        }
    }
    QByteArray table;
    for (QRgb c : palette) {
        table.append(char(qBlue(c)));
        table.append(char(qGreen(c)));
        table.append(char(qRed(c)));
        table.append(char(0));
    }
    // The file header takes 14 bytes, so an 8-colour indexed file has its pixels at 14 + 40 + 32 =
    // 86.
    const int offset = 14 + int(info.size() + masks.size() + table.size());
    QByteArray file("BM");
    put32(file, quint32(offset + pixels.size()));
    put32(file, 0);
    put32(file, quint32(offset));
    return file + info + masks + table + pixels;
}

QImage SmallPicture(bool twoColours)
{
    QImage image(9, 7, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The first eight pixels of the top row give k = 0, 3, 6, 1, 4, 7, 2, 5, so all eight
            // colours occur; each bit of k switches one channel.
            const int k = (x * 3 + y * 5) % 8;
            image.setPixel(x, y,
                twoColours ? ((x + y) % 3 ? qRgb(255, 255, 255) : qRgb(0, 0, 0))
                           : qRgb(k & 1 ? 255 : 0, k & 2 ? 255 : 0, k & 4 ? 255 : 0));
        }
    }
    return image;
}

QImage Photo(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = LargePattern(x, y, width, height);
    }
    return image;
}

QByteArray Png(const QImage& image)
{
    QByteArray bytes;
    // The buffer writes straight into `bytes`, which must therefore outlive it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace Fixtures
