/*
 * Writes an image as a BMP of 24 or 32 bits a pixel, by way of a CReplacementFile. The header and
 * the rows are first lined up as a list of buffers, which writeAll then hands to the system in
 * groups. Those buffers point into the local header, the image and the packed rows, so all three
 * must stay alive and unmoved until the write is over. Failures to create or write the file are
 * logged; unsuitable input just returns false.
 */
#include "picture/BmpWriter.h"

#include "base/Log.h"
#include "base/ReplacementFile.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace {

// Stores the low 16 bits, least significant byte first whatever the machine's byte order; higher
// bits are dropped.
void put16(unsigned char* p, quint32 v)
{
    p[0] = uchar(v);
    p[1] = uchar(v >> 8);
}
void put32(unsigned char* p, quint32 v)
{
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

// Writes all of `iov` (it is consumed), resuming after short writes.
bool writeAll(int fd, std::vector<iovec>& iov)
{
    size_t first = 0;
    while (first < iov.size()) {
        const int count = int(qMin<size_t>(iov.size() - first, IOV_MAX));
        ssize_t n = ::writev(fd, &iov[first], count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // Steps past what was written: if 254 bytes went out, the 54-byte header is done and a
        // first row of 400 bytes resumes at its byte 200.
        while (n > 0 && first < iov.size()) {
            if (size_t(n) >= iov[first].iov_len) {
                n -= ssize_t(iov[first].iov_len);
                ++first;
            } else {
                iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + n;
                iov[first].iov_len -= size_t(n);
                n = 0;
            }
        }
    }
    return true;
}

} // namespace

bool SaveBitmapFile(const QImage& source, const QString& path, int bitsPerPixel)
{
    LOG_TRACE();
    if (source.isNull() || (bitsPerPixel != 24 && bitsPerPixel != 32))
        return false;
    // Both formats hold 32-bit pixels that can be used in place; an ARGB32 alpha byte goes into a
    // 32-bit file as it is.
    const QImage image = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
        ? source
        : source.convertToFormat(QImage::Format_RGB32);
    const QByteArray file = QFile::encodeName(path);
    const int slash = file.lastIndexOf('/');
    // Makes just the last folder of the path, not its missing parents; a bare name or a file
    // directly under the root needs none.
    if (slash > 0) {
        const QByteArray folder = file.left(slash);
        struct stat st
        {
        };
        if (::stat(folder.constData(), &st) != 0)
            ::mkdir(folder.constData(), 0700);
    }

    const qint64 width = image.width();
    const qint64 height = image.height();
    // Rows are padded to a multiple of 4 bytes: 3 pixels at 24 bits are 9 bytes and take 12.
    const qint64 stride = ((width * bitsPerPixel + 31) / 32) * 4;
    const qint64 dataSize = stride * height;
    // The header stores the file size in 32 bits.
    if (54 + dataSize > 0xFFFFFFFFLL)
        return false;
    unsigned char header[54] = {};
    header[0] = 'B';
    header[1] = 'M';
    put32(header + 2, quint32(54 + dataSize));
    put32(header + 10, 54);
    put32(header + 14, 40);
    put32(header + 18, quint32(width));
    put32(header + 22, quint32(height)); // positive: rows bottom-up
    put16(header + 26, 1);
    put16(header + 28, quint32(bitsPerPixel));
    put32(header + 30, 0); // uncompressed
    put32(header + 34, quint32(dataSize));

    std::vector<iovec> iov;
    iov.reserve(size_t(height) + 1);
    iov.push_back({header, sizeof header});
    std::vector<unsigned char> packed;
    if (bitsPerPixel == 32) {
        // Format_RGB32 in memory is B, G, R, X on little-endian machines: a BMP row as it stands.
        for (qint64 y = height - 1; y >= 0; --y)
            iov.push_back({const_cast<uchar*>(image.constScanLine(int(y))), size_t(stride)});
    } else {
        // The zero fill also supplies the padding bytes, which the loop never writes.
        packed.assign(size_t(dataSize), 0);
        for (qint64 y = height - 1, row = 0; y >= 0; --y, ++row) {
            const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(int(y)));
            unsigned char* out = packed.data() + row * stride;
            for (qint64 x = 0; x < width; ++x) {
                out[3 * x] = uchar(qBlue(in[x]));
                out[3 * x + 1] = uchar(qGreen(in[x]));
                out[3 * x + 2] = uchar(qRed(in[x]));
            }
        }
        iov.push_back({packed.data(), packed.size()});
    }

    CReplacementFile out(file.toStdString(), 0644);
    if (!out.IsOpen()) {
        LogMessage(
            LogLevel::Error, "ERROR: cannot create a file beside %s: %s", file.constData(), std::strerror(out.Error()));
        return false;
    }
    // No fsync: the clone is rewritten at every change; the rename alone keeps readers from ever
    // seeing a partly written file.
    if (!writeAll(out.Descriptor(), iov))
        out.Fail(errno);
    // A failed write does not return early: it is passed to Fail, and the outcome is taken from
    // Commit.
    if (!out.Commit(false)) {
        LogMessage(LogLevel::Error, "ERROR: cannot write %s: %s", file.constData(), std::strerror(out.Error()));
        return false;
    }
    return true;
}
