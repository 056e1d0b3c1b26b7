#include "picture/JpegXlDecoder.h"

#include "picture/ExifOrientation.h"
#include "picture/OrientedRows.h"
#include "picture/PictureMemory.h"

#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>

#include <memory>

namespace JpegXlDecoder {

namespace {

struct DecoderFree
{
    void operator()(JxlDecoder* decoder) const { JxlDecoderDestroy(decoder); }
};
struct RunnerFree
{
    void operator()(void* runner) const { JxlThreadParallelRunnerDestroy(runner); }
};
using Decoder = std::unique_ptr<JxlDecoder, DecoderFree>;

bool failed(JxlDecoderStatus status, const char* what, QByteArray& error)
{
    if (status == JXL_DEC_SUCCESS)
        return false;
    error = QByteArray("libjxl: ") + what + " failed";
    return true;
}

} // namespace

bool ReadHeader(const QByteArray& data, CodecPicture& picture, QByteArray& error)
{
    const Decoder decoder(JxlDecoderCreate(nullptr));
    if (!decoder) {
        error = "out of memory";
        return false;
    }
    if (failed(JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BASIC_INFO), "subscribing", error)
        || failed(JxlDecoderSetKeepOrientation(decoder.get(), JXL_TRUE), "orientation", error)
        || failed(
            JxlDecoderSetInput(decoder.get(), reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size())),
            "input", error))
        return false;
    JxlDecoderCloseInput(decoder.get());
    if (JxlDecoderProcessInput(decoder.get()) != JXL_DEC_BASIC_INFO) {
        error = "libjxl: no header";
        return false;
    }
    JxlBasicInfo info;
    if (failed(JxlDecoderGetBasicInfo(decoder.get(), &info), "reading the header", error))
        return false;
    if (info.xsize == 0 || info.ysize == 0 || info.xsize > 0x7FFFFFFF || info.ysize > 0x7FFFFFFF) {
        error = "libjxl: no size";
        return false;
    }
    // The stored size; the orientation of the codestream's header (numbered as EXIF's) turns it.
    picture.stored = QSize(int(info.xsize), int(info.ysize));
    picture.transform = ExifOrientation::Transformation(int(info.orientation));
    picture.alpha = info.alpha_bits > 0;
    picture.codedPixels = qint64(info.xsize) * info.ysize;
    // libjxl's frame buffers while it decodes, measured: about 4 bytes a pixel; a turned picture
    // is decoded as stored and then turned into a second one.
    picture.workingBytes = picture.codedPixels * (picture.transform == QImageIOHandler::TransformationNone ? 4 : 8);
    return true;
}

bool Decode(const QByteArray& data, const CodecPicture& picture, QImage& out, QByteArray& error)
{
    const Decoder decoder(JxlDecoderCreate(nullptr));
    const std::unique_ptr<void, RunnerFree> runner(JxlThreadParallelRunnerCreate(
        nullptr, qBound<size_t>(1, JxlThreadParallelRunnerDefaultNumWorkerThreads(), 16)));
    if (!decoder || !runner) {
        error = "out of memory";
        return false;
    }
    if (failed(JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE), "subscribing", error)
        || failed(JxlDecoderSetKeepOrientation(decoder.get(), JXL_TRUE), "orientation", error)
        || failed(JxlDecoderSetParallelRunner(decoder.get(), JxlThreadParallelRunner, runner.get()), "threads", error)
        || failed(
            JxlDecoderSetInput(decoder.get(), reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size())),
            "input", error))
        return false;
    JxlDecoderCloseInput(decoder.get());
    const JxlPixelFormat format {4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    QImage image;
    QImage::Format bytesFormat = QImage::Format_RGBX8888;
    for (;;) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(decoder.get());
        switch (status) {
        case JXL_DEC_BASIC_INFO: {
            JxlBasicInfo info;
            if (failed(JxlDecoderGetBasicInfo(decoder.get(), &info), "reading the header", error))
                return false;
            if (QSize(int(info.xsize), int(info.ysize)) != picture.stored) {
                error = "the picture changed since it was opened";
                return false;
            }
            // RGBA bytes, as libjxl writes them (premultiplied when the file's alpha is).
            bytesFormat = !picture.alpha   ? QImage::Format_RGBX8888
                : info.alpha_premultiplied ? QImage::Format_RGBA8888_Premultiplied
                                           : QImage::Format_RGBA8888;
            break;
        }
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            // Only now, once the frame's header has been read: a file that ends before it never
            // gets the picture's memory. The picture's own rows are libjxl's buffer (it writes
            // straight into them; its callbacks cost it a frame of floats).
            image = PictureMemory::NewImage(picture.stored, bytesFormat);
            size_t needed = 0;
            if (image.isNull() || JxlDecoderImageOutBufferSize(decoder.get(), &format, &needed) != JXL_DEC_SUCCESS
                || needed != size_t(image.sizeInBytes())) {
                error = image.isNull() ? "out of memory" : "libjxl: unexpected buffer size";
                return false;
            }
            if (failed(JxlDecoderSetImageOutBuffer(decoder.get(), &format, image.bits(), needed), "output", error))
                return false;
            break;
        }
        case JXL_DEC_FULL_IMAGE: {
            // The first frame is the picture; an animation's others are not shown. Qt's own
            // conversion swaps red and blue (and premultiplies) in place.
            image.convertTo(picture.alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
            if (picture.transform != QImageIOHandler::TransformationNone)
                image = COrientedRows::Turned(image, picture.transform);
            if (image.isNull()) {
                error = "out of memory";
                return false;
            }
            out = std::move(image);
            return true;
        }
        case JXL_DEC_NEED_MORE_INPUT:
            error = "libjxl: the data ends before the picture does";
            return false;
        default:
            error = "libjxl: decoding failed";
            return false;
        }
    }
}

} // namespace JpegXlDecoder
