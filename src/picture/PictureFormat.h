#pragma once

#include <QByteArray>

#include <functional>

// What the bytes of a picture file say about themselves, before any decoder sees them: the format
// (from the content alone), whether the data is complete, and for JPEG what decoding will cost.
//
// The decoders return a half-painted picture for a truncated JPEG, GIF or BMP without reporting
// an error, so completeness is checked here by walking the file's structure. A JPEG is only read
// up to its first scan and at its end: its decoder reports a premature end itself.
struct PictureFacts
{
    QByteArray format; // "jpeg", "png", "gif", "bmp", "webp", "heif", "avif", "jxl", "tiff"; empty when not recognised
    bool complete = false;
    // JPEG only: the decoder keeps every DCT coefficient of the picture in memory for progressive
    // and multi-scan files; this is that amount in bytes (0 for single-scan baseline files).
    qint64 jpegCoefficientBytes = 0;
    // JPEG only: the bytes before the first scan's data, which hold every marker a header reader needs.
    qint64 jpegHeaderBytes = 0;
};

PictureFacts InspectPicture(const QByteArray& data);

// The format of a picture from its first bytes (12 are enough, but HEIF's compatible brands may
// need more); empty when not recognised.
QByteArray PictureFormatOf(const unsigned char* head, qint64 count);

// Reads up to `count` bytes at `offset` into `to`: the count read (fewer only at the end), -1 on failure.
using ReadAt = std::function<qint64(qint64 offset, unsigned char* to, qint64 count)>;

// The facts of a JPEG file of `size` bytes, read through `read` into `buffer` (at least
// JpegInspectBufferBytes): the markers up to the first scan, and whether an end marker follows
// the start of that scan's data. `readFailed` tells a read error from data that is incomplete.
constexpr qint64 JpegInspectBufferBytes = qint64(80) << 10;
PictureFacts InspectJpeg(const ReadAt& read, qint64 size, unsigned char* buffer, qint64 bufferBytes, bool& readFailed);
