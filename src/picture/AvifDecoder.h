#pragma once

#include "picture/CodecPicture.h"

#include <QByteArray>
#include <QImage>

// AVIF through libavif (dav1d decodes the AV1 data): the primary picture, its clean aperture
// ("clap"), rotation ("irot") and mirroring ("imir") applied. The EXIF orientation counts only
// when the container has neither a rotation nor a mirroring, as an encoder that wrote those took
// them from it (avifenc keeps both). The AV1 decoder refuses a frame larger than the container
// declared, so a stream that claims more than its header never gets its memory.
namespace AvifDecoder {

// Reads the container of the AVIF file `data` (no AV1 data is decoded). False with `error` set
// when it cannot be read.
bool ReadHeader(const QByteArray& data, CodecPicture& picture, QByteArray& error);

// Decodes the picture that ReadHeader described, shown upright: Format_RGB32, or
// Format_ARGB32_Premultiplied when it has transparency.
bool Decode(const QByteArray& data, const CodecPicture& picture, QImage& out, QByteArray& error);

} // namespace AvifDecoder
