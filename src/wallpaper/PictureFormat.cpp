/*
 * Recognises a picture format from its leading bytes and walks the file's structure to see whether
 * it reaches its proper end. InspectPicture calls sniff first and then the one checker for that
 * format, which relies on the minimum length sniff has established. The checkers follow lengths
 * and markers only; pixel data is not decoded and checksums are not compared. Positions are
 * 64-bit, so adding a length read from the file cannot wrap round.
 */
#include "PictureFormat.h"

#include <cstring>

namespace {

using Bytes = const unsigned char*;

quint32 be16(Bytes p)
{
    return (quint32(p[0]) << 8) | p[1];
}
// The bytes are widened before shifting, because a byte of 0x80 or more shifted by 24 would not
// fit a signed int.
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
    return {};
}

// Walks the markers up to EOI, skipping the entropy-coded data after each SOS.
bool jpegComplete(Bytes p, qint64 n, qint64& coefficientBytes)
{
    // Starts after the two-byte start marker that sniff has matched.
    qint64 pos = 2;
    int scans = 0;
    bool progressive = false;
    qint64 coefficients = 0;
    while (pos < n) {
        if (p[pos] != 0xFF)
            return false;
        while (pos < n && p[pos] == 0xFF)
            ++pos;
        if (pos >= n)
            return false;
        const unsigned marker = p[pos++];
        if (marker == 0xD9) {
            // Set only on reaching the end marker, so a truncated file leaves the caller's value
            // untouched. At least one scan is required.
            coefficientBytes = (progressive || scans > 1) ? coefficients : 0;
            return scans > 0;
        }
        // These markers stand alone, with no length field after them.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (pos + 2 > n)
            return false;
        // The length counts its own two bytes, so anything below 2 is malformed.
        const qint64 length = be16(p + pos);
        if (length < 2 || pos + length > n)
            return false;
        // The three excluded codes lie within the frame range but do not start a frame.
        const bool isFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (isFrame && length >= 8) {
            progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            const qint64 height = be16(p + pos + 3);
            const qint64 width = be16(p + pos + 5);
            const int components = p[pos + 7];
            // Each component takes three bytes after the first eight; this check keeps the
            // sampling factors read below inside the segment.
            if (length < 8 + 3 * components)
                return false;
            int hMax = 1, vMax = 1;
            for (int c = 0; c < components; ++c) {
                hMax = qMax(hMax, p[pos + 9 + 3 * c] >> 4);
                vMax = qMax(vMax, p[pos + 9 + 3 * c] & 15);
            }
            coefficients = 0;
            for (int c = 0; c < components; ++c) {
                const int h = qMax(1, p[pos + 9 + 3 * c] >> 4);
                const int v = qMax(1, p[pos + 9 + 3 * c] & 15);
                // Blocks are 8 by 8 samples, and the extra h leaves room for padding to a full
                // group. A 16 by 16 picture with factors 2x2, 1x1, 1x1 counts 4 * 4 + 2 * 2 + 2 *
                // 2 = 24 blocks, or 3072 bytes at 64 two-byte coefficients each.
                const qint64 blocksX = ((width * h + hMax - 1) / hMax + 7) / 8 + h;
                const qint64 blocksY = ((height * v + vMax - 1) / vMax + 7) / 8 + v;
                coefficients += blocksX * blocksY * 64 * 2;
            }
        }
        pos += length;
        if (marker != 0xDA)
            continue;
        ++scans;
        // Entropy-coded data: a marker is 0xFF followed by anything but 0x00 (stuffing) or a restart.
        for (;;) {
            const void* ff = std::memchr(p + pos, 0xFF, size_t(n - pos));
            if (!ff)
                return false;
            pos = static_cast<Bytes>(ff) - p;
            if (pos + 1 >= n)
                return false;
            const unsigned next = p[pos + 1];
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7) || next == 0xFF) {
                // After a double 0xFF only one byte is skipped, as the second may begin a marker.
                // On leaving the loop, pos is on the 0xFF that the outer loop expects.
                pos += next == 0xFF ? 1 : 2;
                continue;
            }
            break;
        }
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
        // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, so an empty
        // IEND takes 12 bytes.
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
    // The low three bits give the palette size: 7 means 2^8 = 256 colours of three bytes, 768
    // bytes.
    if (p[10] & 0x80)
        pos += 3 * (qint64(1) << ((p[10] & 7) + 1));
    auto skipSubBlocks = [&]() {
        while (pos < n) {
            const int size = p[pos++];
            if (size == 0)
                return true;
            // May move past the end of the data; the loop then stops and the result is false.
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

// Reads byte pairs: a nonzero count is a run, otherwise the code is an escape. Only the
// end-of-bitmap escape makes the data complete.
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
        // Literal pixels are padded to an even byte count: five pixels take 3 bytes in RLE4,
        // padded to 4, and 5 bytes in RLE8, padded to 6.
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
    // The 12-byte header stores 16-bit sizes; the longer ones store 32-bit sizes and add a
    // compression field.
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
    // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, giving 16 bytes.
    const qint64 stride = ((width * bits + 31) / 32) * 4;
    // A negative height means rows stored top-down, so its magnitude counts; in 64 bits even the
    // lowest 32-bit value can be negated.
    return offset + stride * (height < 0 ? -height : height) <= n;
}

bool webpComplete(Bytes p, qint64 n)
{
    // The RIFF size leaves out the first eight bytes, the tag and the size field itself.
    return 8 + qint64(le32(p + 4)) <= n;
}

} // namespace

PictureFacts InspectPicture(const QByteArray& data)
{
    PictureFacts facts;
    const Bytes p = reinterpret_cast<Bytes>(data.constData());
    const qint64 n = data.size();
    // An unrecognised format matches no branch below, so complete stays false.
    facts.format = sniff(p, n);
    if (facts.format == "jpeg")
        facts.complete = jpegComplete(p, n, facts.jpegCoefficientBytes);
    else if (facts.format == "png")
        facts.complete = pngComplete(p, n);
    else if (facts.format == "gif")
        facts.complete = gifComplete(p, n);
    else if (facts.format == "bmp")
        facts.complete = bmpComplete(p, n);
    else if (facts.format == "webp")
        facts.complete = webpComplete(p, n);
    return facts;
}
