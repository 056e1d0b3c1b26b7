/*
 * Turns a path into a checked picture, then into pixels on request. Open keeps the descriptor for
 * a JPEG or the whole contents for other formats, and records the format, the stored size, the
 * turn still to be made and the size shown. Decode relies on that state, so a successful Open must
 * come first; an empty format means nothing is open. Decode works in shown coordinates, maps its
 * choice back to the stored orientation, checks the cost and passes one request to decodeOnce,
 * which picks the decoder. A failed Open clears the state, while a failed Decode leaves it for
 * another try.
 */
#include "picture/ImageFile.h"

#include "base/Log.h"
#include "picture/AreaResampler.h"
#include "picture/AvifDecoder.h"
#include "picture/DecodeProgress.h"
#include "picture/DesktopGeometry.h"
#include "picture/ExifOrientation.h"
#include "picture/HeifDecoder.h"
#include "picture/JpegDecoder.h"
#include "picture/JpegXlDecoder.h"
#include "picture/OrientedRows.h"
#include "picture/PictureFormat.h"

#include <QBuffer>
#include <QImageReader>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Owns a descriptor until it is handed on.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor a second time, perhaps after the number had been
    // given to another file.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    // Leaves -1 behind, so the destructor closes nothing and the caller becomes the owner.
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// Without a slash lastIndexOf gives -1, and the +1 makes that offset 0: the whole path. The result
// points into `path` and lives no longer than its data.
const char* fileNamePart(const QByteArray& path)
{
    const int slash = path.lastIndexOf('/');
    return path.constData() + slash + 1;
}

// True for 90 and 270 degrees: Qt builds the 270 degree turn from mirror, flip and the 90 degree
// bit. A half turn is mirror plus flip without that bit, and leaves width and height where they
// are.
bool isRotated(QImageIOHandler::Transformations t)
{
    return t & QImageIOHandler::TransformationRotate90;
}

QSize transposedIf(const QSize& size, bool swap)
{
    return swap ? size.transposed() : size;
}

// The formats for which a smaller size saves memory during the decode itself. decodeCost and the
// screen-size fallback in Decode both depend on this list, so a format added here must really
// decode small in decodeOnce.
bool canDecodeReduced(const QByteArray& format)
{
    return format == "jpeg" || format == "webp";
}

// Formats decoded by a library of their own (HeifDecoder, AvifDecoder, JpegXlDecoder), upright.
bool isCodecFormat(const QByteArray& format)
{
    return format == "heif" || format == "avif" || format == "jxl";
}

// JPEG XL is the fall-through, so callers must have checked isCodecFormat first; any other format
// would reach its decoder.
bool readCodecHeader(const QByteArray& data, const QByteArray& format, CodecPicture& picture, QByteArray& error)
{
    if (format == "heif")
        return HeifDecoder::ReadHeader(data, picture, error);
    if (format == "avif")
        return AvifDecoder::ReadHeader(data, picture, error);
    return JpegXlDecoder::ReadHeader(data, picture, error);
}

bool decodeCodec(
    const QByteArray& data, const QByteArray& format, const CodecPicture& picture, QImage& image, QByteArray& error)
{
    if (format == "heif")
        return HeifDecoder::Decode(data, picture, image, error);
    if (format == "avif")
        return AvifDecoder::Decode(data, picture, image, error);
    return JpegXlDecoder::Decode(data, picture, image, error);
}

// Rounds up for a non-negative `a` and a positive `b`: 2000000 / 3000 gives 667, not 666. The sum
// a + b - 1 must fit an int.
int ceilDiv(int a, int b)
{
    return (a + b - 1) / b;
}

// Qt's limit is process-wide: set once, so that decodes on other threads never write it.
void limitQtAllocations()
{
    // The shift turns bytes into the megabytes Qt expects: 256. Initialisation of a local static
    // runs once even when several threads arrive together, and the others wait for it.
    static const bool once = (QImageReader::setAllocationLimit(int(CImageFile::MaxDecodeBytes >> 20)), true);
    (void)once;
}

} // namespace

bool CImageFile::Open(const QByteArray& path)
{
    LOG_TRACE();
    // Drops the previous picture first, so the early returns below can simply return false: the
    // object is already empty, and `fd` closes itself.
    openFailed();
    LogMessage(LogLevel::Info, "<LoadImageFromFile> %s", fileNamePart(path));

    // O_NONBLOCK: opening a FIFO must not wait for a writer. A socket does not open at all.
    FileDescriptor fd(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        LogMessage(LogLevel::Error, "ERROR: CreateFile returned INVALID_HANDLE_VALUE: Error: %u", unsigned(errno));
        return false;
    }
    struct stat st
    {
    };
    // Asks about the open descriptor, not the path, so type and size belong to the very file that
    // will be read even if the path is replaced meanwhile.
    if (::fstat(fd.get(), &st) != 0) {
        LogMessage(LogLevel::Error, "ERROR: Invalide file size. Closing and returning. Error %u", unsigned(errno));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        LogMessage(LogLevel::Info, "DEBUG: not a regular file: %s", path.constData());
        LogMessage(LogLevel::Error, "ERROR: Invalide file size. Closing and returning. Error %u", unsigned(EINVAL));
        return false;
    }
    const qint64 size = st.st_size;
    LogMessage(LogLevel::Info, "File size: %lld", size);
    if (size <= 0 || size > MaxFileBytes) {
        LogMessage(LogLevel::Error, "ERROR: Invalide file size. Closing and returning. Error %u",
            unsigned(size <= 0 ? EINVAL : EFBIG));
        return false;
    }
    // Ownership moves to m_file here. From now on a failure has to go through openFailed, which
    // releases it.
    m_file.Reset(fd.release(), size);
    if (!m_file.AllocateBuffer()) {
        LogMessage(LogLevel::Error, "ERROR: Failed to allocated space for file. Error: %u", unsigned(ENOMEM));
        return openFailed();
    }
    // A file shorter than 16 bytes is asked only for what it has, so that a short read always
    // means trouble: a negative count is a system error with errno set, a smaller one is reported
    // as EIO.
    const qint64 head = qMin<qint64>(size, 16);
    const qint64 got = m_file.ReadAt(0, m_file.Buffer(), head);
    if (got != head) {
        LogMessage(LogLevel::Error, "ERROR: Failed read allocation. Error: %u", unsigned(got < 0 ? errno : EIO));
        return openFailed();
    }
    // Decides how the rest is read: a JPEG stays on disk and m_data stays empty, anything else is
    // loaded whole before it is inspected.
    const bool jpeg = PictureFormatOf(m_file.Buffer(), got) == "jpeg";
    if (!jpeg && !readWhole())
        return openFailed();

    LogMessage(LogLevel::Info, "Loading ...");
    const PictureFacts facts = jpeg ? inspectJpeg() : InspectPicture(m_data);
    if (jpeg && facts.format.isEmpty())
        return openFailed(); // logged
    if (facts.format.isEmpty() || !facts.complete) {
        LogMessage(LogLevel::Error,
            facts.format.isEmpty() ? "DEBUG: picture format not recognised" : "DEBUG: picture data incomplete");
        LogMessage(
            LogLevel::Error, "ERROR: Failed to load picture. Error: %u", unsigned(QImageReader::InvalidDataError));
        return openFailed();
    }
    // Must be set before the header is read, because readHeader compares it with its limit.
    m_jpegCoefficientBytes = facts.jpegCoefficientBytes;
    if (!jpeg)
        m_file.Reset(); // read whole: the descriptor is not needed any more
    if (!(jpeg ? readJpegHeader(facts) : readHeader(m_data, facts.format)))
        return openFailed();
    // Set only after every check has passed, since Decode takes a non-empty format as proof of a
    // usable picture.
    m_format = facts.format;
    m_size = transposedIf(m_stored, isRotated(m_transform));
    LogMessage(LogLevel::Info, "Dimensions: %d x %d", m_size.width(), m_size.height());
    return true;
}

// Brings every member back to the empty state and returns false, so that callers can write `return
// openFailed()`.
bool CImageFile::openFailed()
{
    m_file.Reset();
    m_data = QByteArray();
    m_format.clear();
    m_size = m_stored = QSize();
    m_transform = QImageIOHandler::TransformationNone;
    m_jpegCoefficientBytes = 0;
    m_codec = CodecPicture();
    return false;
}

// Gives exactly `count` bytes or nothing. A short read counts as a failure, and running out of
// memory is caught here instead of leaving Open as an exception.
std::optional<QByteArray> CImageFile::readFirst(qint64 count)
{
    QByteArray bytes;
    try {
        bytes.resize(count);
    } catch (const std::bad_alloc&) {
        LogMessage(LogLevel::Error, "ERROR: Failed to allocated space for file. Error: %u", unsigned(ENOMEM));
        return std::nullopt;
    }
    const qint64 n = m_file.ReadAt(0, bytes.data(), bytes.size());
    if (n != bytes.size()) {
        LogMessage(LogLevel::Error, "ERROR: Failed read allocation. Error: %u", unsigned(n < 0 ? errno : EIO));
        return std::nullopt;
    }
    return bytes;
}

bool CImageFile::readWhole()
{
    std::optional<QByteArray> bytes = readFirst(m_file.Size());
    if (!bytes)
        return false;
    m_data = std::move(*bytes);
    return true;
}

// Reports failure through empty facts, already logged, which is why Open returns without a message
// of its own in that case.
PictureFacts CImageFile::inspectJpeg()
{
    int readError = 0;
    const ReadAt read = [&](qint64 offset, unsigned char* to, qint64 count) {
        const qint64 n = m_file.ReadAt(offset, to, count);
        // errno is saved at once, because later calls may change it before the message is written.
        if (n < 0)
            readError = errno;
        return n;
    };
    bool readFailed = false;
    PictureFacts facts = InspectJpeg(read, m_file.Size(), m_file.Buffer(), PictureBytes::BufferBytes, readFailed);
    if (readFailed || facts.format.isEmpty()) {
        // A read error, or the file lost its first bytes since they were read.
        LogMessage(LogLevel::Error, "ERROR: Failed read allocation. Error: %u", unsigned(readFailed ? readError : EIO));
        facts = PictureFacts();
    }
    return facts;
}

// The header bytes live only for this call; the decode reads from m_file again.
bool CImageFile::readJpegHeader(const PictureFacts& facts)
{
    // Qt reads the size and the EXIF orientation from the markers before the first scan.
    const std::optional<QByteArray> header = readFirst(facts.jpegHeaderBytes);
    return header && readHeader(*header, facts.format);
}

// Fills m_stored and m_transform, and m_codec for the codec formats, then applies the size and
// memory limits that hold for all formats. Works from the bytes given, which for a JPEG are only
// the beginning of the file.
bool CImageFile::readHeader(const QByteArray& bytes, const QByteArray& format)
{
    if (isCodecFormat(format)) {
        QByteArray error;
        if (!readCodecHeader(bytes, format, m_codec, error)) {
            LogMessage(LogLevel::Info, "DEBUG: %s", error.constData());
            LogMessage(
                LogLevel::Error, "ERROR: Failed to load picture. Error: %u", unsigned(QImageReader::InvalidDataError));
            return false;
        }
        // The decoder turns the picture itself: the size it decodes is the size shown.
        m_stored = transposedIf(m_codec.stored, isRotated(m_codec.transform));
        // With no turn left, MapToStored returns rectangles unchanged for these formats, and Open
        // does not swap the sides a second time.
        m_transform = QImageIOHandler::TransformationNone;
    } else {
        QByteArray data = bytes; // shared, not copied: QBuffer wants a non-const array
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, format);
        reader.setAutoTransform(true);
        m_stored = reader.size();
        // A top-down BMP reports a negative height.
        m_stored = QSize(qAbs(m_stored.width()), qAbs(m_stored.height()));
        m_transform = reader.transformation();
        // Qt's WebP reader leaves the EXIF orientation to its caller.
        if (format == "webp")
            m_transform = ExifOrientation::Transformation(
                ExifOrientation::WebpTag(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size()));
    }
    // Multiplied in 64 bits: 65536 x 65536 would overflow an int. MaxPixels itself is allowed, so
    // 16384 x 16384 passes and 16385 x 16384 is refused.
    const qint64 pixels = qint64(m_stored.width()) * m_stored.height();
    if (!m_stored.isValid() || m_stored.isEmpty() || pixels > MaxPixels
        || m_jpegCoefficientBytes > MaxJpegCoefficientBytes || m_codec.workingBytes > MaxCodecWorkingBytes) {
        LogMessage(LogLevel::Warning, "WARN: picture of %d x %d pixels refused (too large to decode)", m_stored.width(),
            m_stored.height());
        LogMessage(
            LogLevel::Error, "ERROR: Failed to load picture. Error: %u", unsigned(QImageReader::InvalidDataError));
        return false;
    }
    return true;
}

// Undoes the orientation in reverse order: first the turn, then mirror and flip. The edges r and b
// are exclusive, so reflecting one is a plain subtraction. Example: stored 400 x 300, turned 90
// degrees, shown as 300 x 400. The shown part at (0, 0), 100 x 50, gives l = 0, r = 50, top = 300
// - 100 = 200, bottom = 300: the stored part at (0, 200), 50 x 100, which is the lower left
// corner.
QRect CImageFile::MapToStored(const QRect& oriented, const QSize& stored, QImageIOHandler::Transformations t)
{
    // Qt mirrors and flips the stored picture first, then turns it 90 degrees clockwise.
    int l = oriented.left(), t0 = oriented.top(), r = oriented.left() + oriented.width(),
        b = oriented.top() + oriented.height();
    if (t & QImageIOHandler::TransformationRotate90) {
        // All four edges are computed before any is assigned, since each new pair needs the old
        // values of the other axis.
        const int ml = t0, mr = b, mt = stored.height() - r, mb = stored.height() - l;
        l = ml;
        r = mr;
        t0 = mt;
        b = mb;
    }
    if (t & QImageIOHandler::TransformationMirror) {
        const int nl = stored.width() - r;
        r = stored.width() - l;
        l = nl;
    }
    if (t & QImageIOHandler::TransformationFlip) {
        const int nt = stored.height() - b;
        b = stored.height() - t0;
        t0 = nt;
    }
    return QRect(l, t0, r - l, b - t0);
}

// Bytes of the decoded picture at 4 per pixel. A clip lowers the cost only for JPEG; for other
// formats the full picture is counted even when a part is wanted. Example: 10000 x 6000 costs
// 240000000 bytes and fits MaxDecodeBytes (268435456), while 10000 x 7000 costs 280000000 and does
// not.
qint64 CImageFile::decodeCost(const QSize& scaledStored, const QRect& clipStored) const
{
    QSize out = m_stored;
    if (clipStored.isValid() && m_format == "jpeg")
        out = clipStored.size();
    else if (scaledStored.isValid() && canDecodeReduced(m_format))
        out = scaledStored;
    return qint64(out.width()) * out.height() * 4;
}

// Runs one decode in stored coordinates and leaves `image` upright. `watch` reaches only the JPEG
// decoder; the other paths report no rows.
bool CImageFile::decodeOnce(
    const QSize& scaledStored, const QRect& clipStored, QImage& image, const JpegDecoder::RowWatch* watch)
{
    if (m_format == "jpeg")
        return decodeJpeg(scaledStored, clipStored, image, watch);
    if (isCodecFormat(m_format))
        return decodeWithCodec(clipStored, image);
    QBuffer buffer(&m_data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, m_format);
    reader.setAutoTransform(m_format != "webp"); // WebP is turned below, from its EXIF orientation
    reader.setQuality(100);                      // any rescaling the plugin still does is smooth
    // Size and clip exclude each other here: Decode combines them only for JPEG, which has already
    // branched off.
    if (scaledStored.isValid())
        reader.setScaledSize(scaledStored);
    else if (clipStored.isValid())
        reader.setClipRect(clipStored);
    if (!reader.read(&image) || image.isNull()) {
        LogMessage(LogLevel::Info, "DEBUG: %s", qPrintable(reader.errorString()));
        LogMessage(LogLevel::Error, "ERROR: Failed to load picture. Error: %u", unsigned(reader.error()));
        image = QImage();
        return false;
    }
    // Whatever the plugin delivers, callers get one of two 32-bit formats, chosen by whether there
    // is an alpha channel.
    const QImage::Format format = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (image.format() != format)
        image = std::move(image).convertToFormat(format);
    if (!image.isNull() && m_format == "webp" && m_transform != QImageIOHandler::TransformationNone)
        image = COrientedRows::Turned(image, m_transform);
    // The read succeeded, so a null image at this point comes from the conversion or the turn and
    // is reported as lack of memory.
    if (image.isNull()) {
        LogMessage(LogLevel::Error, "ERROR: Failed to get picture handle. Error: %u", unsigned(ENOMEM));
        return false;
    }
    return true;
}

bool CImageFile::decodeWithCodec(const QRect& clip, QImage& image)
{
    QByteArray error;
    if (!decodeCodec(m_data, m_format, m_codec, image, error)) {
        LogMessage(LogLevel::Info, "DEBUG: %s", error.constData());
        LogMessage(
            LogLevel::Error, "ERROR: Failed to load picture. Error: %u", unsigned(QImageReader::InvalidDataError));
        image = QImage();
        return false;
    }
    // The clip and the region reported by Decode were computed from the header's size, so a
    // picture of another size would be cut and placed wrongly.
    if (image.size() != m_stored) {
        LogMessage(LogLevel::Info, "DEBUG: decoded %d x %d, not %d x %d", image.width(), image.height(),
            m_stored.width(), m_stored.height());
        LogMessage(
            LogLevel::Error, "ERROR: Failed to load picture. Error: %u", unsigned(QImageReader::InvalidDataError));
        image = QImage();
        return false;
    }
    // The whole picture is decoded (these libraries decode no part alone); a part at natural size
    // is cut from it.
    if (clip.isValid() && clip != QRect(QPoint(0, 0), image.size())) {
        image = image.copy(clip);
        if (image.isNull()) {
            LogMessage(LogLevel::Error, "ERROR: Failed to get picture handle. Error: %u", unsigned(ENOMEM));
            return false;
        }
    }
    return true;
}

// Scales are counted in eighths, 8 being full size. The scale is derived from `scaledStored`,
// which may also be the screen size of the fallback; the result can then differ from that size,
// and Decode rescales it. `clipStored` must already be in coordinates of the scale used.
bool CImageFile::decodeJpeg(
    const QSize& scaledStored, const QRect& clipStored, QImage& image, const JpegDecoder::RowWatch* watch)
{
    int numerator = 8;
    if (scaledStored.isValid())
        numerator = JpegDecoder::ScaleFor(m_stored, scaledStored);
    QByteArray error;
    if (!JpegDecoder::Decode(
            m_file, numerator, clipStored, m_transform, MaxJpegCoefficientBytes, image, error, watch)) {
        LogMessage(LogLevel::Info, "DEBUG: %s", error.constData());
        LogMessage(
            LogLevel::Error, "ERROR: Failed to load picture. Error: %u", unsigned(QImageReader::InvalidDataError));
        return false;
    }
    return true;
}

bool CImageFile::Decode(const QSize& drawSize, const QRect& region, const QSize& screen, DecodedPicture& out,
    const QRect& drawnPart, CDecodeProgress* progress)
{
    LOG_TRACE();
    // Cleared first, so that after a failure the caller never sees an earlier picture in `out`.
    out = DecodedPicture();
    if (m_format.isEmpty())
        return false;
    limitQtAllocations();
    const bool rotated = isRotated(m_transform);
    const QRect whole(QPoint(0, 0), m_size);

    QSize scaledStored; // reduced decode, in stored orientation
    QRect clipStored;   // the part decoded, in stored orientation at the decode's scale
    // `shown` and `scaledSize` are kept in shown orientation and end up in `out`; `scaledStored`
    // and `clipStored` are their stored counterparts for the decoder. An invalid stored value
    // means no reduction or no clip.
    QRect shown = whole;
    QSize scaledSize = m_size;
    const bool drawn = drawSize.isValid() && !drawSize.isEmpty();
    if (drawn && (drawSize.width() < m_size.width() || drawSize.height() < m_size.height())) {
        // The draw size is in shown orientation, while the decoders scale before the turn, so the
        // sides are swapped for a quarter turn.
        const QSize want = transposedIf(drawSize, rotated);
        if (m_format == "jpeg") {
            const int m = JpegDecoder::ScaleFor(m_stored, want);
            if (m < 8)
                scaledStored = JpegDecoder::ScaledSize(m_stored, m);
        } else if (m_format == "webp") {
            // Fits the height first, then the width if that came out too narrow, so that both
            // sides cover the wanted size and the proportions stay. Example: stored 4000 x 3000,
            // wanted 1000 x 500. The height gives 667 x 500, narrower than 1000, so the width
            // decides: 1000 x 750. Rounding up keeps a side from falling a pixel short, and qMin
            // prevents enlargement.
            scaledStored = QSize(
                qMin(m_stored.width(), ceilDiv(m_stored.width() * want.height(), m_stored.height())), want.height());
            if (scaledStored.width() < want.width())
                scaledStored = QSize(
                    want.width(), qMin(m_stored.height(), ceilDiv(m_stored.height() * want.width(), m_stored.width())));
        }
    }
    if (drawn) {
        if (scaledStored.isValid())
            scaledSize = transposedIf(scaledStored, rotated);
        shown = QRect(QPoint(0, 0), scaledSize);
        if (drawnPart.isValid() && m_format == "jpeg") {
            // The resampler tells which source pixels the drawn part needs at the decode's scale;
            // the intersection keeps them inside the picture. When that is everything, no clip is
            // set.
            const QRect need = AreaResampler::SourceRect(scaledSize, drawSize, drawnPart).intersected(shown);
            if (!need.isEmpty() && need != shown) {
                shown = need;
                clipStored = MapToStored(need, transposedIf(scaledSize, rotated), m_transform);
            }
        }
    } else if (!region.isEmpty()) {
        shown = region.intersected(whole);
        // A region wholly outside the picture still yields one pixel, so the decode has something
        // to return.
        if (shown.isEmpty())
            shown = QRect(0, 0, 1, 1);
        if (shown != whole)
            clipStored = MapToStored(shown, m_stored, m_transform);
    }

    const QSize decodeSize = drawn ? scaledSize : shown.size();
    LogMessage(LogLevel::Info, "Fixed Dimensions: %d x %d", decodeSize.width(), decodeSize.height());
    LogMessage(LogLevel::Info, "Copy image...");
    QSize size = m_size;
    // A header may pass with MaxPixels, which is 1 GiB at 4 bytes per pixel, four times this
    // budget. So an accepted picture can still be too large to decode in full.
    if (decodeCost(scaledStored, clipStored) > MaxDecodeBytes) {
        LogMessage(LogLevel::Error, "ERROR: Failed to copy image. Error: %u", unsigned(ENOMEM));
        LogMessage(LogLevel::Info, "Scale to desktop ...");
        int w = m_size.width(), h = m_size.height();
        ScaleToDesktop(m_size.width(), m_size.height(), screen.width(), screen.height(), w, h);
        LogMessage(LogLevel::Info, "Scaled dimensions: %d x %d", w, h);
        scaledStored = transposedIf(QSize(qMax(1, w), qMax(1, h)), rotated);
        // The fallback shows the whole picture. The clip also has to go before the cost is
        // computed again, because decodeCost prefers it for a JPEG.
        clipStored = QRect();
        // Gives up when the screen size is empty or no narrower than the picture, when the format
        // cannot decode small, or when even the reduced size is over the budget.
        if (w <= 0 || h <= 0 || w >= m_size.width() || !canDecodeReduced(m_format)
            || decodeCost(scaledStored, clipStored) > MaxDecodeBytes) {
            LogMessage(LogLevel::Error, "ERROR: Failed to copy image. Error: %u", unsigned(ENOMEM));
            return false;
        }
        // A `size` that differs from m_size marks the fallback from here on: it turns off row
        // progress and allows the final rescale.
        size = QSize(w, h);
        shown = QRect(QPoint(0, 0), size);
        scaledSize = size;
    }

    // Rows are followed only as they will be handed out: not when the budget forced a smaller picture.
    JpegDecoder::RowWatch watch;
    if (progress && size == m_size) {
        // The callbacks refer to locals of this function, so they must not be called after
        // decodeOnce returns.
        watch.begun = [&](const QImage& image) { progress->Begin({image, shown, scaledSize}); };
        watch.finished = [progress](int rows) { progress->Publish(rows); };
    }
    QImage image;
    // A null watch tells the decoder that nobody follows the rows.
    if (!decodeOnce(scaledStored, clipStored, image, watch.begun ? &watch : nullptr))
        return false;
    // Only the fallback promises an exact size. An ordinary reduced decode keeps the decoder's own
    // size, which `scaledSize` reports, while `size` stays that of the full picture.
    if (size != m_size && image.size() != size)
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    out.image = std::move(image);
    out.size = size;
    out.region = shown;
    out.scaledSize = scaledSize;
    LogMessage(LogLevel::Info, "</LoadImageFromFile>");
    return true;
}
