/*
 * Digs the orientation tag out of a TIFF structure and maps it to Qt's transformation. WebpTag
 * walks the RIFF chunks to the EXIF block and hands it to Tag, which looks for the TIFF signature
 * and lets tiffOrientation scan the first directory. Offsets count from that signature, and a
 * structure that runs past the data gives 0.
 */
#include "picture/ExifOrientation.h"

#include <cstring>

namespace ExifOrientation {

namespace {

class TiffReader
{
public:
    TiffReader(const uchar* data, qint64 size, bool bigEndian)
        : m_data(data)
        , m_size(size)
        , m_big(bigEndian)
    {
    }
    // Written as a subtraction so that a large offset cannot overflow a sum. U16 and U32 do no
    // check themselves; callers test the range first.
    bool Has(qint64 at, qint64 count) const { return at >= 0 && count >= 0 && at <= m_size - count; }
    quint32 U16(qint64 at) const
    {
        const uchar* p = m_data + at;
        return m_big ? (quint32(p[0]) << 8 | p[1]) : (quint32(p[1]) << 8 | p[0]);
    }
    quint32 U32(qint64 at) const
    {
        const uchar* p = m_data + at;
        return m_big ? (quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3])
                     : (quint32(p[3]) << 24 | quint32(p[2]) << 16 | quint32(p[1]) << 8 | p[0]);
    }

private:
    const uchar* m_data;
    qint64 m_size;
    bool m_big;
};

int tiffOrientation(const uchar* data, qint64 size)
{
    if (size < 8)
        return 0;
    const bool big = data[0] == 'M';
    const TiffReader tiff(data, size, big);
    if (tiff.U16(2) != 42)
        return 0;
    const qint64 ifd = tiff.U32(4);
    if (!tiff.Has(ifd, 2))
        return 0;
    const qint64 entries = tiff.U16(ifd);
    for (qint64 i = 0; i < entries; ++i) {
        // The directory starts with a 2-byte count, then 12 bytes per entry: entry 3 lies at ifd +
        // 38.
        const qint64 entry = ifd + 2 + 12 * i;
        if (!tiff.Has(entry, 12))
            return 0;
        // Tag 0x0112, type SHORT, one value, held in the entry itself.
        if (tiff.U16(entry) == 0x0112 && tiff.U16(entry + 2) == 3 && tiff.U32(entry + 4) == 1) {
            // A SHORT sits in the first two bytes of the 4-byte value field in either byte order,
            // so reading 32 bits here would be wrong for big-endian files.
            const int tag = int(tiff.U16(entry + 8));
            return tag >= 1 && tag <= 8 ? tag : 0;
        }
    }
    return 0;
}

quint32 le32(const uchar* p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

} // namespace

int Tag(const uchar* data, qint64 size)
{
    for (qint64 at = 0; at + 8 <= size && at <= 16; ++at) {
        const uchar* p = data + at;
        if (std::memcmp(p, "II*\0", 4) == 0 || std::memcmp(p, "MM\0*", 4) == 0)
            return tiffOrientation(p, size - at);
    }
    return 0;
}

QImageIOHandler::Transformations Transformation(int tag)
{
    switch (tag) {
    case 2:
        return QImageIOHandler::TransformationMirror;
    case 3:
        return QImageIOHandler::TransformationRotate180;
    case 4:
        return QImageIOHandler::TransformationFlip;
    // Flipping and then turning clockwise exchanges rows and columns, which is what tag 5 means.
    case 5:
        return QImageIOHandler::TransformationFlipAndRotate90;
    case 6:
        return QImageIOHandler::TransformationRotate90;
    case 7:
        return QImageIOHandler::TransformationMirrorAndRotate90;
    case 8:
        return QImageIOHandler::TransformationRotate270;
    default:
        return QImageIOHandler::TransformationNone;
    }
}

int WebpTag(const uchar* data, qint64 size)
{
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WEBP", 4) != 0)
        return 0;
    qint64 at = 12;
    while (at + 8 <= size) {
        const qint64 length = le32(data + at + 4);
        // Checked before the chunk is used, so Tag gets a length that lies within the file.
        if (length > size - at - 8)
            return 0;
        if (std::memcmp(data + at, "EXIF", 4) == 0)
            return Tag(data + at + 8, length);
        // RIFF pads odd chunks to an even length without counting the pad byte: a length of 5
        // advances by 14.
        at += 8 + length + (length & 1);
    }
    return 0;
}

} // namespace ExifOrientation
