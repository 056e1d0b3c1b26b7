#include "picture/PictureFormat.h"

#include "picture/HeifBoxes.h"

#include <cstring>
#include <vector>

namespace {

using Bytes = const unsigned char*;

quint32 be16(Bytes p)
{
    return (quint32(p[0]) << 8) | p[1];
}
quint32 be32(Bytes p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
}
quint32 le16(Bytes p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8);
}
quint32 le32(Bytes p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

QByteArray sniff(Bytes p, qint64 n)
{
    if (n >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF)
        return "jpeg";
    if (n >= 8 && std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) == 0)
        return "png";
    if (n >= 6 && (std::memcmp(p, "GIF87a", 6) == 0 || std::memcmp(p, "GIF89a", 6) == 0))
        return "gif";
    if (n >= 2 && p[0] == 'B' && p[1] == 'M')
        return "bmp";
    if (n >= 12 && std::memcmp(p, "RIFF", 4) == 0 && std::memcmp(p + 8, "WEBP", 4) == 0)
        return "webp";
    if (n >= 2 && p[0] == 0xFF && p[1] == 0x0A)
        return "jxl"; // a bare JPEG XL codestream
    if (n >= 12 && std::memcmp(p, "\0\0\0\x0CJXL \r\n\x87\n", 12) == 0)
        return "jxl"; // a JPEG XL container
    if (n >= 4
        && (std::memcmp(p, "II*\0", 4) == 0 || std::memcmp(p, "MM\0*", 4) == 0 || std::memcmp(p, "II+\0", 4) == 0
            || std::memcmp(p, "MM\0+", 4) == 0))
        return "tiff"; // classic TIFF or BigTIFF
    return HeifFormatOf(p, n);
}

// A window over the file, refilled through `read` wherever the walk needs bytes it does not hold.
class ReadWindow
{
public:
    ReadWindow(const ReadAt& read, qint64 size, unsigned char* buffer, qint64 capacity)
        : m_read(read)
        , m_size(size)
        , m_buffer(buffer)
        , m_capacity(capacity)
    {
    }
    qint64 Capacity() const { return m_capacity; }
    bool Failed() const { return m_failed; }

    // The `count` bytes at `pos`, or null when they are not all in the file or cannot be read.
    Bytes At(qint64 pos, qint64 count)
    {
        if (pos < 0 || count < 0 || count > m_capacity || pos > m_size - count)
            return nullptr;
        if (pos >= m_start && pos + count <= m_start + m_length)
            return m_buffer + (pos - m_start);
        const qint64 got = m_read(pos, m_buffer, qMin(m_capacity, m_size - pos));
        m_failed = m_failed || got < 0;
        m_start = pos;
        m_length = qMax<qint64>(0, got);
        return m_length >= count ? m_buffer : nullptr;
    }

private:
    const ReadAt& m_read;
    qint64 m_size;
    unsigned char* m_buffer;
    qint64 m_capacity;
    qint64 m_start = 0;
    qint64 m_length = 0;
    bool m_failed = false;
};

struct JpegHeader
{
    bool found = false;
    qint64 dataStart = 0; // the first scan's entropy-coded data
    qint64 coefficientBytes = 0;
};

// The DCT coefficients of a whole frame, from its SOF segment `p` of `length` bytes; -1 when the
// segment is malformed.
qint64 frameCoefficientBytes(Bytes p, qint64 length, int& components)
{
    const qint64 height = be16(p + 3);
    const qint64 width = be16(p + 5);
    components = p[7];
    if (length < 8 + 3 * components)
        return -1;
    int hMax = 1, vMax = 1;
    for (int c = 0; c < components; ++c) {
        hMax = qMax(hMax, p[9 + 3 * c] >> 4);
        vMax = qMax(vMax, p[9 + 3 * c] & 15);
    }
    qint64 coefficients = 0;
    for (int c = 0; c < components; ++c) {
        const int h = qMax(1, p[9 + 3 * c] >> 4);
        const int v = qMax(1, p[9 + 3 * c] & 15);
        const qint64 blocksX = ((width * h + hMax - 1) / hMax + 7) / 8 + h;
        const qint64 blocksY = ((height * v + vMax - 1) / vMax + 7) / 8 + v;
        coefficients += blocksX * blocksY * 64 * 2;
    }
    return coefficients;
}

// Walks the markers from the start of the file to the first scan. The decoder keeps every
// coefficient in memory when the file is progressive or its first scan leaves out components
// (more scans follow), as libjpeg decides it at that same point.
JpegHeader jpegHeader(ReadWindow& file)
{
    JpegHeader header;
    qint64 pos = 2;
    bool progressive = false;
    int frameComponents = 0;
    qint64 coefficients = 0;
    for (;;) {
        Bytes p = file.At(pos, 1);
        if (!p || p[0] != 0xFF)
            return header;
        while ((p = file.At(pos, 1)) && p[0] == 0xFF)
            ++pos;
        if (!p)
            return header;
        const unsigned marker = p[0];
        ++pos;
        if (marker == 0xD9)
            return header; // an end before any scan
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (!(p = file.At(pos, 2)))
            return header;
        const qint64 length = be16(p);
        if (length < 2 || !(p = file.At(pos, length)))
            return header;
        const bool isFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (isFrame && length >= 8) {
            progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            coefficients = frameCoefficientBytes(p, length, frameComponents);
            if (coefficients < 0)
                return header;
        }
        if (marker == 0xDA) {
            if (length < 3)
                return header;
            header.found = true;
            header.dataStart = pos + length;
            header.coefficientBytes = (progressive || p[2] < frameComponents) ? coefficients : 0;
            return header;
        }
        pos += length;
    }
}

// True when an end marker lies at or after `from`. Read backwards from the end one window at a
// time, so that a complete file, whose marker is its last two bytes, costs one read; bytes after
// the marker are allowed, as a decoder stops at the marker.
bool endMarkerFrom(ReadWindow& file, qint64 from, qint64 size)
{
    qint64 end = size;
    while (end - from >= 2) {
        const qint64 start = qMax(from, end - file.Capacity());
        const Bytes p = file.At(start, end - start);
        if (!p)
            return false;
        for (qint64 i = end - start - 2; i >= 0; --i) {
            if (p[i] == 0xFF && p[i + 1] == 0xD9)
                return true;
        }
        end = start + 1; // the next window ends with this one's first byte: a marker across both is seen
    }
    return false;
}

bool pngComplete(Bytes p, qint64 n)
{
    qint64 pos = 8;
    while (pos + 12 <= n) {
        const qint64 length = be32(p + pos);
        if (length > 0x7FFFFFFF)
            return false;
        const bool end = std::memcmp(p + pos + 4, "IEND", 4) == 0;
        pos += 12 + length;
        if (pos > n)
            return false;
        if (end)
            return true;
    }
    return false;
}

// Complete when the first image's data sub-blocks all lie within the file: that is the frame shown.
bool gifComplete(Bytes p, qint64 n)
{
    if (n < 13)
        return false;
    qint64 pos = 13;
    if (p[10] & 0x80)
        pos += 3 * (qint64(1) << ((p[10] & 7) + 1));
    auto skipSubBlocks = [&]() {
        while (pos < n) {
            const int size = p[pos++];
            if (size == 0)
                return true;
            pos += size;
        }
        return false;
    };
    while (pos < n) {
        const int block = p[pos++];
        if (block == 0x21) {
            if (pos >= n)
                return false;
            ++pos; // label
            if (!skipSubBlocks())
                return false;
        } else if (block == 0x2C) {
            if (pos + 9 > n)
                return false;
            const int flags = p[pos + 8];
            pos += 9;
            if (flags & 0x80)
                pos += 3 * (qint64(1) << ((flags & 7) + 1));
            ++pos; // LZW minimum code size
            return pos <= n && skipSubBlocks();
        } else {
            return false; // trailer before any image, or garbage
        }
    }
    return false;
}

bool bmpRleComplete(Bytes p, qint64 n, qint64 pos, bool rle4)
{
    while (pos + 2 <= n) {
        const int count = p[pos];
        const int code = p[pos + 1];
        pos += 2;
        if (count > 0)
            continue;
        if (code == 1)
            return true;
        if (code == 0)
            continue;
        if (code == 2) {
            pos += 2;
            continue;
        }
        qint64 bytes = rle4 ? (code + 1) / 2 : code;
        pos += bytes + (bytes & 1);
    }
    return false;
}

bool bmpComplete(Bytes p, qint64 n)
{
    if (n < 26)
        return false;
    const qint64 offset = le32(p + 10);
    const quint32 headerSize = le32(p + 14);
    qint64 width, height;
    int bits;
    quint32 compression = 0;
    if (headerSize == 12) {
        width = le16(p + 18);
        height = qint16(le16(p + 20));
        bits = int(le16(p + 24));
    } else {
        if (headerSize < 40 || n < 14 + 40)
            return false;
        width = qint32(le32(p + 18));
        height = qint32(le32(p + 22));
        bits = int(le16(p + 28));
        compression = le32(p + 30);
    }
    if (width <= 0 || height == 0 || offset >= n)
        return false;
    if (compression == 1 || compression == 2)
        return bmpRleComplete(p, n, offset, compression == 2);
    const qint64 stride = ((width * bits + 31) / 32) * 4;
    return offset + stride * (height < 0 ? -height : height) <= n;
}

bool webpComplete(Bytes p, qint64 n)
{
    return 8 + qint64(le32(p + 4)) <= n;
}

// A bare codestream has no end marker: libjxl itself reports data that ends before the picture.
// A container's boxes must all lie within the file and hold the codestream ("jxlc" or "jxlp").
bool jxlComplete(Bytes p, qint64 n)
{
    if (p[0] == 0xFF)
        return true;
    qint64 at = 0;
    bool codestream = false;
    while (n - at >= 8) {
        qint64 length = be32(p + at);
        qint64 header = 8;
        if (length == 1) {
            if (n - at < 16 || be32(p + at + 8) != 0)
                return false;
            length = be32(p + at + 12);
            header = 16;
        } else if (length == 0) {
            length = n - at;
        }
        if (length < header || length > n - at)
            return false;
        codestream = codestream || std::memcmp(p + at + 4, "jxlc", 4) == 0 || std::memcmp(p + at + 4, "jxlp", 4) == 0;
        at += length;
    }
    return codestream && at == n;
}

// The strips (or tiles) of the first picture all lie within the file.
bool tiffComplete(Bytes p, qint64 n)
{
    const bool big = p[0] == 'M';
    auto u16 = [&](qint64 at) { return big ? be16(p + at) : le16(p + at); };
    auto u32 = [&](qint64 at) { return big ? be32(p + at) : le32(p + at); };
    auto u64 = [&](qint64 at) {
        return big ? (quint64(be32(p + at)) << 32 | be32(p + at + 4))
                   : (quint64(le32(p + at + 4)) << 32 | le32(p + at));
    };
    const bool bigTiff = u16(2) == 43;
    if (bigTiff && n < 16)
        return false;
    const quint64 ifd = bigTiff ? u64(8) : u32(4);
    const qint64 countBytes = bigTiff ? 8 : 2, entryBytes = bigTiff ? 20 : 12, inlineBytes = bigTiff ? 8 : 4;
    if (ifd > quint64(n - countBytes))
        return false;
    const quint64 entries = bigTiff ? u64(qint64(ifd)) : u16(qint64(ifd));
    if (entries > quint64(n - qint64(ifd) - countBytes) / quint64(entryBytes))
        return false;
    // Where each array of the strip or tile offsets and byte counts is: its values, type, count.
    struct Array
    {
        qint64 at = -1;
        int type = 0;
        quint64 count = 0;
    };
    Array offsets, counts;
    for (quint64 i = 0; i < entries; ++i) {
        const qint64 entry = qint64(ifd) + countBytes + qint64(i) * entryBytes;
        const quint32 tag = u16(entry);
        if (tag != 273 && tag != 279 && tag != 324 && tag != 325)
            continue;
        Array array;
        array.type = int(u16(entry + 2));
        array.count = bigTiff ? u64(entry + 4) : u32(entry + 4);
        const qint64 size = array.type == 3 ? 2 : array.type == 4 ? 4 : array.type == 16 ? 8 : 0;
        if (size == 0 || array.count == 0 || array.count > quint64(n) / quint64(size))
            return false;
        const qint64 valueAt = entry + 4 + (bigTiff ? 8 : 4);
        array.at = qint64(array.count) * size <= inlineBytes ? valueAt : qint64(bigTiff ? u64(valueAt) : u32(valueAt));
        if (array.at < 0 || array.at > n - qint64(array.count) * size)
            return false;
        (tag == 273 || tag == 324 ? offsets : counts) = array;
    }
    if (offsets.at < 0 || counts.at < 0 || offsets.count != counts.count)
        return false;
    auto value = [&](const Array& array, quint64 i) -> quint64 {
        const qint64 at = array.at + qint64(i) * (array.type == 3 ? 2 : array.type == 4 ? 4 : 8);
        return array.type == 3 ? u16(at) : array.type == 4 ? u32(at) : u64(at);
    };
    for (quint64 i = 0; i < offsets.count; ++i) {
        const quint64 offset = value(offsets, i), count = value(counts, i);
        if (offset > quint64(n) || count > quint64(n) - offset)
            return false;
    }
    return true;
}

} // namespace

PictureFacts InspectPicture(const QByteArray& data)
{
    PictureFacts facts;
    const Bytes p = reinterpret_cast<Bytes>(data.constData());
    const qint64 n = data.size();
    facts.format = sniff(p, n);
    if (facts.format == "jpeg") {
        std::vector<unsigned char> buffer(static_cast<size_t>(JpegInspectBufferBytes));
        const ReadAt fromMemory = [&](qint64 offset, unsigned char* to, qint64 count) {
            count = qBound<qint64>(0, count, n - offset);
            std::memcpy(to, p + offset, size_t(count));
            return count;
        };
        bool readFailed = false;
        return InspectJpeg(fromMemory, n, buffer.data(), JpegInspectBufferBytes, readFailed);
    }
    if (facts.format == "png")
        facts.complete = pngComplete(p, n);
    else if (facts.format == "gif")
        facts.complete = gifComplete(p, n);
    else if (facts.format == "bmp")
        facts.complete = bmpComplete(p, n);
    else if (facts.format == "webp")
        facts.complete = webpComplete(p, n);
    else if (facts.format == "heif" || facts.format == "avif")
        facts.complete = ReadHeifBoxes(p, n).complete;
    else if (facts.format == "jxl")
        facts.complete = jxlComplete(p, n);
    else if (facts.format == "tiff")
        facts.complete = n >= 8 && tiffComplete(p, n);
    return facts;
}

QByteArray PictureFormatOf(const unsigned char* head, qint64 count)
{
    return sniff(head, count);
}

PictureFacts InspectJpeg(const ReadAt& read, qint64 size, unsigned char* buffer, qint64 bufferBytes, bool& readFailed)
{
    PictureFacts facts;
    ReadWindow file(read, size, buffer, bufferBytes);
    const Bytes head = file.At(0, qMin<qint64>(size, 3));
    if (head)
        facts.format = sniff(head, qMin<qint64>(size, 3));
    if (facts.format == "jpeg" && bufferBytes >= JpegInspectBufferBytes) {
        const JpegHeader header = jpegHeader(file);
        if (header.found && endMarkerFrom(file, header.dataStart, size)) {
            facts.complete = true;
            facts.jpegCoefficientBytes = header.coefficientBytes;
            facts.jpegHeaderBytes = header.dataStart;
        }
    }
    readFailed = file.Failed();
    return facts;
}
