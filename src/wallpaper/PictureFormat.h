#pragma once

#include <QByteArray>

// What the bytes of a picture file say about themselves, before any decoder sees them: the format
// (from the content alone), whether the data is complete, and for JPEG what decoding will cost.
//
// The decoders return a half-painted picture for a truncated JPEG, GIF or BMP without reporting
// an error, so completeness is checked here by walking the file's structure.
struct PictureFacts
{
    QByteArray format; // "jpeg", "png", "gif", "bmp", "webp"; empty when not recognised
    bool complete = false;
    // JPEG only: the decoder keeps every DCT coefficient of the picture in memory for progressive
    // and multi-scan files; this is that amount in bytes (0 for single-scan baseline files).
    qint64 jpegCoefficientBytes = 0;
};

PictureFacts InspectPicture(const QByteArray& data);
