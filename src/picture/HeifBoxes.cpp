/*
 * Reads a HEIF file's box structure straight from memory, without a decoder. The brands in the
 * first bytes decide whether the rest is walked at all; the first "meta" box then yields the
 * primary item, the property list and the links between them, and each HEVC configuration found
 * there is parsed down to its picture size. BoxWalk does the bounds checks for the nested levels,
 * so the parsers below it get bodies that lie within the data. Results gather in one HeifBoxes,
 * which keeps what was read before a parser gave up.
 */
#include "picture/HeifBoxes.h"

#include <cstring>
#include <vector>

namespace {

quint32 be16(const uchar* p)
{
    return quint32(p[0]) << 8 | p[1];
}
quint32 be32(const uchar* p)
{
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
}

// Points into the walked data and owns nothing, so it is valid as long as that data.
struct Box
{
    const uchar* type = nullptr;
    const uchar* body = nullptr;
    qint64 length = 0; // of the body
};

// The boxes one after another in [data, data + size); stops at the first that does not fit.
class BoxWalk
{
public:
    BoxWalk(const uchar* data, qint64 size)
        : m_data(data)
        , m_size(size)
    {
    }
    bool Next(Box& box)
    {
        // Fewer than 8 bytes left cannot hold a box header. That is no failure by itself, but
        // Whole stays false unless nothing at all is left.
        if (m_size - m_at < 8)
            return false;
        const uchar* p = m_data + m_at;
        qint64 length = be32(p);
        qint64 header = 8;
        // A length of 1 announces a 64-bit length after the type, which makes the header 16 bytes.
        if (length == 1) {
            if (m_size - m_at < 16)
                return fail();
            const quint64 large = quint64(be32(p + 8)) << 32 | be32(p + 12);
            // Compared while still unsigned: a value above the signed range would turn negative in
            // the cast and slip past a later upper bound.
            if (large > quint64(m_size))
                return fail();
            length = qint64(large);
            header = 16;
        } else if (length == 0) {
            length = m_size - m_at; // to the end of the file
        }
        // The length includes the header, so a smaller one is invalid. The test also guarantees
        // that each step moves on by at least 8 bytes and the walk ends.
        if (length < header || length > m_size - m_at)
            return fail();
        box.type = p + 4;
        box.body = p + header;
        box.length = length - header;
        m_at += length;
        return true;
    }
    // True when the walk ended exactly at the end, not at a box that did not fit.
    bool Whole() const { return !m_failed && m_at == m_size; }

private:
    bool fail()
    {
        m_failed = true;
        return false;
    }
    const uchar* m_data;
    qint64 m_size;
    qint64 m_at = 0;
    bool m_failed = false;
};

bool isType(const Box& box, const char* type)
{
    // Types are four raw bytes with no terminator, hence the fixed-length compare.
    return std::memcmp(box.type, type, 4) == 0;
}

bool brandIs(const uchar* brand, const char* name)
{
    return std::memcmp(brand, name, 4) == 0;
}

// Empty for a brand that names no codec, such as "mif1"; the caller then looks further.
QByteArray formatOfBrand(const uchar* brand)
{
    static const char* const heif[] = {"heic", "heix", "heim", "heis", "hevc", "hevx"};
    for (const char* name : heif)
        if (brandIs(brand, name))
            return "heif";
    if (brandIs(brand, "avif") || brandIs(brand, "avis"))
        return "avif";
    return {};
}

// Reads the bits of an RBSP (emulation prevention bytes removed), most significant first.
class BitReader
{
public:
    explicit BitReader(std::vector<uchar> bytes)
        : m_bytes(std::move(bytes))
    {
    }
    bool Failed() const { return m_failed; }
    // `count` may be at most 32, the width of the result. Past the end it returns 0 and sets the
    // failure flag, so a parser can read on and test Failed once at the end.
    quint32 Bits(int count)
    {
        quint32 value = 0;
        for (int i = 0; i < count; ++i) {
            if (m_bit >= m_bytes.size() * 8) {
                m_failed = true;
                return 0;
            }
            value = value << 1 | ((m_bytes[m_bit / 8] >> (7 - m_bit % 8)) & 1);
            ++m_bit;
        }
        return value;
    }
    void Skip(int count)
    {
        for (int i = 0; i < count; ++i)
            Bits(1);
    }
    // Exp-Golomb, unsigned: at most 32 leading zeros.
    quint64 Ue()
    {
        int zeros = 0;
        while (!m_failed && Bits(1) == 0) {
            if (++zeros > 32) {
                m_failed = true;
                return 0;
            }
        }
        // The zeros tell how many bits follow the 1. The bits 00101 have two zeros, so the value
        // is 4 - 1 + 1 = 4. The 64-bit sum holds even the case of 32 zeros.
        return (quint64(1) << zeros) - 1 + Bits(zeros);
    }

private:
    std::vector<uchar> m_bytes;
    size_t m_bit = 0;
    bool m_failed = false;
};

// pic_width_in_luma_samples and pic_height_in_luma_samples of an HEVC sequence parameter set
// (its NAL unit, header included).
bool spsPictureSize(const uchar* nal, qint64 length, QSize& size)
{
    std::vector<uchar> rbsp;
    rbsp.reserve(size_t(length));
    // Starts after the 2-byte NAL header. The bytes 0 0 3 stand for 0 0 in the payload; a 3 left
    // in would shift the bits after it and spoil the sizes.
    for (qint64 i = 2; i < length; ++i) {
        if (i + 2 < length && nal[i] == 0 && nal[i + 1] == 0 && nal[i + 2] == 3) {
            rbsp.push_back(0);
            rbsp.push_back(0);
            i += 2;
            continue;
        }
        rbsp.push_back(nal[i]);
    }
    BitReader bits(std::move(rbsp));
    bits.Skip(4); // sps_video_parameter_set_id
    const int subLayers = int(bits.Bits(3));
    bits.Skip(1); // sps_temporal_id_nesting_flag
    // profile_tier_level(1, subLayers)
    bits.Skip(88 + 8);
    bool profilePresent[8] = {}, levelPresent[8] = {};
    for (int i = 0; i < subLayers; ++i) {
        profilePresent[i] = bits.Bits(1);
        levelPresent[i] = bits.Bits(1);
    }
    // With at least one sub-layer the flag pairs are filled up to eight: for two, 4 flag bits and
    // 12 bits of padding make 16.
    if (subLayers > 0)
        bits.Skip(2 * (8 - subLayers));
    // A second loop, because the flags of all sub-layers come before the data of the first.
    for (int i = 0; i < subLayers; ++i) {
        if (profilePresent[i])
            bits.Skip(88);
        if (levelPresent[i])
            bits.Skip(8);
    }
    bits.Ue();          // sps_seq_parameter_set_id
    if (bits.Ue() == 3) // chroma_format_idc
        bits.Skip(1);   // separate_colour_plane_flag
    const quint64 width = bits.Ue(), height = bits.Ue();
    // The reader's failure is tested before the values count, and the upper bound keeps the casts
    // to int from overflowing.
    if (bits.Failed() || width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return false;
    size = QSize(int(width), int(height));
    return true;
}

// The sequence parameter sets of an "hvcC" box: each one's picture size.
bool readHvcc(const Box& box, QList<QSize>& pictures)
{
    const uchar* p = box.body;
    const qint64 n = box.length;
    // 22 bytes of fixed fields and the array count at offset 22.
    if (n < 23)
        return false;
    qint64 at = 22;
    const int arrays = p[at++];
    bool found = false;
    for (int a = 0; a < arrays; ++a) {
        if (n - at < 3)
            return false;
        const int nalType = p[at] & 0x3F;
        const int count = int(be16(p + at + 1));
        at += 3;
        for (int k = 0; k < count; ++k) {
            if (n - at < 2)
                return false;
            const qint64 length = be16(p + at);
            at += 2;
            if (n - at < length)
                return false;
            // NAL type 33 is the sequence parameter set. Other types are stepped over by their
            // length.
            if (nalType == 33) {
                QSize size;
                if (!spsPictureSize(p + at, length, size))
                    return false;
                pictures.append(size);
                found = true;
            }
            at += length;
        }
    }
    // A box without a sequence parameter set counts as unreadable too, as its picture size stays
    // unknown.
    return found;
}

// Item ids and property indices in "ipma" and "pitm" are 16 or 32 bits wide by version.
struct ItemProperties
{
    quint32 item = 0;
    std::vector<int> properties; // 1-based indices into "ipco"
};

void readIpma(const Box& box, std::vector<ItemProperties>& out)
{
    const uchar* p = box.body;
    const qint64 n = box.length;
    if (n < 8)
        return;
    const int version = p[0];
    // The lowest flag bit selects 2-byte indices. In both widths the top bit marks a property as
    // essential and is masked off below.
    const bool wideIndex = p[3] & 1;
    const quint32 entries = be32(p + 4);
    qint64 at = 8;
    // The entry count comes from the file, but an entry takes at least 3 bytes, so the length
    // checks end the loop soon after the data runs out. An entry cut short is dropped; earlier
    // ones stay.
    for (quint32 e = 0; e < entries; ++e) {
        ItemProperties item;
        if (version < 1) {
            if (n - at < 3)
                return;
            item.item = be16(p + at);
            at += 2;
        } else {
            if (n - at < 5)
                return;
            item.item = be32(p + at);
            at += 4;
        }
        const int count = p[at++];
        for (int k = 0; k < count; ++k) {
            if (n - at < (wideIndex ? 2 : 1))
                return;
            const int index = wideIndex ? int(be16(p + at) & 0x7FFF) : (p[at] & 0x7F);
            at += wideIndex ? 2 : 1;
            item.properties.push_back(index);
        }
        out.push_back(std::move(item));
    }
}

void readMeta(const Box& meta, HeifBoxes& boxes)
{
    if (meta.length < 4)
        return;
    quint32 primary = 0;
    bool hasPrimary = false;
    std::vector<QByteArray> properties; // the types in "ipco", in order
    std::vector<ItemProperties> associations;
    BoxWalk walk(meta.body + 4, meta.length - 4); // a full box: version and flags first
    Box box;
    while (walk.Next(box)) {
        if (isType(box, "pitm") && box.length >= 6) {
            // Version 0 stores a 16-bit item id after the 4 bytes of version and flags, later
            // versions a 32-bit one.
            primary = box.body[0] == 0 ? be16(box.body + 4) : (box.length >= 8 ? be32(box.body + 4) : 0);
            hasPrimary = true;
        } else if (isType(box, "iprp")) {
            BoxWalk inner(box.body, box.length);
            Box child;
            while (inner.Next(child)) {
                if (isType(child, "ipco")) {
                    BoxWalk props(child.body, child.length);
                    Box property;
                    while (props.Next(property)) {
                        // Types without any use here are recorded as well: "ipma" refers to
                        // properties by position, so leaving one out would shift the later
                        // indices.
                        properties.emplace_back(reinterpret_cast<const char*>(property.type), 4);
                        if (isType(property, "hvcC") && !readHvcc(property, boxes.hevcPictures))
                            boxes.hevcMalformed = true;
                    }
                } else if (isType(child, "ipma")) {
                    readIpma(child, associations);
                }
            }
        }
    }
    if (!hasPrimary)
        return;
    // Resolved after the walk, because "pitm", "ipco" and "ipma" are then known whatever order
    // they came in.
    for (const ItemProperties& item : associations) {
        if (item.item != primary)
            continue;
        for (const int index : item.properties) {
            // Index 0 means no property, and an index beyond the list is ignored.
            if (index >= 1 && size_t(index) <= properties.size()) {
                const QByteArray& type = properties[size_t(index) - 1];
                boxes.primaryTransformed = boxes.primaryTransformed || type == "irot" || type == "imir";
            }
        }
    }
}

} // namespace

QByteArray HeifFormatOf(const uchar* head, qint64 count)
{
    if (count < 12 || std::memcmp(head + 4, "ftyp", 4) != 0)
        return {};
    const qint64 length = qMin<qint64>(be32(head), count);
    QByteArray format = formatOfBrand(head + 8);
    if (!format.isEmpty())
        return format;
    // A general brand ("mif1", "msf1", "miaf") as the major brand: the compatible brands tell the codec.
    for (qint64 at = 16; at + 4 <= length; at += 4) {
        format = formatOfBrand(head + at);
        if (format == "avif")
            return format;
    }
    for (qint64 at = 16; at + 4 <= length; at += 4) {
        if (!formatOfBrand(head + at).isEmpty() || brandIs(head + at, "mif1") || brandIs(head + at, "msf1"))
            return "heif";
    }
    return {};
}

HeifBoxes ReadHeifBoxes(const uchar* data, qint64 size)
{
    HeifBoxes boxes;
    // 64 bytes hold the major brand and up to 12 compatible ones, (64 - 16) / 4; brands further on
    // are not looked at.
    boxes.format = HeifFormatOf(data, qMin<qint64>(size, 64));
    if (boxes.format.isEmpty())
        return boxes;
    BoxWalk walk(data, size);
    Box box;
    bool meta = false;
    while (walk.Next(box)) {
        // Only the first "meta" box is read, but the walk goes on to the end, since `complete`
        // depends on the boxes after it too.
        if (isType(box, "meta") && !meta) {
            meta = true;
            readMeta(box, boxes);
        }
    }
    boxes.complete = meta && walk.Whole();
    return boxes;
}
