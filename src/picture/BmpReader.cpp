/*
 * Loads an uncompressed 32-bit BMP from disk directly into the memory of a Format_RGB32 image. The
 * 54-byte header is read and checked first; only then is the image allocated and one buffer per
 * row listed in file order, for readAll to fill with scattered reads. The descriptor closes itself
 * on every return, and a failure at any step gives a null image.
 */
#include "picture/BmpReader.h"

#include <QFile>

#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace {

quint32 get32(const unsigned char* p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint16 get16(const unsigned char* p)
{
    return quint16(p[0] | p[1] << 8);
}

class Descriptor
{
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Reads exactly the bytes `iov` describes from `offset` on, resuming after short reads.
bool readAll(int fd, std::vector<iovec> iov, off_t offset)
{
    size_t first = 0;
    while (first < iov.size()) {
        const int count = int(qMin<size_t>(iov.size() - first, IOV_MAX));
        const ssize_t n = ::preadv(fd, &iov[first], count, offset);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the file ended before the rows were full.
        if (n <= 0)
            return false;
        offset += n;
        size_t left = size_t(n);
        // Full rows are passed over and a partly filled one is advanced: with 400-byte rows, a
        // read of 1000 bytes finishes two and the third resumes at byte 200.
        while (first < iov.size() && left >= iov[first].iov_len)
            left -= iov[first++].iov_len;
        if (left > 0) {
            iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + left;
            iov[first].iov_len -= left;
        }
    }
    return true;
}

} // namespace

QImage ReadSlideBitmap(const QString& path, qint64 maxPixels)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer.
    const Descriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        return {};
    unsigned char header[54];
    if (::pread(fd.get(), header, sizeof header, 0) != ssize_t(sizeof header))
        return {};
    const quint32 dataOffset = get32(header + 10);
    const qint32 width = qint32(get32(header + 18));
    const qint32 rawHeight = qint32(get32(header + 22));
    // INT_MIN is refused because negating it below would overflow.
    if (header[0] != 'B' || header[1] != 'M' || get32(header + 14) < 40 || get16(header + 26) != 1
        || get16(header + 28) != 32 || get32(header + 30) != 0 || dataOffset < sizeof header || width <= 0
        || rawHeight == 0 || rawHeight == INT_MIN)
        return {};
    const bool bottomUp = rawHeight > 0;
    const int height = bottomUp ? rawHeight : -rawHeight;
    // Multiplied in 64 bits, before the allocation: in 32 bits, 65536 by 65536 would wrap to 0.
    if (qint64(width) * height > maxPixels)
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    // Format_RGB32 in memory is B, G, R, X on little-endian machines: a BMP row as it stands.
    const size_t rowBytes = size_t(width) * 4;
    std::vector<iovec> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        rows[size_t(y)] = {image.scanLine(bottomUp ? height - 1 - y : y), rowBytes};
    if (!readAll(fd.get(), std::move(rows), off_t(dataOffset)))
        return {};
    return image;
}
