#include "picture/AvifDecoder.h"

#include "picture/ExifOrientation.h"
#include "picture/YuvImage.h"

#include <avif/avif.h>

#include <memory>
#include <thread>

namespace AvifDecoder {

namespace {

struct DecoderFree
{
    void operator()(avifDecoder* decoder) const { avifDecoderDestroy(decoder); }
};
using Decoder = std::unique_ptr<avifDecoder, DecoderFree>;

// A decoder of `data` that reads what a picture of at most `pixels` pixels needs.
Decoder openDecoder(const QByteArray& data, quint32 pixels, QByteArray& error)
{
    Decoder decoder(avifDecoderCreate());
    if (!decoder) {
        error = "out of memory";
        return nullptr;
    }
    decoder->maxThreads = int(qBound(1u, std::thread::hardware_concurrency(), 16u));
    decoder->ignoreXMP = AVIF_TRUE;
    // Files that leave out a property the standard asks for ("pixi") still show, as in browsers.
    decoder->strictFlags = AVIF_STRICT_DISABLED;
    decoder->imageSizeLimit = pixels; // the AV1 decoder's frame size limit too
    decoder->imageDimensionLimit = 1 << 16;
    avifResult result = avifDecoderSetIOMemory(
        decoder.get(), reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
    if (result == AVIF_RESULT_OK)
        result = avifDecoderParse(decoder.get());
    if (result != AVIF_RESULT_OK) {
        error = QByteArray("libavif: ") + avifResultToString(result);
        if (decoder->diag.error[0])
            error += QByteArray(": ") + decoder->diag.error;
        return nullptr;
    }
    return decoder;
}

// The clean aperture as a crop of the decoded picture; the whole picture when there is none or it
// is not valid.
QRect cropOf(const avifImage& image)
{
    if (!(image.transformFlags & AVIF_TRANSFORM_CLAP))
        return {};
    avifCropRect rect {};
    avifDiagnostics diag {};
    if (!avifCropRectConvertCleanApertureBox(&rect, &image.clap, image.width, image.height, image.yuvFormat, &diag))
        return {};
    return QRect(int(rect.x), int(rect.y), int(rect.width), int(rect.height));
}

} // namespace

bool ReadHeader(const QByteArray& data, CodecPicture& picture, QByteArray& error)
{
    const Decoder decoder = openDecoder(data, AVIF_DEFAULT_IMAGE_SIZE_LIMIT, error);
    if (!decoder)
        return false;
    const avifImage& image = *decoder->image;
    const QRect crop = cropOf(image);
    picture.stored = crop.isEmpty() ? QSize(int(image.width), int(image.height)) : crop.size();
    const bool rotated = image.transformFlags & AVIF_TRANSFORM_IROT;
    const bool mirrored = image.transformFlags & AVIF_TRANSFORM_IMIR;
    if (rotated || mirrored)
        picture.transform = CodecTransform::FromHeif(rotated ? image.irot.angle : 0, mirrored ? image.imir.mode : -1);
    else
        picture.transform
            = ExifOrientation::Transformation(ExifOrientation::Tag(image.exif.data, qint64(image.exif.size)));
    picture.alpha = decoder->alphaPresent;
    // The AV1 decoder's frame of 8 or more bits a sample, alpha beside it.
    const qint64 pixels = qint64(image.width) * image.height;
    picture.codedPixels = pixels;
    picture.workingBytes = pixels * (image.depth > 8 ? 2 : 1) * (3 + (picture.alpha ? 1 : 0));
    return true;
}

bool Decode(const QByteArray& data, const CodecPicture& picture, QImage& out, QByteArray& error)
{
    // The AV1 decoder may not make a frame of more pixels than the container declared.
    if (picture.codedPixels <= 0 || picture.codedPixels > AVIF_DEFAULT_IMAGE_SIZE_LIMIT) {
        error = "no header read";
        return false;
    }
    const Decoder decoder = openDecoder(data, quint32(picture.codedPixels), error);
    if (!decoder)
        return false;
    const quint32 width = decoder->image->width, height = decoder->image->height;
    const avifResult result = avifDecoderNextImage(decoder.get());
    if (result != AVIF_RESULT_OK) {
        error = QByteArray("libavif: ") + avifResultToString(result);
        if (decoder->diag.error[0])
            error += QByteArray(": ") + decoder->diag.error;
        return false;
    }
    const avifImage& image = *decoder->image;
    if (image.width != width || image.height != height) {
        error = "the AV1 picture's size differs from the container's";
        return false;
    }
    const QRect crop = cropOf(image);
    if ((crop.isEmpty() ? QSize(int(width), int(height)) : crop.size()) != picture.stored) {
        error = "the picture changed since it was opened";
        return false;
    }
    return YuvImage::ToImage(image, crop, picture.transform, out, error);
}

} // namespace AvifDecoder
