#pragma once

#include "picture/CodecPicture.h"

#include <QByteArray>
#include <QImage>

// HEIC and other HEIF files through libheif (libde265 decodes the HEVC data; a grid's tiles are
// decoded on several threads): the primary picture with its clean aperture, rotation and mirroring
// applied by libheif. The EXIF orientation counts only when the primary picture has neither a
// rotation nor a mirroring of its own: cameras that write both (phones do) mean the same turn,
// which must not be made twice. Before any decode, every HEVC parameter set in the file must
// describe a picture no larger than the file's picture (its decoder would allocate that size
// first); the YUV result is turned into RGB by YuvImage.
namespace HeifDecoder {

// Reads the container of the HEIF file `data` and checks its HEVC parameter sets. False with
// `error` set when it cannot be read or claims more than it shows.
bool ReadHeader(const QByteArray& data, CodecPicture& picture, QByteArray& error);

// Decodes the picture that ReadHeader described, shown upright: Format_RGB32, or
// Format_ARGB32_Premultiplied when it has transparency.
bool Decode(const QByteArray& data, const CodecPicture& picture, QImage& out, QByteArray& error);

} // namespace HeifDecoder
