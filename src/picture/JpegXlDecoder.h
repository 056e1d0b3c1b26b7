#pragma once

#include "picture/CodecPicture.h"

#include <QByteArray>
#include <QImage>

// JPEG XL through libjxl, on a thread per processor: the first frame, written by libjxl straight
// into the picture's rows, then turned upright from the orientation in the codestream's header
// (where cjxl puts a JPEG's EXIF orientation). libjxl 0.7 turns a picture itself only through a
// frame of floats (three times the memory and time, measured), so it decodes as stored and
// COrientedRows turns it. A codestream that ends early is a failure, not a partly drawn picture.
//
// libjxl 0.7 can stop early only after the DC (an eighth of the resolution, upsampled to full
// size): no screen-filling slide of a photograph is ever that small, so the whole picture is decoded.
namespace JpegXlDecoder {

// Reads the size and transparency from the header of the JPEG XL file `data` (bare codestream
// or container). False with `error` set when it cannot be read.
bool ReadHeader(const QByteArray& data, CodecPicture& picture, QByteArray& error);

// Decodes the picture that ReadHeader described: Format_RGB32, or Format_ARGB32_Premultiplied
// when it has transparency.
bool Decode(const QByteArray& data, const CodecPicture& picture, QImage& out, QByteArray& error);

} // namespace JpegXlDecoder
