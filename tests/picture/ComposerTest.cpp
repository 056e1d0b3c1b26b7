#include <gtest/gtest.h>

#include "core/IniFile.h"
#include "core/RectLayout.h"
#include "picture/BmpWriter.h"
#include "picture/ImageFile.h"
#include "picture/SlideComposer.h"
#include "picture/SlideLayout.h"
#include "picture/SlideStyle.h"
#include "tests/common/TestEnvironment.h"
#include "tests/picture/PictureFixtures.h"
#include "tests/picture/PictureTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace Fixtures;

namespace {

const DesktopRects kDesktop {{0, 0, 1024, 768}, {0, 0, 1024, 738}};

quint32 le32(const QByteArray& b, int at)
{
    return quint32(uchar(b[at])) | quint32(uchar(b[at + 1])) << 8 | quint32(uchar(b[at + 2])) << 16
        | quint32(uchar(b[at + 3])) << 24;
}

bool isBlack(const QImage& canvas, const QRect& r)
{
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if ((canvas.pixel(x, y) & 0xFFFFFF) != 0)
                return false;
    return true;
}

double meanDifference(const QImage& a, const QImage& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
    return sum / (double(a.width()) * a.height());
}

class ComposerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_ini.Init(m_dir.path() + QStringLiteral("/settings.ini"), QStringLiteral("General"));
        m_clone = m_dir.path() + QStringLiteral("/user/slide.bmp");
    }
    QByteArray picture(const QString& name, const QByteArray& bytes)
    {
        return QFile::encodeName(WriteTempFile(m_dir.path(), name, bytes));
    }
    SlideCloneRequest request(const QByteArray& source, const QString& style = {})
    {
        SlideCloneRequest r;
        r.clonePath = m_clone;
        r.sourcePath = source;
        r.style = style;
        r.horizontalAlign = QStringLiteral("CENTER");
        r.verticalAlign = QStringLiteral("CENTER");
        return r;
    }
    QImage cloneFile() const { return QImage(m_clone, "BMP"); }
    ComposedSlide compose(
        const SlideCloneRequest& r, const SlideShowPrefs& prefs, const DesktopRects& desktop = kDesktop)
    {
        SlideCloneRequest withDefault = r;
        withDefault.defaultStyle = m_composer.DefaultStyle(m_ini);
        return m_composer.CloneWallpaper(withDefault, m_ini, desktop, prefs);
    }

    QTemporaryDir m_dir;
    CIniFile m_ini;
    QString m_clone;
    CSlideComposer m_composer;
    SlideShowPrefs m_prefs;
};

} // namespace

TEST_F(ComposerTest, EachStyleLandsWhereItsGeometrySays)
{
    const QImage photo = Photo(800, 600);
    const QByteArray source = picture("p.png", Png(photo));
    struct Case
    {
        QString style;
        QRect image; // on the canvas
    };
    const Case cases[] = {
        {SlideStyle::AutoFit, QRect(27, 5, 970, 728)},
        {SlideStyle::FullBleed, QRect(0, -15, 1024, 768)},
        {SlideStyle::Center, QRect(112, 84, 800, 600)},
        {SlideStyle::Align, QRect(107, 64, 800, 600)},
        {SlideStyle::Stretch, QRect(0, 0, 1024, 768)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style.toStdString());
        const ComposedSlide slide = compose(request(source, c.style), m_prefs);
        ASSERT_TRUE(slide.loaded);
        EXPECT_EQ(slide.cloneFile, CSlideComposer::CloneFile::Written);
        EXPECT_EQ(slide.pictureSize, QSize(800, 600));
        const QImage canvas = slide.canvas;
        ASSERT_EQ(canvas.size(), QSize(1024, 768));
        EXPECT_EQ(MaxChannelDifference(cloneFile(), canvas), 0) << "the file holds the canvas";
        const QRect onCanvas = c.image.intersected(canvas.rect());
        const QImage expected = photo.scaled(c.image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                    .copy(onCanvas.translated(-c.image.topLeft()));
        EXPECT_LT(meanDifference(canvas.copy(onCanvas), expected), 1.0);
        // Background everywhere else.
        if (onCanvas.left() > 0) {
            EXPECT_TRUE(isBlack(canvas, QRect(0, 0, onCanvas.left(), 768)));
        }
        if (onCanvas.bottom() < 767) {
            EXPECT_TRUE(isBlack(canvas, QRect(0, onCanvas.bottom() + 1, 1024, 767 - onCanvas.bottom())));
        }
    }
}

TEST_F(ComposerTest, TileRepeatsThePictureAtNaturalSize)
{
    const QImage tile = Photo(100, 100);
    const ComposedSlide slide = compose(request(picture("t.png", Png(tile)), SlideStyle::Tile), m_prefs);
    ASSERT_TRUE(slide.loaded);
    const QImage canvas = slide.canvas;
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x)
            ASSERT_EQ(canvas.pixel(x, y), tile.pixel(x % 100, y % 100)) << x << "," << y;

    // A tile larger than the screen: its top-left part is the whole slide.
    const QImage large = Photo(1100, 800);
    const ComposedSlide one = compose(request(picture("l.png", Png(large)), SlideStyle::Tile), m_prefs);
    ASSERT_TRUE(one.loaded);
    EXPECT_EQ(MaxChannelDifference(one.canvas, large.copy(0, 0, 1024, 768)), 0);
}

TEST_F(ComposerTest, RandomPositionKeepsThePictureWhole)
{
    const QImage photo = Photo(300, 200);
    int draw = 0;
    CRectLayout::SetRandomSourceForTests([&] { return draw++ == 0 ? 1234 : 567; });
    const ComposedSlide slide = compose(request(picture("r.png", Png(photo)), SlideStyle::RandomPosition), m_prefs);
    CRectLayout::SetRandomSourceForTests(nullptr);
    ASSERT_TRUE(slide.loaded);
    const QPoint at(1234 % (1014 - 300), 567 % (728 - 200));
    EXPECT_EQ(MaxChannelDifference(slide.canvas.copy(QRect(at, photo.size())), photo), 0);
}

TEST_F(ComposerTest, ComputedForcedAndReplacedStyles)
{
    ASSERT_TRUE(m_ini.SetString(QStringLiteral("ImageLayout"), QStringLiteral("CENTER")));
    SlideShowPrefs randomPrefs;
    randomPrefs.tileSmallImages = false;
    randomPrefs.randomImagePosition = true;
    struct Case
    {
        const char* name;
        QSize size;
        QString stored;
        SlideShowPrefs prefs;
        QString chosen;
        bool forced;
    };
    const SlideShowPrefs defaults;
    const Case cases[] = {
        {"299 wide tiles", {299, 40}, {}, defaults, SlideStyle::Tile, false},
        {"300 wide takes the default", {300, 40}, {}, defaults, SlideStyle::Center, false},
        {"small, random placement", {299, 40}, {}, randomPrefs, SlideStyle::RandomPosition, false},
        {"15 x 17 is a micro image", {15, 17}, {}, defaults, SlideStyle::Stretch, true},
        {"15 x 18 is not", {15, 18}, {}, defaults, SlideStyle::Tile, false},
        {"16 x 15 is", {16, 15}, {}, defaults, SlideStyle::Stretch, true},
        {"explicit TILE on 10 x 10 is forced", {10, 10}, SlideStyle::Tile, defaults, SlideStyle::Stretch, true},
        {"lower-case style is kept in the request", {400, 300}, QStringLiteral("autofit"), defaults,
            QStringLiteral("autofit"), false},
    };
    QImage canvas;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const ComposedSlide slide
            = compose(request(picture("s.png", Png(Photo(c.size.width(), c.size.height()))), c.stored), c.prefs);
        ASSERT_TRUE(slide.loaded);
        EXPECT_EQ(slide.style, c.chosen);
        EXPECT_EQ(log.Text().contains("due to micro image"), c.forced);
        canvas = slide.canvas;
    }
    // "autofit" is no keyword: the picture was laid out in the default style (CENTER, natural size).
    EXPECT_TRUE(isBlack(canvas, QRect(0, 0, 312, 768)));
    EXPECT_FALSE(isBlack(canvas, QRect(312, 234, 400, 300)));
}

TEST_F(ComposerTest, DefaultStyleIsCachedUntilReset)
{
    ASSERT_TRUE(m_ini.SetString(QStringLiteral("ImageLayout"), QStringLiteral("STRETCH")));
    EXPECT_EQ(m_composer.DefaultStyle(m_ini), SlideStyle::Stretch);
    ASSERT_TRUE(m_ini.SetString(QStringLiteral("ImageLayout"), QStringLiteral("TILE")));
    EXPECT_EQ(m_composer.DefaultStyle(m_ini), SlideStyle::Stretch);
    m_composer.ResetDefaultStyle();
    EXPECT_EQ(m_composer.DefaultStyle(m_ini), SlideStyle::Tile);
}

TEST_F(ComposerTest, PictureThatFailsWritesNothing)
{
    const QByteArray broken = picture("broken.jpg", Jpeg(Photo(300, 200)).left(2000));
    // Opens (it ends with an end marker), then fails halfway through its rows while the scaled
    // picture is being drawn beside the decode.
    const QByteArray large = Jpeg(Photo(2400, 1600));
    const QByteArray half = picture("half.jpg", large.left(large.size() / 2) + QByteArray("\xFF\xD9", 2));
    const QByteArray before("the slide shown before");
    QDir().mkpath(QFileInfo(m_clone).path());
    for (const QByteArray& source : {broken, half, QByteArray("/nonexistent/p.jpg")}) {
        SCOPED_TRACE(source.constData());
        WriteFileBytes(m_clone, before);
        LogCapture log;
        const ComposedSlide slide = compose(request(source, SlideStyle::AutoFit), m_prefs);
        EXPECT_FALSE(slide.loaded);
        EXPECT_EQ(slide.cloneFile, CSlideComposer::CloneFile::PictureUnreadable);
        EXPECT_TRUE(slide.canvas.isNull());
        EXPECT_EQ(slide.pictureSize, QSize(0, 0));
        EXPECT_TRUE(log.Text().contains("ERROR: hMainBitmap is NULL --> Load of original image FAILED."));
        if (source == half) {
            EXPECT_TRUE(log.Text().contains("Fixed Dimensions: 1200 x 800")) << "the decode began";
        }
        EXPECT_EQ(ReadFileBytes(m_clone), before) << "the clone of the slide shown stays";
    }
    // The canvas could not be made (no screen): nothing is written.
    QFile::remove(m_clone);
    LogCapture log;
    const QByteArray good = picture("good.jpg", Jpeg(Photo(300, 200)));
    const ComposedSlide none = compose(request(good), m_prefs, DesktopRects {});
    EXPECT_FALSE(none.loaded);
    EXPECT_EQ(none.cloneFile, CSlideComposer::CloneFile::NotMade);
    EXPECT_TRUE(none.canvas.isNull());
    EXPECT_TRUE(log.Text().contains("since compatible bmp not created"));
    EXPECT_FALSE(QFile::exists(m_clone));
}

TEST_F(ComposerTest, LargePicturesAreDecodedOnlyAsFarAsTheCanvasNeeds)
{
    const QImage photo = Photo(2000, 1500);
    const QByteArray jpeg = Jpeg(photo);
    const QByteArray source = picture("big.jpg", jpeg);
    {
        LogCapture log;
        const ComposedSlide slide = compose(request(source, SlideStyle::AutoFit), m_prefs);
        ASSERT_TRUE(slide.loaded);
        EXPECT_EQ(slide.pictureSize, QSize(2000, 1500));
        EXPECT_TRUE(log.Text().contains("Fixed Dimensions: 1000 x 750")) << "half scale covers 970 x 728";
    }
    {
        // CENTER shows the middle of the picture at natural size: only that part is decoded.
        LogCapture log;
        const ComposedSlide slide = compose(request(source, SlideStyle::Center), m_prefs);
        ASSERT_TRUE(slide.loaded);
        EXPECT_TRUE(log.Text().contains("Fixed Dimensions: 1024 x 768"));
        CImageFile file;
        ASSERT_TRUE(file.Open(source));
        DecodedPicture whole;
        ASSERT_TRUE(file.Decode(QSize(), QRect(), QSize(), whole));
        EXPECT_EQ(MaxChannelDifference(slide.canvas, whole.image.copy(488, 366, 1024, 768)), 0);
    }
}

TEST_F(ComposerTest, ScaledStylesDecodeTheVisiblePartAtTheSmallestCoveringScale)
{
    const QImage photo = Photo(3000, 2000);
    const QByteArray wide = picture("wide.jpg", Jpeg(photo));
    const QByteArray turned = picture("turned.jpg", Jpeg(photo, {90, false, false, 6}));
    const QByteArray small = picture("small.jpg", Jpeg(Photo(400, 300)));
    const QSize canvas(960, 540);
    const DesktopRects desktop {{0, 0, 960, 540}, {0, 0, 960, 540}};
    struct Case
    {
        const char* what;
        QByteArray source;
        QString style;
        QSize scaled; // the whole picture at the decode's scale
        QRect region; // the part decoded, in those coordinates
    };
    const Case cases[] = {
        {"FULLBLEED: 960 x 640 drawn, 3/8 covers, rows 50..590 shown", wide, SlideStyle::FullBleed, {1125, 750},
            {0, 58, 1125, 634}},
        {"AUTOFIT: 795 x 530 drawn, all of it at 3/8", wide, SlideStyle::AutoFit, {1125, 750}, {0, 0, 1125, 750}},
        {"STRETCH: 960 x 540 drawn, 2/8 is too narrow", wide, SlideStyle::Stretch, {1125, 750}, {0, 0, 1125, 750}},
        {"turned FULLBLEED: 960 x 1440 drawn, 4/8, cropped in its upright rows", turned, SlideStyle::FullBleed,
            {1000, 1500}, {0, 468, 1000, 564}},
        {"enlarged FULLBLEED: natural size, the rows the interpolation reads", small, SlideStyle::FullBleed, {400, 300},
            {0, 37, 400, 226}},
        {"CENTER: the middle at natural size", wide, SlideStyle::Center, {3000, 2000}, {1020, 730, 960, 540}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CImageFile file;
        ASSERT_TRUE(file.Open(c.source));
        const SlideGeometry g = LayoutSlide(c.style, file.Size().width(), file.Size().height(), desktop,
            LayoutSettings::Read(m_ini, c.style, QStringLiteral("CENTER"), QStringLiteral("CENTER")));
        const QSize drawSize = g.scaled ? QSize(g.image.width(), g.image.height()) : QSize();
        DecodedPicture part;
        const bool decoded = g.scaled ? file.Decode(drawSize, QRect(), canvas, part, DrawnPart(g, canvas))
                                      : file.Decode(QSize(), DrawnPart(g, canvas), canvas, part);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(part.scaledSize, c.scaled);
        EXPECT_EQ(part.region, c.region);
        // The part is that part of the whole picture decoded at the same scale, whichever way the
        // photo is turned.
        DecodedPicture whole;
        ASSERT_TRUE(file.Decode(drawSize, QRect(), canvas, whole));
        ASSERT_EQ(whole.image.size(), c.scaled);
        EXPECT_EQ(MaxChannelDifference(part.image, whole.image.copy(c.region)), 0);
    }
}

TEST_F(ComposerTest, ScaledStylesMatchTheWholePictureScaledAndClipped)
{
    // What the canvas showed when the whole picture was decoded, scaled and clipped: a different
    // decode scale and resampler may change pixels slightly, never the picture or where it lies.
    const QImage photo = Photo(2400, 1600);
    const QImage upright = photo.transformed(QTransform().rotate(90));
    const QByteArray wide = picture("wide.jpg", Jpeg(photo));
    const QByteArray turned = picture("turned.jpg", Jpeg(photo, {90, false, false, 6}));
    struct Case
    {
        const char* what;
        QByteArray source;
        const QImage* expected;
        QString style;
    };
    const Case cases[] = {
        {"FULLBLEED", wide, &photo, SlideStyle::FullBleed},
        {"AUTOFIT", wide, &photo, SlideStyle::AutoFit},
        {"turned FULLBLEED", turned, &upright, SlideStyle::FullBleed},
        {"turned AUTOFIT", turned, &upright, SlideStyle::AutoFit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ComposedSlide slide = compose(request(c.source, c.style), m_prefs);
        ASSERT_TRUE(slide.loaded);
        ASSERT_EQ(slide.pictureSize, c.expected->size());
        const Rect r = LayoutSlide(c.style, c.expected->width(), c.expected->height(), kDesktop,
            LayoutSettings::Read(m_ini, c.style, QStringLiteral("CENTER"), QStringLiteral("CENTER")))
                           .image;
        const QRect image(r.left, r.top, r.width(), r.height());
        const QRect onCanvas = image.intersected(slide.canvas.rect());
        ASSERT_FALSE(onCanvas.isEmpty());
        const QImage expected = c.expected->scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                    .copy(onCanvas.translated(-image.topLeft()));
        EXPECT_LT(meanDifference(slide.canvas.copy(onCanvas), expected), 1.5);
        if (onCanvas.left() > 0) {
            EXPECT_TRUE(isBlack(slide.canvas, QRect(0, 0, onCanvas.left(), 768)));
        }
        if (onCanvas.bottom() < 767) {
            EXPECT_TRUE(isBlack(slide.canvas, QRect(0, onCanvas.bottom() + 1, 1024, 767 - onCanvas.bottom())));
        }
    }
}

TEST(BmpWriter, ALinkedFileIsReplacedAtTheLinksTarget)
{
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    ASSERT_EQ(::mkdir((folder + "/elsewhere").constData(), 0700), 0);
    ASSERT_EQ(::symlink("elsewhere/clone.bmp", (folder + "/slide.bmp").constData()), 0);
    const QImage picture = SmallPicture();
    for (int i = 0; i < 2; ++i) { // the first write makes the target, the second replaces it
        ASSERT_TRUE(SaveBitmapFile(picture, QFile::decodeName(folder + "/slide.bmp"), 24));
        char target[64] = {};
        EXPECT_EQ(::readlink((folder + "/slide.bmp").constData(), target, sizeof target - 1), 19);
        EXPECT_STREQ(target, "elsewhere/clone.bmp");
        EXPECT_EQ(MaxChannelDifference(QImage(QFile::decodeName(folder + "/elsewhere/clone.bmp"), "BMP"), picture), 0);
    }
    EXPECT_EQ(QDir(dir.path() + QStringLiteral("/elsewhere")).entryList(QDir::Files | QDir::Hidden),
        QStringList {QStringLiteral("clone.bmp")});
}

TEST(BmpWriter, HeaderSizesRowOrderAndReplacement)
{
    QTemporaryDir dir;
    QImage canvas(1024, 768, QImage::Format_RGB32);
    canvas.fill(qRgb(10, 20, 30));
    for (int x = 0; x < 1024; ++x)
        canvas.setPixel(x, 767, qRgb(200, 100, 50)); // the bottom row comes first in the file
    const QString path = dir.path() + QStringLiteral("/new/slide.bmp");
    struct Case
    {
        int bits;
        quint32 pixelBytes;
    };
    for (const Case& c : {Case {32, 3145728}, Case {24, 2359296}}) {
        SCOPED_TRACE(c.bits);
        ASSERT_TRUE(SaveBitmapFile(canvas, path, c.bits));
        const QByteArray file = ReadFileBytes(path);
        ASSERT_EQ(file.size(), 54 + int(c.pixelBytes));
        EXPECT_EQ(file.left(2), QByteArray("BM"));
        EXPECT_EQ(le32(file, 2), 54 + c.pixelBytes);
        EXPECT_EQ(le32(file, 6), 0u);
        EXPECT_EQ(le32(file, 10), 54u);
        EXPECT_EQ(le32(file, 14), 40u);
        EXPECT_EQ(le32(file, 18), 1024u);
        EXPECT_EQ(le32(file, 22), 768u);
        EXPECT_EQ(uchar(file[26]) | uchar(file[27]) << 8, 1);
        EXPECT_EQ(uchar(file[28]) | uchar(file[29]) << 8, c.bits);
        EXPECT_EQ(le32(file, 30), 0u);
        EXPECT_EQ(le32(file, 34), c.pixelBytes);
        EXPECT_EQ(QByteArray(file.constData() + 54, 3), QByteArray("\x32\x64\xC8", 3)); // B, G, R
        EXPECT_EQ(MaxChannelDifference(QImage(path, "BMP"), canvas), 0);
    }
    // Odd widths pad each 24-bit row to 4 bytes.
    const QImage odd = SmallPicture();
    ASSERT_TRUE(SaveBitmapFile(odd, path, 24));
    EXPECT_EQ(ReadFileBytes(path).size(), 54 + 7 * 28);
    EXPECT_EQ(MaxChannelDifference(QImage(path, "BMP"), odd), 0);
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(QDir(dir.path() + QStringLiteral("/new")).entryList(QDir::Files), QStringList {"slide.bmp"});
    // A folder that cannot be written keeps the old file.
    if (::access(QFile::encodeName(dir.path()).constData(), W_OK) == 0 && ::geteuid() != 0) {
        QFile::setPermissions(dir.path() + QStringLiteral("/new"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        EXPECT_FALSE(SaveBitmapFile(canvas, path, 32));
        EXPECT_EQ(QImage(path, "BMP").size(), odd.size());
        QFile::setPermissions(dir.path() + QStringLiteral("/new"),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}
