#include <gtest/gtest.h>

#include "picture/AreaResampler.h"
#include "picture/DecodeProgress.h"
#include "tests/picture/PictureFixtures.h"
#include "tests/picture/PictureTestSupport.h"

#include <random>
#include <thread>

using namespace Fixtures;

namespace {

QImage noise(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 random(3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(int(random() % 256), int(random() % 256), int(random() % 256)));
    return image;
}

QImage resampled(const QImage& source, const QSize& drawn)
{
    QImage out(drawn, QImage::Format_RGB32);
    EXPECT_TRUE(AreaResampler::Resample(source, QPoint(0, 0), source.size(), drawn, out.rect(), out, QPoint(0, 0)));
    return out;
}

} // namespace

TEST(AreaResampler, APartIsExactlyThatPartOfTheWholeAndReadsOnlyItsSpan)
{
    const QImage source = noise(97, 61);
    struct Case
    {
        QSize drawn;
        QRect part;
    };
    const Case cases[] = {
        {{40, 25}, {7, 3, 20, 15}},       // shrink by a fraction
        {{97, 61}, {10, 10, 30, 30}},     // same size
        {{250, 170}, {100, 60, 90, 80}},  // enlarge
        {{40, 170}, {0, 150, 40, 20}},    // shrink one way, enlarge the other
        {{900, 700}, {400, 330, 90, 40}}, // a whole large enough to be made in bands; the part spans their seam
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drawn.width());
        const QImage whole = resampled(source, c.drawn);
        if (c.drawn == source.size()) {
            EXPECT_EQ(MaxChannelDifference(whole, source), 0) << "drawn at its own size, a picture stays as it is";
        }
        // Only the span the part reads, as a separate image with its own origin.
        const QRect span = AreaResampler::SourceRect(source.size(), c.drawn, c.part);
        ASSERT_TRUE(source.rect().contains(span));
        const QImage piece = source.copy(span);
        QImage out(c.part.size(), QImage::Format_RGB32);
        ASSERT_TRUE(AreaResampler::Resample(piece, span.topLeft(), source.size(), c.drawn, c.part, out, QPoint(0, 0)));
        EXPECT_EQ(MaxChannelDifference(out, whole.copy(c.part)), 0);
        // One pixel less of the span is refused rather than read past.
        const QImage short_ = source.copy(span.adjusted(0, 0, 0, -1));
        EXPECT_FALSE(
            AreaResampler::Resample(short_, span.topLeft(), source.size(), c.drawn, c.part, out, QPoint(0, 0)));
    }
}

TEST(AreaResampler, AveragesAreasAndKeepsFlatColoursAndOpacity)
{
    // Halving averages each 2 x 2 block exactly.
    QImage checks(8, 6, QImage::Format_RGB32);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            checks.setPixel(x, y, (x + y) % 2 ? qRgb(200, 0, 100) : qRgb(0, 100, 50));
    const QImage half = resampled(checks, QSize(4, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            ASSERT_EQ(half.pixel(x, y), qRgb(100, 50, 75)) << x << "," << y;

    // A flat colour stays that colour (and opaque) at any size: the weights sum to one exactly.
    QImage flat(53, 29, QImage::Format_RGB32);
    flat.fill(qRgb(255, 254, 1));
    for (const QSize drawn : {QSize(17, 11), QSize(131, 77), QSize(1, 1)}) {
        const QImage out = resampled(flat, drawn);
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x)
                ASSERT_EQ(out.pixel(x, y), 0xFFFFFE01u) << drawn.width() << ": " << x << "," << y;
    }

    // Close to Qt's smooth scaling both ways, on a photograph.
    const QImage photo = Photo(300, 200);
    for (const QSize drawn : {QSize(130, 87), QSize(710, 473)}) {
        SCOPED_TRACE(drawn.width());
        const QImage qt = photo.scaled(drawn, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_LE(MaxChannelDifference(resampled(photo, drawn), qt), 12);
    }
}

TEST(AreaResampler, FollowingADecodeDrawsTheSameRowsAndStopsWhenTheyNeverCome)
{
    const QImage source = noise(300, 200);
    const QSize drawn(170, 111);
    const QImage whole = resampled(source, drawn);
    struct Case
    {
        const char* what;
        int rowsDecoded; // before the decode ends
        bool drawn;
    };
    const Case cases[] = {{"every row comes", 200, true}, {"the decode fails halfway", 100, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDecodeProgress progress;
        // The decoder's side, rows finished a few at a time while the resample waits for them.
        std::thread decoder([&] {
            progress.Begin({source, source.rect(), source.size()});
            for (int rows = 0; rows < c.rowsDecoded; rows += 7) {
                progress.Publish(rows);
                std::this_thread::yield();
            }
            progress.Publish(c.rowsDecoded);
            progress.End();
        });
        const std::optional<CDecodeProgress::Picture> picture = progress.WaitBegun();
        ASSERT_TRUE(picture.has_value());
        QImage out(drawn, QImage::Format_RGB32);
        out.fill(0);
        EXPECT_EQ(AreaResampler::Resample(
                      picture->image, QPoint(0, 0), source.size(), drawn, out.rect(), out, QPoint(0, 0), &progress),
            c.drawn);
        decoder.join();
        if (c.drawn) {
            EXPECT_EQ(MaxChannelDifference(out, whole), 0);
        }
    }
    // A decode that ends without beginning releases the follower at once.
    CDecodeProgress never;
    never.End();
    EXPECT_FALSE(never.WaitBegun().has_value());
    EXPECT_FALSE(never.WaitRows(1));
}
