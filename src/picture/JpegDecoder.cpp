#include "picture/JpegDecoder.h"

#include "picture/OrientedRows.h"
#include "picture/PictureBytes.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <optional>
// After jpeglib.h: the message codes.
#include <jerror.h>

namespace JpegDecoder {

namespace {

struct ErrorManager
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void errorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings are usually harmless, but running out of data (or into a marker in the middle of the
// entropy-coded data) means the rest of the picture would be painted grey.
void emitMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return;
    const int code = cinfo->err->msg_code;
    if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)
        errorExit(cinfo);
}

// Feeds libjpeg from the file, one chunk at a time through the file's reused buffer.
struct FileSource
{
    jpeg_source_mgr pub;
    PictureBytes* file;
    qint64 offset; // of the next chunk
    const RowWatch* watch;
};

void initSource(j_decompress_ptr) { }

boolean fillInputBuffer(j_decompress_ptr cinfo)
{
    auto* src = reinterpret_cast<FileSource*>(cinfo->src);
    unsigned char* buffer = src->file->Buffer();
    const qint64 n = src->file->ReadAt(src->offset, buffer, PictureBytes::BufferBytes);
    if (n < 0) {
        cinfo->err->msg_code = JERR_FILE_READ;
        errorExit(reinterpret_cast<j_common_ptr>(cinfo));
    }
    src->pub.next_input_byte = buffer;
    if (n == 0) {
        // The data ends before the decoder does (emitMessage makes this fatal); libjpeg's own
        // sources then give it an end marker to stop at.
        cinfo->err->msg_code = JWRN_JPEG_EOF;
        (*cinfo->err->emit_message)(reinterpret_cast<j_common_ptr>(cinfo), -1);
        buffer[0] = 0xFF;
        buffer[1] = JPEG_EOI;
        src->pub.bytes_in_buffer = 2;
        return TRUE;
    }
    src->offset += n;
    src->pub.bytes_in_buffer = size_t(n);
    return TRUE;
}

void skipInputData(j_decompress_ptr cinfo, long count)
{
    auto* src = reinterpret_cast<FileSource*>(cinfo->src);
    if (count <= 0)
        return;
    if (size_t(count) <= src->pub.bytes_in_buffer) {
        src->pub.next_input_byte += count;
        src->pub.bytes_in_buffer -= size_t(count);
        return;
    }
    // Past what the buffer holds: the next fill reads from there, without reading what lies between.
    src->offset += qint64(count) - qint64(src->pub.bytes_in_buffer);
    src->pub.bytes_in_buffer = 0;
}

void termSource(j_decompress_ptr) { }

// One row of CMYK (inverted as Adobe writes it, or not) as RGB.
void convertCmykRow(const uchar* in, QRgb* out, int width, bool adobeInverted)
{
    for (int x = 0; x < width; ++x) {
        int c = in[4 * x], m = in[4 * x + 1], yy = in[4 * x + 2], k = in[4 * x + 3];
        if (!adobeInverted) {
            c = 255 - c;
            m = 255 - m;
            yy = 255 - yy;
            k = 255 - k;
        }
        out[x] = qRgb(c * k / 255, m * k / 255, yy * k / 255);
    }
}

int ceilDiv(qint64 a, qint64 b)
{
    return int((a + b - 1) / b);
}

} // namespace

QSize ScaledSize(const QSize& stored, int numerator)
{
    return QSize(ceilDiv(qint64(stored.width()) * numerator, 8), ceilDiv(qint64(stored.height()) * numerator, 8));
}

int ScaleFor(const QSize& stored, const QSize& minSize)
{
    // The smallest output that covers: the decode's colour conversion, upsampling and the
    // resample after it all cost by the output pixel, and the plain scaled transforms cost less
    // per block than the full one even where the full one has SIMD.
    for (int m = 1; m < 8; ++m) {
        const QSize s = ScaledSize(stored, m);
        if (s.width() >= minSize.width() && s.height() >= minSize.height())
            return m;
    }
    return 8;
}

bool Decode(PictureBytes& file, int numerator, const QRect& clip, QImageIOHandler::Transformations transform,
    qint64 memoryLimit, QImage& out, QByteArray& error, const RowWatch* rowWatch)
{
    if (!file.IsOpen() || !file.Buffer()) {
        error = "file not open";
        return false;
    }
    jpeg_decompress_struct cinfo {};
    ErrorManager err {};
    FileSource source {};
    source.file = &file;
    // Kept in memory across the jump point. A flipped or turned picture's rows are not finished
    // from the top down.
    source.watch = transform & (QImageIOHandler::TransformationFlip | QImageIOHandler::TransformationRotate90)
        ? nullptr
        : rowWatch;
    source.pub.init_source = initSource;
    source.pub.fill_input_buffer = fillInputBuffer;
    source.pub.skip_input_data = skipInputData;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = termSource;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = errorExit;
    err.pub.emit_message = emitMessage;
    // Everything with a destructor is made before the jump point, so that a failure deep inside
    // libjpeg unwinds nothing and the buffers are released as the function returns.
    std::optional<COrientedRows> image;
    QByteArray rowBuffer;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        error = err.message;
        out = QImage();
        image.reset();
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = long(memoryLimit);
    cinfo.src = &source.pub;
    jpeg_read_header(&cinfo, TRUE);
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    const bool adobeInverted = cinfo.saw_Adobe_marker;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
    const bool cropped = clip.isValid();
    cinfo.scale_num = unsigned(qBound(1, numerator, 8));
    cinfo.scale_denom = 8;
    jpeg_start_decompress(&cinfo);

    JDIMENSION left = 0, width = cinfo.output_width;
    int skipColumns = 0, firstRow = 0, rows = int(cinfo.output_height);
    int keepFrom = 0, keepRows = rows;
    QSize kept(int(cinfo.output_width), int(cinfo.output_height));
    if (cropped) {
        const QRect full(0, 0, int(cinfo.output_width), int(cinfo.output_height));
        const QRect bounded = clip.intersected(full);
        if (bounded.isEmpty()) {
            std::strcpy(err.message, "empty crop");
            errorExit(reinterpret_cast<j_common_ptr>(&cinfo));
        }
        // Decode a margin of one MCU (at most 16 output pixels at any scale) around the part, so
        // that the colour upsampling at its edges sees the same neighbours as in a whole decode.
        const QRect decoded = bounded.adjusted(-16, -16, 16, 16).intersected(full);
        left = JDIMENSION(decoded.left());
        width = JDIMENSION(decoded.width());
        jpeg_crop_scanline(&cinfo, &left, &width); // widens to whole iMCU columns
        skipColumns = bounded.left() - int(left);
        firstRow = decoded.top();
        rows = decoded.height();
        keepFrom = bounded.top() - decoded.top();
        keepRows = bounded.height();
        if (firstRow > 0)
            jpeg_skip_scanlines(&cinfo, JDIMENSION(firstRow));
        kept = bounded.size();
    }
    image.emplace(kept, transform);
    if (image->IsNull()) {
        std::strcpy(err.message, "out of memory");
        errorExit(reinterpret_cast<j_common_ptr>(&cinfo));
    }
    const RowWatch* const watch = source.watch;
    if (watch)
        watch->begun(image->Image());
    int committed = 0;
    const auto commit = [&] {
        image->Commit();
        ++committed;
        if (watch && (committed % 16 == 0 || committed == kept.height()))
            watch->finished(committed);
    };
    const int components = cinfo.output_components;
    if (cropped || cmyk)
        rowBuffer = QByteArray(int(cinfo.output_width) * components, '\0');
    // A whole colour decode goes straight into the picture's rows; a crop or CMYK through a row buffer.
    const bool direct = !cropped && !cmyk;
    for (int y = 0; y < rows; ++y) {
        JSAMPROW row[1] = {direct ? image->NextRow() : reinterpret_cast<JSAMPROW>(rowBuffer.data())};
        if (jpeg_read_scanlines(&cinfo, row, 1) != 1) {
            std::strcpy(err.message, "no more rows");
            errorExit(reinterpret_cast<j_common_ptr>(&cinfo));
        }
        if (direct) {
            commit();
            continue;
        }
        if (y < keepFrom || y >= keepFrom + keepRows)
            continue;
        const auto* in = reinterpret_cast<const uchar*>(rowBuffer.constData()) + skipColumns * components;
        uchar* dst = image->NextRow();
        if (!cmyk) {
            std::memcpy(dst, in, size_t(kept.width()) * 4);
            commit();
            continue;
        }
        convertCmykRow(in, reinterpret_cast<QRgb*>(dst), kept.width(), adobeInverted);
        commit();
    }
    if (cropped || cinfo.output_scanline < cinfo.output_height)
        jpeg_abort_decompress(&cinfo);
    else
        jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    out = image->Take();
    return true;
}

} // namespace JpegDecoder
