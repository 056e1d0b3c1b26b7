#pragma once

#include <QImageIOHandler>
#include <QSize>

// What the header of a HEIC, AVIF or JPEG XL file says, as its decoder (HeifDecoder, AvifDecoder,
// JpegXlDecoder) reads it: the size the library decodes (`stored`), the transformation the
// decoder then applies itself to show it upright, and whether it has transparency.
struct CodecPicture
{
    QSize stored;
    QImageIOHandler::Transformations transform = QImageIOHandler::TransformationNone;
    bool alpha = false;
    // Bytes the library holds while it decodes, beside the decoded picture.
    qint64 workingBytes = 0;
    // The pixels of the coded picture the container declares (before any crop or turn).
    qint64 codedPixels = 0;
};

namespace CodecTransform {

// A HEIF picture's rotation ("irot": `quarterTurns` anti-clockwise) followed by its mirroring
// ("imir": `mirrorMode` 0 exchanges top and bottom, 1 left and right; -1 for none), as Qt's
// transformation (mirror and flip first, then a quarter turn clockwise).
QImageIOHandler::Transformations FromHeif(int quarterTurns, int mirrorMode);

} // namespace CodecTransform
