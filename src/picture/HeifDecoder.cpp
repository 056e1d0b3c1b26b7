/*
 * Opens a HEIF file with libheif, checks what it claims before decoding, and turns its primary
 * picture into a QImage. ReadHeader comes first and fills the CodecPicture that Decode then relies
 * on; each opens the data anew, and Decode compares the size again. Decoded YUV planes are lent to
 * a libavif picture and converted by YuvImage, while formats libavif cannot take are decoded a
 * second time as RGBA by libheif. Failures return false with a text in `error`.
 */
#include "picture/HeifDecoder.h"

#include "picture/ExifOrientation.h"
#include "picture/HeifBoxes.h"
#include "picture/OrientedRows.h"
#include "picture/YuvImage.h"

#include <avif/avif.h>
#include <libheif/heif.h>

#include <memory>
#include <thread>
#include <vector>

namespace HeifDecoder {

namespace {

struct ContextFree
{
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleFree
{
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageFree
{
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct AvifImageFree
{
    void operator()(avifImage* image) const { avifImageDestroy(image); }
};
using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleFree>;
using Image = std::unique_ptr<heif_image, ImageFree>;

// The opened file and its primary picture; `data` must outlive both.
struct Opened
{
    // Declared before the handle, so it is destroyed after it.
    Context context;
    Handle handle;
};

// True means failure and sets `error`; on success `error` is left alone. Callers return at once on
// true.
bool failed(const heif_error& result, QByteArray& error)
{
    if (result.code == heif_error_Ok)
        return false;
    error = QByteArray("libheif: ") + (result.message ? result.message : "error");
    return true;
}

bool open(const QByteArray& data, Opened& opened, QByteArray& error)
{
    // A function-local static, so libheif is initialised once even when several threads open files
    // together.
    static const bool initialised = (heif_init(nullptr), true);
    (void)initialised;
    opened.context.reset(heif_context_alloc());
    if (!opened.context) {
        error = "out of memory";
        return false;
    }
    // The picture's size is checked against the program's own limits once it is known.
    heif_context_set_maximum_image_size_limit(opened.context.get(), 1 << 16);
    // hardware_concurrency may return 0 when the number is unknown; the lower bound makes that 1.
    heif_context_set_max_decoding_threads(
        opened.context.get(), int(qBound(1u, std::thread::hardware_concurrency(), 16u)));
    if (failed(heif_context_read_from_memory_without_copy(
                   opened.context.get(), data.constData(), size_t(data.size()), nullptr),
            error))
        return false;
    heif_image_handle* handle = nullptr;
    if (failed(heif_context_get_primary_image_handle(opened.context.get(), &handle), error))
        return false;
    // The handle gets its owner only after the call succeeded; until then there is nothing to
    // release.
    opened.handle.reset(handle);
    return true;
}

int exifTag(heif_image_handle* handle)
{
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) < 1)
        return 0;
    const size_t size = heif_image_handle_get_metadata_size(handle, id);
    // The size comes from the file, so it is limited to 1 MiB before memory is allocated for it.
    if (size == 0 || size > (size_t(1) << 20))
        return 0;
    std::vector<uchar> exif(size);
    if (heif_image_handle_get_metadata(handle, id, exif.data()).code != heif_error_Ok)
        return 0;
    // The block may start with HEIF's 4-byte offset; Tag finds the TIFF signature behind it.
    return ExifOrientation::Tag(exif.data(), qint64(size));
}

// The decoded YUV planes as a libavif picture that borrows them; null when libavif cannot
// convert them (RGB planes, an alpha plane of another depth).
std::unique_ptr<avifImage, AvifImageFree> asAvifImage(const heif_image* image)
{
    const heif_colorspace space = heif_image_get_colorspace(image);
    const heif_chroma chroma = heif_image_get_chroma_format(image);
    // Stays NONE for RGB and for other layouts, which sends the caller to the RGBA route.
    avifPixelFormat format = AVIF_PIXEL_FORMAT_NONE;
    if (space == heif_colorspace_YCbCr && chroma == heif_chroma_420)
        format = AVIF_PIXEL_FORMAT_YUV420;
    else if (space == heif_colorspace_YCbCr && chroma == heif_chroma_422)
        format = AVIF_PIXEL_FORMAT_YUV422;
    else if (space == heif_colorspace_YCbCr && chroma == heif_chroma_444)
        format = AVIF_PIXEL_FORMAT_YUV444;
    else if (space == heif_colorspace_monochrome && chroma == heif_chroma_monochrome)
        format = AVIF_PIXEL_FORMAT_YUV400;
    const int depth = heif_image_get_bits_per_pixel_range(image, heif_channel_Y);
    if (format == AVIF_PIXEL_FORMAT_NONE || (depth != 8 && depth != 10 && depth != 12))
        return nullptr;
    const bool alpha = heif_image_has_channel(image, heif_channel_Alpha);
    // An avifImage has one depth for colour and alpha, so planes of different depths cannot be
    // described by it.
    if (alpha && heif_image_get_bits_per_pixel_range(image, heif_channel_Alpha) != depth)
        return nullptr;

    std::unique_ptr<avifImage, AvifImageFree> yuv(avifImageCreateEmpty());
    if (!yuv)
        return nullptr;
    yuv->width = uint32_t(heif_image_get_width(image, heif_channel_Y));
    yuv->height = uint32_t(heif_image_get_height(image, heif_channel_Y));
    yuv->depth = uint32_t(depth);
    yuv->yuvFormat = format;
    // Without a colour description, BT.601 in full range, as libheif converts such pictures.
    yuv->yuvRange = AVIF_RANGE_FULL;
    yuv->matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_BT601;
    heif_color_profile_nclx* nclx = nullptr;
    if (heif_image_get_nclx_color_profile(image, &nclx).code == heif_error_Ok && nclx) {
        yuv->colorPrimaries = avifColorPrimaries(nclx->color_primaries);
        yuv->transferCharacteristics = avifTransferCharacteristics(nclx->transfer_characteristics);
        yuv->matrixCoefficients = avifMatrixCoefficients(nclx->matrix_coefficients);
        // A description may be present and still leave the matrix open; the same default applies
        // then, but the range is taken from the file.
        if (yuv->matrixCoefficients == AVIF_MATRIX_COEFFICIENTS_UNSPECIFIED)
            yuv->matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_BT601;
        yuv->yuvRange = nclx->full_range_flag ? AVIF_RANGE_FULL : AVIF_RANGE_LIMITED;
        // libheif allocated the profile for this call; its values are copied by now.
        heif_nclx_color_profile_free(nclx);
    }
    const heif_channel channels[] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    // A monochrome picture has the Y plane alone; asking for Cb and Cr would make it fail.
    for (int c = 0; c < (format == AVIF_PIXEL_FORMAT_YUV400 ? 1 : 3); ++c) {
        int stride = 0;
        // The cast only satisfies libavif's field type; the plane stays libheif's and is to be
        // read, not written.
        yuv->yuvPlanes[c] = const_cast<uint8_t*>(heif_image_get_plane_readonly(image, channels[c], &stride));
        yuv->yuvRowBytes[c] = uint32_t(stride);
        if (!yuv->yuvPlanes[c])
            return nullptr;
    }
    // Keeps avifImageDestroy from freeing memory that belongs to the heif_image. That image
    // therefore has to live as long as the returned picture.
    yuv->imageOwnsYUVPlanes = AVIF_FALSE;
    if (alpha) {
        int stride = 0;
        yuv->alphaPlane = const_cast<uint8_t*>(heif_image_get_plane_readonly(image, heif_channel_Alpha, &stride));
        yuv->alphaRowBytes = uint32_t(stride);
        yuv->alphaPremultiplied
            = heif_image_is_premultiplied_alpha(const_cast<heif_image*>(image)) ? AVIF_TRUE : AVIF_FALSE;
        yuv->imageOwnsAlphaPlane = AVIF_FALSE;
    }
    return yuv;
}

// libheif's own conversion to interleaved 8-bit RGBA, for what libavif cannot convert.
bool decodeAsRgba(const heif_image_handle* handle, const CodecPicture& picture, QImage& out, QByteArray& error)
{
    heif_image* decoded = nullptr;
    if (failed(heif_decode_image(handle, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr), error))
        return false;
    // Takes ownership at once, so the returns below release the decoded picture.
    const Image image(decoded);
    int stride = 0;
    const uint8_t* pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const QSize size(heif_image_get_width(image.get(), heif_channel_interleaved),
        heif_image_get_height(image.get(), heif_channel_interleaved));
    // The rows below are laid out for the size in the header, so another size is refused.
    if (!pixels || size != picture.stored) {
        error = "libheif: no RGBA picture of the expected size";
        return false;
    }
    COrientedRows rows(
        size, picture.transform, picture.alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (rows.IsNull()) {
        error = "out of memory";
        return false;
    }
    for (int y = 0; y < size.height(); ++y) {
        // Rows are `stride` bytes apart, which can be more than width * 4. The product is formed
        // in qsizetype because it may exceed an int in a large picture.
        const uint8_t* in = pixels + qsizetype(y) * stride;
        auto* to = reinterpret_cast<QRgb*>(rows.NextRow());
        for (int x = 0; x < size.width(); ++x, in += 4) {
            const QRgb rgba = qRgba(in[0], in[1], in[2], picture.alpha ? in[3] : 255);
            // The target format holds premultiplied colours: red 255 at alpha 128 is stored as
            // 128. Without transparency the alpha byte was set to 255 above, and the pixel is used
            // as it is.
            to[x] = picture.alpha ? qPremultiply(rgba) : rgba;
        }
        // Called once the row is filled, before the next NextRow.
        rows.Commit();
    }
    out = rows.Take();
    return true;
}

} // namespace

bool ReadHeader(const QByteArray& data, CodecPicture& picture, QByteArray& error)
{
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    // Read independently of libheif, because the sizes in the parameter sets and the primary
    // item's own transformation are needed below.
    const HeifBoxes boxes = ReadHeifBoxes(bytes, data.size());
    Opened opened;
    if (!open(data, opened, error))
        return false;
    heif_image_handle* handle = opened.handle.get();
    const QSize shown(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle));
    if (shown.isEmpty()) {
        error = "libheif: the picture has no size";
        return false;
    }
    // No HEVC stream may code a picture larger than the file shows (its tiles and its alpha are
    // smaller; a stream may be padded to whole coding blocks of 64 samples).
    const int side = qMax(qMax(shown.width(), shown.height()), 2048);
    // Rounds up to whole blocks of 64 and adds one more. For 4032 x 3024 this gives 4032 + 64 =
    // 4096; for 800 x 600 the floor of 2048 applies and gives 2112, so a small picture cut from a
    // larger tile still passes.
    const int bound = (side + 63) / 64 * 64 + 64;
    if (boxes.hevcMalformed) {
        error = "an HEVC parameter set cannot be read";
        return false;
    }
    for (const QSize& coded : boxes.hevcPictures) {
        // Both sides are held against the same bound, since a quarter turn may have exchanged the
        // width and height shown.
        if (coded.width() > bound || coded.height() > bound) {
            error = QByteArray("an HEVC stream claims ") + QByteArray::number(coded.width()) + " x "
                + QByteArray::number(coded.height()) + " pixels, more than the picture holds";
            return false;
        }
    }
    picture.stored = shown;
    // libheif applies "irot" and "imir" itself while decoding. Following the EXIF tag as well
    // would turn such a picture twice, so the tag counts only when the primary item has neither.
    picture.transform = boxes.primaryTransformed ? QImageIOHandler::TransformationNone
                                                 : ExifOrientation::Transformation(exifTag(handle));
    picture.alpha = heif_image_handle_has_alpha_channel(handle);
    // Widened before the multiplication, which could overflow an int.
    const qint64 pixels = qint64(shown.width()) * shown.height();
    picture.codedPixels = pixels;
    // libde265's frame and libheif's copy of it, 4:2:0 or more; samples of more than 8 bits in 16.
    const int sampleBytes = heif_image_handle_get_luma_bits_per_pixel(handle) > 8 ? 2 : 1;
    // Three full planes held twice make 6 samples per pixel, a fourth plane for alpha makes 8. A
    // picture of 4032 x 3024 in 8 bits without alpha comes to 73,156,608 bytes.
    picture.workingBytes = pixels * sampleBytes * (picture.alpha ? 8 : 6);
    return true;
}

bool Decode(const QByteArray& data, const CodecPicture& picture, QImage& out, QByteArray& error)
{
    Opened opened;
    if (!open(data, opened, error))
        return false;
    heif_image_handle* handle = opened.handle.get();
    // `picture` was filled by an earlier call, and the memory planned and the checks made then
    // hold for that size only.
    if (QSize(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle)) != picture.stored) {
        error = "the picture changed since it was opened";
        return false;
    }
    heif_image* decoded = nullptr;
    // Undefined colour space and chroma ask libheif for the planes as coded, without a conversion
    // of its own.
    if (failed(heif_decode_image(handle, &decoded, heif_colorspace_undefined, heif_chroma_undefined, nullptr), error))
        return false;
    // Declared before `yuv`, which borrows its planes, so it is released after it.
    Image image(decoded);
    const std::unique_ptr<avifImage, AvifImageFree> yuv = asAvifImage(image.get());
    if (!yuv) {
        // Nothing borrows the planes here, and releasing them before the second decode avoids
        // holding two decoded pictures at once.
        image.reset();
        return decodeAsRgba(handle, picture, out, error);
    }
    // The conversion reads the planes by these sizes, while the caller planned for the header's.
    if (QSize(int(yuv->width), int(yuv->height)) != picture.stored) {
        error = "libheif: the decoded picture's size differs from its header";
        return false;
    }
    // Converts and applies the transformation while `image` still holds the planes.
    return YuvImage::ToImage(*yuv, QRect(), picture.transform, out, error);
}

} // namespace HeifDecoder
