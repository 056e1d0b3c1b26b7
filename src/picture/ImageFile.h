#pragma once

#include "picture/CodecPicture.h"
#include "picture/JpegDecoder.h"
#include "picture/PictureBytes.h"

#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QRect>
#include <QSize>

#include <optional>

class CDecodeProgress;
struct PictureFacts;

// A picture decoded for drawing: `image` shows `region` of the whole picture decoded at
// `scaledSize` (the picture's own `size` unless the decode was reduced), EXIF orientation applied.
struct DecodedPicture
{
    QImage image;
    QSize size;
    QRect region;
    QSize scaledSize;
};

// One picture file, opened and checked once and decoded as far as the caller needs.
//
// The file is opened with POSIX calls on its byte path (only regular files; a FIFO never blocks;
// an oversized file is refused before reading) and kept open. A JPEG is read only where it is
// needed, in chunks through one reused buffer: its markers up to the first scan and its end when
// opened, then what the decode uses; other formats are read whole. The format comes from the
// content; a truncated file is a decode failure; a picture whose decode would exceed the memory
// budget is refused at once. Each step logs the lines of the picture loader.
//
// JPEG goes through JpegDecoder; HEIC/HEIF, AVIF and JPEG XL through HeifDecoder, AvifDecoder and
// JpegXlDecoder, which turn the picture upright themselves (so for them the stored size is the
// shown one and no transformation is left); PNG, GIF, BMP, WebP and TIFF through Qt's readers, a
// WebP turned here by its EXIF orientation, which Qt's reader does not apply. A header whose size
// exceeds MaxPixels, or whose decoder would hold more than MaxCodecWorkingBytes beside the
// picture, is refused before anything is decoded.
class CImageFile
{
public:
    static constexpr qint64 MaxFileBytes = qint64(256) << 20;
    static constexpr qint64 MaxPixels = qint64(1) << 28;
    static constexpr qint64 MaxDecodeBytes = qint64(256) << 20;
    static constexpr qint64 MaxJpegCoefficientBytes = qint64(384) << 20;
    static constexpr qint64 MaxCodecWorkingBytes = qint64(384) << 20;

    CImageFile() = default;
    CImageFile(const CImageFile&) = delete;
    CImageFile& operator=(const CImageFile&) = delete;

    // Opens and checks the file and its header. False on any failure (logged).
    bool Open(const QByteArray& path);
    // The picture's size with the EXIF orientation applied.
    QSize Size() const { return m_size; }
    const QByteArray& Format() const { return m_format; }

    // Decodes the picture. With a `drawSize` smaller than the picture, at the smallest reduced
    // scale no smaller than `drawSize` where the format allows (JPEG, WebP), else at full size;
    // otherwise `region` (empty: all) at full size. With a `drawSize` and a `drawnPart` (the part
    // of the picture drawn at `drawSize` that is wanted), a JPEG is decoded only as far as
    // AreaResampler reads for that part. When the budget refuses the decode, a last try decodes
    // the whole picture at screen width (`screen`), and `out.size` says so.
    // With `progress`, a JPEG whose rows are finished from the top down tells it of them as the
    // decode goes (see CDecodeProgress); the caller ends it once this returns.
    bool Decode(const QSize& drawSize, const QRect& region, const QSize& screen, DecodedPicture& out,
        const QRect& drawnPart = QRect(), CDecodeProgress* progress = nullptr);

    // The part of the stored (unrotated) picture that becomes `oriented` after the orientation
    // transformation.
    static QRect MapToStored(const QRect& oriented, const QSize& stored, QImageIOHandler::Transformations transform);

private:
    bool openFailed();
    // The file's first `count` bytes; none (logged) when they cannot be had.
    std::optional<QByteArray> readFirst(qint64 count);
    bool readWhole();
    PictureFacts inspectJpeg();
    bool readJpegHeader(const PictureFacts& facts);
    bool readHeader(const QByteArray& bytes, const QByteArray& format);
    bool decodeOnce(
        const QSize& scaledStored, const QRect& clipStored, QImage& image, const JpegDecoder::RowWatch* watch);
    bool decodeJpeg(
        const QSize& scaledStored, const QRect& clipStored, QImage& image, const JpegDecoder::RowWatch* watch);
    // HEIF, AVIF, JPEG XL: the whole picture, then `clip` of it when valid.
    bool decodeWithCodec(const QRect& clip, QImage& image);
    qint64 decodeCost(const QSize& scaledStored, const QRect& clipStored) const;

    PictureBytes m_file;
    QByteArray m_data; // the whole file, for formats other than JPEG
    QByteArray m_format;
    QSize m_stored;
    QSize m_size;
    QImageIOHandler::Transformations m_transform = QImageIOHandler::TransformationNone;
    qint64 m_jpegCoefficientBytes = 0;
    CodecPicture m_codec; // HEIF, AVIF, JPEG XL: what the decoder's header said
};
