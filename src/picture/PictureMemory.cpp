/*
 * Allocates pixel memory for images, placing large 32-bit ones in their own anonymous mapping
 * advised for huge pages and the rest in ordinary QImage storage. A process-wide switch, off at
 * first, must be turned on before the allocation it is to affect. A failed mapping falls back to
 * an ordinary image.
 */
#include "picture/PictureMemory.h"

#include <QFile>

#include <atomic>
#include <limits>
#include <memory>
#include <sys/mman.h>

namespace PictureMemory {

namespace {

struct Mapping
{
    void* start = nullptr;
    size_t length = 0;
};

std::atomic<bool> ownMappings {false};

void unmap(void* info)
{
    // Unmapping needs the original start and length, not the aligned pixel address the image
    // holds.
    const std::unique_ptr<Mapping> mapping(static_cast<Mapping*>(info));
    ::munmap(mapping->start, mapping->length);
}

} // namespace

void UseOwnMappings(bool on)
{
    ownMappings = on;
}

bool HugePagesOffered()
{
    // Read once per process, so a later change to the system setting goes unnoticed.
    static const bool offered = [] {
        QFile mode(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
        if (!mode.open(QIODevice::ReadOnly))
            return false;
        const QByteArray text = mode.readAll();
        return text.contains("[always]") || text.contains("[madvise]");
    }();
    return offered;
}

QImage NewImage(const QSize& size, QImage::Format format)
{
    const bool wide = QImage::toPixelFormat(format).bitsPerPixel() == 32;
    // Widened before multiplying so large dimensions cannot overflow int; a negative side counts
    // as zero and takes the ordinary path.
    const qint64 bytes = qint64(qMax(0, size.width())) * qMax(0, size.height()) * 4;
    if (!wide || bytes < LargeBytes || bytes > qint64(std::numeric_limits<int>::max()) || !ownMappings
        || !HugePagesOffered())
        return QImage(size, format);
    // One huge page more than needed, so that the picture can start on a huge page's boundary.
    auto mapping = std::make_unique<Mapping>();
    // For 1920 x 1080, 8294400 bytes round up to four huge pages (8 MiB), and the spare makes 10
    // MiB.
    mapping->length = size_t((bytes + HugePageBytes - 1) / HugePageBytes * HugePageBytes + HugePageBytes);
    mapping->start = ::mmap(nullptr, mapping->length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping->start == MAP_FAILED)
        return QImage(size, format);
    const auto aligned
        = (reinterpret_cast<quintptr>(mapping->start) + quintptr(HugePageBytes) - 1) & ~(quintptr(HugePageBytes) - 1);
    auto* pixels = reinterpret_cast<uchar*>(aligned);
    ::madvise(pixels, mapping->length - size_t(HugePageBytes), MADV_HUGEPAGE);
    QImage image(pixels, size.width(), size.height(), qsizetype(size.width()) * 4, format, unmap, mapping.get());
    if (image.isNull()) {
        ::munmap(mapping->start, mapping->length);
        return QImage(size, format);
    }
    mapping.release(); // the image's cleanup function owns it now
    return image;
}

} // namespace PictureMemory
