/*
 * Checks when PictureMemory backs an image with its own huge-page mapping and when it does not.
 * The tests look at the process from outside the image: they take its pixel address, then ask the
 * kernel whether that page is mapped and which flags its mapping carries.
 */
#include <gtest/gtest.h>

#include "picture/PictureMemory.h"

#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <sys/mman.h>

namespace {

// constBits does not detach, so asking for the address never moves a shared image to new memory.
quintptr address(const QImage& image)
{
    return reinterpret_cast<quintptr>(image.constBits());
}

// msync needs an address on a page boundary, hence the rounding. It reports ENOMEM for an unmapped
// page, so any other outcome counts as mapped.
bool mapped(quintptr at)
{
    const quintptr page = at & ~quintptr(4095);
    return ::msync(reinterpret_cast<void*>(page), 4096, MS_ASYNC) == 0 || errno != ENOMEM;
}

// Whether the mapping that holds `at` was advised to use huge pages ("hg" in its VmFlags).
bool hugePagesAdvised(quintptr at)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return false;
    static const QRegularExpression range(QStringLiteral("^([0-9a-f]+)-([0-9a-f]+) "));
    bool inside = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QRegularExpressionMatch m = range.match(QString::fromLatin1(line));
        // A range line opens each mapping's entry, and `inside` holds until the next one, so only
        // the flags of the mapping around `at` are read. The end address is exclusive.
        if (m.hasMatch())
            inside = at >= m.captured(1).toULongLong(nullptr, 16) && at < m.captured(2).toULongLong(nullptr, 16);
        else if (inside && line.startsWith("VmFlags:"))
            return (line + ' ').contains(" hg ");
    }
    return false;
}

// Switches own mappings on or off for a scope, even when an ASSERT leaves the test early. The
// destructor sets false rather than the earlier value, so nesting would turn an outer scope off.
struct OwnMappings
{
    explicit OwnMappings(bool on) { PictureMemory::UseOwnMappings(on); }
    ~OwnMappings() { PictureMemory::UseOwnMappings(false); }
};

} // namespace

TEST(PictureMemory, AShortRunsLargePictureHasAHugePageMappingThatGoesWithTheImage)
{
    if (!PictureMemory::HugePagesOffered())
        GTEST_SKIP() << "the system offers no transparent huge pages";
    const OwnMappings on(true);
    QImage image = PictureMemory::NewImage(QSize(1920, 1080), QImage::Format_RGB32);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(1920, 1080));
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    EXPECT_EQ(image.bytesPerLine(), 1920 * 4);
    const quintptr at = address(image);
    EXPECT_EQ(at % quintptr(PictureMemory::HugePageBytes), 0u) << "starts on a huge page";
    EXPECT_TRUE(hugePagesAdvised(at));

    // An ordinary image otherwise: shared, detached on writing, converted.
    image.fill(qRgb(10, 20, 30));
    QImage copy = image;
    // Writing detaches `copy` into its own storage, which leaves `image` the only user of the
    // mapping at `at`.
    copy.setPixel(1919, 1079, qRgb(200, 0, 0));
    EXPECT_EQ(image.pixel(1919, 1079), qRgb(10, 20, 30));
    EXPECT_EQ(copy.pixel(0, 0), qRgb(10, 20, 30));
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    EXPECT_EQ(grey.size(), image.size());

    // Checked before the release as well, so that the later false shows the release and not a
    // wrong address.
    EXPECT_TRUE(mapped(at));
    image = QImage();
    EXPECT_FALSE(mapped(at)) << "the mapping is given back with the last image that uses it";
    EXPECT_EQ(copy.pixel(0, 0), qRgb(10, 20, 30));
}

TEST(PictureMemory, OtherPicturesAreOrdinaryImages)
{
    struct Case
    {
        const char* what;
        bool ownMappings;
        QSize size;
        QImage::Format format;
    };
    // Each case changes one condition of the test above: the mode, the size or the format. The
    // greyscale picture has 12,000,000 pixel bytes, more than the 8,294,400 there, so size cannot
    // explain its result.
    const Case cases[] = {
        {"a resident program", false, {1920, 1080}, QImage::Format_RGB32},
        {"a small picture", true, {640, 480}, QImage::Format_RGB32},
        {"a picture of another pixel format", true, {4000, 3000}, QImage::Format_Grayscale8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const OwnMappings mode(c.ownMappings);
        QImage image = PictureMemory::NewImage(c.size, c.format);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), c.size);
        EXPECT_EQ(image.format(), c.format);
        EXPECT_FALSE(hugePagesAdvised(address(image)));
        image.fill(0);
    }
}
