// HEIC, AVIF, JPEG XL, WebP and TIFF files made by the formats' own encoders (heif-enc, avifenc,
// cjxl, cwebp, Qt's TIFF writer), decoded, turned upright and composed as the slide show does.
#include <gtest/gtest.h>

#include "base/Settings.h"
#include "core/IniFile.h"
#include "picture/AvifDecoder.h"
#include "picture/HeifBoxes.h"
#include "picture/HeifDecoder.h"
#include "picture/ImageFile.h"
#include "picture/ImageLoader.h"
#include "picture/SlideComposer.h"
#include "picture/SlideLayout.h"
#include "picture/SlideStyle.h"
#include "store/FileSearch.h"
#include "tests/picture/PictureFixtures.h"
#include "tests/picture/PictureTestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>

using namespace Fixtures;

namespace {

const DesktopRects kDesktop {{0, 0, 1024, 768}, {0, 0, 1024, 738}};

double meanDifference(const QImage& a0, const QImage& b0)
{
    const QImage a = a0.convertToFormat(QImage::Format_RGB32), b = b0.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

// The picture a viewer shows for EXIF orientation 6: the stored one turned a quarter clockwise.
QImage turnedClockwise(const QImage& stored)
{
    return stored.transformed(QTransform().rotate(90));
}

// Runs an encoder; false (with what it printed) when it cannot run or fails.
bool encode(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << process.readAll().toStdString()
                      << process.errorString().toStdString();
        return false;
    }
    return true;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The 32-bit big-endian width and height of the first "ispe" property rewritten.
QByteArray withIspe(QByteArray heif, quint32 width, quint32 height)
{
    const int at = heif.indexOf("ispe");
    if (at < 0)
        return {};
    for (int i = 0; i < 4; ++i) {
        heif[at + 8 + i] = char(width >> (24 - 8 * i));
        heif[at + 12 + i] = char(height >> (24 - 8 * i));
    }
    return heif;
}

// A WebP with a "VP8X" chunk whose canvas is rewritten.
QByteArray withWebpCanvas(QByteArray webp, int width, int height)
{
    const int at = webp.indexOf("VP8X");
    if (at < 0)
        return {};
    for (int i = 0; i < 3; ++i) {
        webp[at + 12 + i] = char((width - 1) >> (8 * i));
        webp[at + 15 + i] = char((height - 1) >> (8 * i));
    }
    return webp;
}

// A TIFF whose ImageWidth and ImageLength tags (little-endian, as Qt writes) are rewritten.
QByteArray withTiffSize(QByteArray tiff, int width, int height)
{
    auto u16 = [&](int at) { return int(uchar(tiff[at])) | int(uchar(tiff[at + 1])) << 8; };
    const int ifd = u16(4) | u16(6) << 16;
    const int entries = u16(ifd);
    for (int i = 0; i < entries; ++i) {
        const int entry = ifd + 2 + 12 * i;
        const int tag = u16(entry);
        if (tag != 256 && tag != 257)
            continue;
        const quint32 value = quint32(tag == 256 ? width : height);
        tiff[entry + 2] = 4; // LONG
        tiff[entry + 3] = 0;
        for (int k = 0; k < 4; ++k)
            tiff[entry + 8 + k] = char(value >> (8 * k));
    }
    return tiff;
}

// A bare JPEG XL codestream whose header claims `width` x `height` (each below 2^18) and
// nothing after it.
QByteArray jxlHeader(quint32 width, quint32 height)
{
    QByteArray bytes("\xFF\x0A", 2);
    quint64 bits = 0;
    int count = 0;
    auto put = [&](quint64 value, int n) {
        bits |= value << count;
        count += n;
    };
    put(0, 1); // not a multiple of 8
    put(2, 2); // height - 1 in 18 bits
    put(height - 1, 18);
    put(0, 3); // no fixed aspect ratio: the width follows
    put(2, 2);
    put(width - 1, 18);
    put(1, 1); // the default image metadata
    for (int i = 0; i < (count + 7) / 8; ++i)
        bytes.append(char(bits >> (8 * i)));
    return bytes + QByteArray(64, '\0');
}

class FormatsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_ini.Init(m_dir.path() + QStringLiteral("/settings.ini"), QStringLiteral("General"));
        m_clone = m_dir.path() + QStringLiteral("/user/slide.bmp");
    }
    QString path(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }
    QString write(const QString& name, const QByteArray& bytes) { return WriteTempFile(m_dir.path(), name, bytes); }
    QImage composed(const QString& source, const QString& style)
    {
        SlideCloneRequest r;
        r.clonePath = m_clone;
        r.sourcePath = QFile::encodeName(source);
        r.style = style;
        r.horizontalAlign = r.verticalAlign = QStringLiteral("CENTER");
        r.defaultStyle = m_composer.DefaultStyle(m_ini);
        const ComposedSlide slide = m_composer.CloneWallpaper(r, m_ini, kDesktop, SlideShowPrefs());
        return slide.loaded ? slide.canvas : QImage();
    }

    QTemporaryDir m_dir;
    CIniFile m_ini;
    QString m_clone;
    CSlideComposer m_composer;
};

struct Made
{
    std::string name;
    QString file;
    double tolerance; // mean difference per channel from the PNG, out of 255 (a wrong colour range costs 5 or more)
};

} // namespace

TEST_F(FormatsTest, EachFormatWithOrientationSixShowsUprightAndComposesAsThePng)
{
    // Stored landscape, shown portrait: the encoders get the stored pixels with EXIF orientation 6
    // in a JPEG of high quality (where the format keeps EXIF) or the orientation in their own way.
    const QImage stored = Photo(192, 128);
    const QImage upright = turnedClockwise(stored);
    const QString jpeg = write(QStringLiteral("source.jpg"), Jpeg(stored, {98, false, false, 6}));
    const QString png = write(QStringLiteral("upright.png"), Png(upright));
    const QString storedPng = write(QStringLiteral("stored.png"), Png(stored));

    std::vector<Made> made;
    // heif-enc keeps the JPEG's EXIF block and stores the pixels as they are: the EXIF orientation turns them.
    if (encode(QStringLiteral("heif-enc"),
            {QStringLiteral("-q"), QStringLiteral("95"), jpeg, QStringLiteral("-o"),
                path(QStringLiteral("exif6.HEIC"))}))
        made.push_back({"HEIC, EXIF orientation 6", path(QStringLiteral("exif6.HEIC")), 3});
    // avifenc turns the EXIF orientation into "irot" and keeps the EXIF block too: turned once, not twice.
    if (encode(QStringLiteral("avifenc"),
            {QStringLiteral("-s"), QStringLiteral("8"), QStringLiteral("--min"), QStringLiteral("0"),
                QStringLiteral("--max"), QStringLiteral("10"), jpeg, path(QStringLiteral("irot.avif"))}))
        made.push_back({"AVIF, irot and EXIF orientation 6", path(QStringLiteral("irot.avif")), 3});
    // cjxl moves the JPEG's EXIF orientation into the codestream's header (the JPEG kept losslessly).
    if (encode(QStringLiteral("cjxl"), {jpeg, path(QStringLiteral("exif6.jxl"))}))
        made.push_back({"JPEG XL, orientation 6", path(QStringLiteral("exif6.jxl")), 3});
    if (encode(QStringLiteral("cjxl"),
            {storedPng, path(QStringLiteral("lossy.Jxl")), QStringLiteral("-d"), QStringLiteral("0.5")}))
        made.push_back({"JPEG XL from PNG, upright as stored", path(QStringLiteral("lossy.Jxl")), 3});
    if (encode(QStringLiteral("cwebp"),
            {QStringLiteral("-quiet"), QStringLiteral("-q"), QStringLiteral("95"), QStringLiteral("-metadata"),
                QStringLiteral("exif"), jpeg, QStringLiteral("-o"), path(QStringLiteral("exif6.webp"))}))
        made.push_back({"WebP, EXIF orientation 6", path(QStringLiteral("exif6.webp")), 3});
    {
        QImageWriter writer(path(QStringLiteral("orientation6.TIF")), "tiff");
        writer.setTransformation(QImageIOHandler::TransformationRotate90);
        ASSERT_TRUE(writer.write(stored)) << writer.errorString().toStdString();
        made.push_back({"TIFF, Orientation tag 6", path(QStringLiteral("orientation6.TIF")), 1});
    }

    const QList<QByteArray> patterns = QByteArray(Settings::ImageFilter.def).split(';');
    const QImage pngAutofit = composed(png, SlideStyle::AutoFit);
    const QImage pngFullBleed = composed(png, SlideStyle::FullBleed);
    ASSERT_FALSE(pngAutofit.isNull());
    ASSERT_FALSE(pngFullBleed.isNull());
    for (const Made& m : made) {
        SCOPED_TRACE(m.name);
        const QByteArray name = QFile::encodeName(m.file.mid(m.file.lastIndexOf(QLatin1Char('/')) + 1));
        EXPECT_TRUE(std::any_of(patterns.begin(), patterns.end(), [&](const QByteArray& pattern) {
            return CFileSearch::MatchSpec(name.constData(), size_t(name.size()), pattern);
        })) << "indexed by default";
        const bool storedAsIs = m.name.find("as stored") != std::string::npos;
        const QImage& expected = storedAsIs ? stored : upright;
        int width = 0, height = 0;
        const QImage image = LoadImageFromFile(QFile::encodeName(m.file), width, height);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(QSize(width, height), expected.size());
        ASSERT_EQ(image.size(), expected.size());
        EXPECT_LT(meanDifference(image, expected), m.tolerance);
        if (storedAsIs)
            continue;
        const QImage autofit = composed(m.file, SlideStyle::AutoFit);
        const QImage fullBleed = composed(m.file, SlideStyle::FullBleed);
        ASSERT_FALSE(autofit.isNull());
        ASSERT_FALSE(fullBleed.isNull());
        EXPECT_LT(meanDifference(autofit, pngAutofit), m.tolerance) << "AUTOFIT";
        EXPECT_LT(meanDifference(fullBleed, pngFullBleed), m.tolerance) << "FULLBLEED";
    }
}

TEST_F(FormatsTest, HeifRotationAndMirroringEachShowAsTheStandardSays)
{
    // Lossless 4:4:4 files, so that only where the pixels land can differ. "irot" turns
    // anti-clockwise, then "imir" exchanges top and bottom (0) or left and right (1).
    const QImage stored = Photo(48, 32);
    const QString source = write(QStringLiteral("stored.png"), Png(stored));
    for (int angle = 0; angle < 4; ++angle) {
        for (int mode = -1; mode <= 1; ++mode) {
            SCOPED_TRACE(testing::Message() << "irot " << angle << ", imir " << mode);
            QStringList arguments {QStringLiteral("--lossless"), QStringLiteral("-s"), QStringLiteral("9")};
            if (angle > 0)
                arguments << QStringLiteral("--irot") << QString::number(angle);
            if (mode >= 0)
                arguments << QStringLiteral("--imir") << QString::number(mode);
            const QString file = path(QStringLiteral("t%1%2.avif").arg(angle).arg(mode + 1));
            ASSERT_TRUE(encode(QStringLiteral("avifenc"), arguments << source << file));
            QImage expected = stored.transformed(QTransform().rotate(-90 * angle));
            if (mode >= 0)
                expected = expected.mirrored(mode == 1, mode == 0);
            int width = 0, height = 0;
            const QImage image = LoadImageFromFile(QFile::encodeName(file), width, height);
            ASSERT_EQ(image.size(), expected.size());
            EXPECT_EQ(MaxChannelDifference(image, expected), 0);

            // libheif reads the same file and applies the same transformations itself.
            const QByteArray bytes = fileBytes(file);
            CodecPicture picture;
            QByteArray error;
            ASSERT_TRUE(HeifDecoder::ReadHeader(bytes, picture, error)) << error.constData();
            QImage viaLibheif;
            ASSERT_TRUE(HeifDecoder::Decode(bytes, picture, viaLibheif, error)) << error.constData();
            EXPECT_EQ(MaxChannelDifference(viaLibheif, expected), 0);
            EXPECT_EQ(ReadHeifBoxes(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size()).primaryTransformed,
                angle != 0 || mode >= 0);
        }
    }
}

TEST_F(FormatsTest, ATurnedSubsampledPictureIsConvertedExactlyAsTheWholeOne)
{
    // 4:2:0, taller than a strip of the turned conversion: the strips' edges must not show.
    const QImage stored = Photo(300, 202);
    const QString source = write(QStringLiteral("stored.png"), Png(stored));
    const QString plain = path(QStringLiteral("plain.avif")), turned = path(QStringLiteral("turned.avif"));
    const QStringList common {QStringLiteral("-s"), QStringLiteral("9"), QStringLiteral("-y"), QStringLiteral("420")};
    ASSERT_TRUE(encode(QStringLiteral("avifenc"), QStringList(common) << source << plain));
    ASSERT_TRUE(encode(QStringLiteral("avifenc"),
        QStringList(common) << QStringLiteral("--irot") << QStringLiteral("1") << source << turned));
    int w = 0, h = 0;
    const QImage whole = LoadImageFromFile(QFile::encodeName(plain), w, h);
    const QImage strips = LoadImageFromFile(QFile::encodeName(turned), w, h);
    ASSERT_FALSE(whole.isNull());
    EXPECT_EQ(MaxChannelDifference(strips, whole.transformed(QTransform().rotate(-90))), 0);
    EXPECT_LT(meanDifference(whole, stored), 4);
}

TEST_F(FormatsTest, BombsAndCutFilesAreRefusedInBoundedMemory)
{
    const QImage stored = Photo(192, 128);
    const QString jpeg = write(QStringLiteral("source.jpg"), Jpeg(stored, {95, false, false, 6}));
    const QString heic = path(QStringLiteral("p.heic")), avif = path(QStringLiteral("p.avif")),
                  jxl = path(QStringLiteral("p.jxl")), webp = path(QStringLiteral("p.webp"));
    ASSERT_TRUE(encode(QStringLiteral("heif-enc"), {jpeg, QStringLiteral("-o"), heic}));
    ASSERT_TRUE(encode(QStringLiteral("avifenc"), {QStringLiteral("-s"), QStringLiteral("9"), jpeg, avif}));
    ASSERT_TRUE(encode(QStringLiteral("cjxl"), {jpeg, jxl}));
    ASSERT_TRUE(encode(QStringLiteral("cwebp"),
        {QStringLiteral("-quiet"), QStringLiteral("-metadata"), QStringLiteral("exif"), jpeg, QStringLiteral("-o"),
            webp}));
    QByteArray tiff;
    {
        QBuffer buffer(&tiff);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(stored.save(&buffer, "TIFF"));
    }
    const QByteArray heicBytes = fileBytes(heic), avifBytes = fileBytes(avif), jxlBytes = fileBytes(jxl),
                     webpBytes = fileBytes(webp);
    // An HEVC stream of 2200 x 100 pixels in a file that says it shows 100 x 100: libde265 would
    // allocate the stream's size before anything compared it with the file's.
    const QImage wide = Photo(2200, 100);
    const QString widePng = write(QStringLiteral("wide.png"), Png(wide));
    ASSERT_TRUE(encode(QStringLiteral("heif-enc"), {widePng, QStringLiteral("-o"), path(QStringLiteral("wide.heic"))}));
    const QByteArray narrowed = withIspe(fileBytes(path(QStringLiteral("wide.heic"))), 100, 100);

    const char* refused = "ERROR: Failed to load picture";
    const char* tooLarge = "too large to decode";
    struct Case
    {
        std::string name;
        QString file;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"HEIC claiming 60000 x 60000", write(QStringLiteral("bomb.heic"), withIspe(heicBytes, 60000, 60000)), refused},
        {"AVIF claiming 60000 x 60000", write(QStringLiteral("bomb.avif"), withIspe(avifBytes, 60000, 60000)), refused},
        {"JPEG XL claiming 60000 x 60000", write(QStringLiteral("bomb.jxl"), jxlHeader(60000, 60000)), tooLarge},
        {"JPEG XL claiming 15000 x 15000, its data missing", write(QStringLiteral("big.jxl"), jxlHeader(15000, 15000)),
            refused},
        {"WebP claiming 60000 x 60000", write(QStringLiteral("bomb.webp"), withWebpCanvas(webpBytes, 60000, 60000)),
            refused},
        {"TIFF claiming 60000 x 60000", write(QStringLiteral("bomb.tif"), withTiffSize(tiff, 60000, 60000)), refused},
        {"HEVC stream larger than its picture", write(QStringLiteral("narrowed.heic"), narrowed),
            "an HEVC stream claims 2200 x"},
        {"HEIC cut", write(QStringLiteral("cut.heic"), heicBytes.left(heicBytes.size() * 2 / 3)), refused},
        {"AVIF cut", write(QStringLiteral("cut.avif"), avifBytes.left(avifBytes.size() * 2 / 3)), refused},
        {"JPEG XL cut", write(QStringLiteral("cut.jxl"), jxlBytes.left(jxlBytes.size() * 2 / 3)), refused},
        {"WebP cut", write(QStringLiteral("cut.webp"), webpBytes.left(webpBytes.size() * 2 / 3)), refused},
        {"TIFF cut", write(QStringLiteral("cut.tif"), tiff.left(tiff.size() * 2 / 3)), refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        ResetPeakMemory();
        const qint64 before = PeakMemoryMiB();
        int width = -7, height = -7;
        const QImage image = LoadImageFromFile(QFile::encodeName(c.file), width, height);
        EXPECT_LT(PeakMemoryMiB() - before, 64);
        EXPECT_TRUE(image.isNull());
        EXPECT_TRUE(log.Text().contains(c.line)) << log.Text().constData();
        EXPECT_FALSE(log.Text().contains("</LoadImageFromFile>"));
    }
    // The files they were made from load.
    for (const QString& file : {heic, avif, jxl, webp}) {
        int width = 0, height = 0;
        EXPECT_FALSE(LoadImageFromFile(QFile::encodeName(file), width, height).isNull()) << file.toStdString();
        EXPECT_EQ(QSize(width, height), QSize(128, 192)) << file.toStdString();
    }
}
