#pragma once

#include <QImageIOHandler>
#include <QtGlobal>

// The EXIF orientation of a picture as the transformation that shows it upright, for the formats
// whose decoders do not apply it themselves.
namespace ExifOrientation {

// The orientation tag (1..8) of an EXIF block: a TIFF structure, found at the start of `data` or
// after an "Exif\0\0" marker or a 4-byte offset as HEIF stores it (the first 16 bytes are
// searched). 0 when there is none or the block is malformed.
int Tag(const uchar* data, qint64 size);

// The tag as Qt's transformation (mirror and flip, then a quarter turn clockwise); none for 0 or 1.
QImageIOHandler::Transformations Transformation(int tag);

// The EXIF orientation of a WebP file (its "EXIF" chunk), as a tag; 0 when it has none.
int WebpTag(const uchar* data, qint64 size);

} // namespace ExifOrientation
