/*
 * Feeds the picture loader sound and damaged files and checks the pixels, the reported size, the
 * log and the memory used. Pictures are encoded in the program, written to a temporary directory,
 * then read back by LoadImageFromFile in one step or by CImageFile, which is opened once and can
 * be decoded several times. Expected pixels come from the source picture or, where JPEG loss would
 * blur the comparison, from the loader's own plain decode. Failures are told apart by the line
 * they leave in the log.
 */
#include <gtest/gtest.h>

#include "picture/ImageFile.h"
#include "picture/ImageLoader.h"
#include "tests/common/TestEnvironment.h"
#include "tests/picture/PictureFixtures.h"
#include "tests/picture/PictureTestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <random>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <zlib.h>

using namespace Fixtures;

namespace {

QByteArray bytesOf(const QString& path)
{
    return QFile::encodeName(path);
}

// A complete grey PNG of any size, written without holding its pixels: one zero row deflated over
// and over.
QByteArray bigPng(int width, int height)
{
    // Both numbers are big-endian. The length counts the data only, while the CRC covers type and
    // data, which is why the two are joined in body first.
    auto chunk = [](QByteArray& out, const char* type, const QByteArray& data) {
        const quint32 n = quint32(data.size());
        const char len[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
        out.append(len, 4);
        QByteArray body = QByteArray(type, 4) + data;
        out.append(body);
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size())));
        const char c[4] = {char(crc >> 24), char(crc >> 16), char(crc >> 8), char(crc)};
        out.append(c, 4);
    };
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr(13, '\0');
    // Width fills bytes 0 to 3 and height bytes 4 to 7, highest byte first: 30000 is 0x7530,
    // stored as 00 00 75 30.
    for (int i = 0; i < 4; ++i) {
        ihdr[i] = char(width >> (24 - 8 * i));
        ihdr[4 + i] = char(height >> (24 - 8 * i));
    }
    ihdr[8] = 8; // bit depth
    ihdr[9] = 0; // grey
    chunk(png, "IHDR", ihdr);
    z_stream z {};
    deflateInit(&z, Z_BEST_SPEED);
    // Each PNG row starts with a filter byte, 0 for unfiltered, hence one byte more than the
    // width.
    QByteArray row(width + 1, '\0');
    QByteArray compressed;
    char out[65536];
    // Runs one turn more than there are rows: the extra turn passes no input and Z_FINISH, which
    // makes zlib write out what it still holds and end the stream.
    for (int y = 0; y <= height; ++y) {
        z.next_in = reinterpret_cast<Bytef*>(row.data());
        z.avail_in = y < height ? uInt(row.size()) : 0;
        const int flush = y < height ? Z_NO_FLUSH : Z_FINISH;
        // A full output buffer can mean that more is waiting, so deflate is called again until it
        // leaves room.
        do {
            z.next_out = reinterpret_cast<Bytef*>(out);
            z.avail_out = sizeof out;
            deflate(&z, flush);
            compressed.append(out, int(sizeof out - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    chunk(png, "IDAT", compressed);
    chunk(png, "IEND", QByteArray());
    return png;
}

// Rewrites the frame size in a JPEG's SOF marker.
QByteArray withFrameSize(QByteArray jpeg, int width, int height)
{
    // Starts after the two-byte start marker and takes the first C0 (baseline) or C2 (progressive)
    // marker. Marker, length and precision fill five bytes, so the height is at 5 and 6 and the
    // width at 7 and 8. Each has 16 bits, which limits both to 65535.
    for (int i = 2; i + 9 < jpeg.size(); ++i) {
        const uchar m = uchar(jpeg[i + 1]);
        if (uchar(jpeg[i]) == 0xFF && (m == 0xC0 || m == 0xC2)) {
            jpeg[i + 5] = char(height >> 8);
            jpeg[i + 6] = char(height);
            jpeg[i + 7] = char(width >> 8);
            jpeg[i + 8] = char(width);
            return jpeg;
        }
    }
    return {};
}

// The picture a viewer shows for EXIF orientation `o` of `stored`.
QImage oriented(const QImage& stored, int o)
{
    const int w = stored.width(), h = stored.height();
    const bool swap = o >= 5;
    QImage out(swap ? h : w, swap ? w : h, QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            // Works backwards, finding the stored pixel for each shown one, so no pixel of the
            // result is left unset. For o = 6 and a stored 3 x 2 picture, the top-left of the 2 x
            // 3 result comes from (0, 1), the stored bottom-left: a quarter turn clockwise.
            QPoint s;
            switch (o) {
            case 2:
                s = {w - 1 - x, y};
                break;
            case 3:
                s = {w - 1 - x, h - 1 - y};
                break;
            case 4:
                s = {x, h - 1 - y};
                break;
            case 5:
                s = {y, x};
                break;
            case 6:
                s = {y, h - 1 - x};
                break;
            case 7:
                s = {w - 1 - y, h - 1 - x};
                break;
            case 8:
                s = {w - 1 - y, x};
                break;
            default:
                s = {x, y};
                break;
            }
            out.setPixel(x, y, stored.pixel(s));
        }
    }
    return out;
}

// A picture of random pixels: its JPEG is large for its size, like a finely detailed photo.
QImage noise(int width, int height)
{
    // The fixed seed gives the same pixels on every run.
    std::mt19937 random(11);
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = QRgb(random()) | 0xFF000000;
    }
    return image;
}

// Bytes this process has read from files so far.
qint64 bytesRead()
{
    // rchar counts what read calls return, from the disk or from the page cache, so a file read
    // earlier still counts in full. The result is -1 when no figure is available.
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

// Average grey difference per pixel, for pictures shrunk by different methods, where single pixels
// may differ. Both must have the same size and not be empty: the loops follow a alone, and the sum
// is divided by its pixel count.
double meanDifference(const QImage& a0, const QImage& b0)
{
    const QImage a = a0.convertToFormat(QImage::Format_RGB32), b = b0.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
    return sum / (double(a.width()) * a.height());
}

// gtest builds a new object for each test, so every test starts with an empty directory of its
// own.
class ImageLoadTest : public ::testing::Test
{
protected:
    QTemporaryDir m_dir;
    QString write(const QString& name, const QByteArray& bytes) { return WriteTempFile(m_dir.path(), name, bytes); }
};

} // namespace

TEST_F(ImageLoadTest, ReadsEveryFormatTheDecoderKnows)
{
    const QImage small = SmallPicture();
    const QImage blackWhite = SmallPicture(true);
    // The 16-bit channels are widened from 8 bits, so reducing them again must give back the small
    // picture exactly.
    QImage deep = small.convertToFormat(QImage::Format_RGBA64);
    // One flat colour: JPEG keeps it within a few levels (where it is placed is shown by the
    // orientation test).
    QImage blocks(128, 64, QImage::Format_RGB32);
    blocks.fill(qRgb(200, 30, 90));
    // The four channels only carry the inks: red holds C, green M, blue Y and alpha K. Inverted,
    // 255, 0, 0 means no cyan with full magenta and yellow, which is red.
    QImage cmykStored(blocks.size(), QImage::Format_ARGB32);
    // Stored C, M, Y, K bytes as Adobe writes them (inverted): K = 255 keeps full brightness.
    cmykStored.fill(qRgba(255, 0, 0, 255));
    QImage cmykExpected(blocks.size(), QImage::Format_RGB32);
    cmykExpected.fill(qRgb(255, 0, 0));

    struct Case
    {
        std::string name;
        QString file;
        QByteArray bytes;
        QImage expected;
        int tolerance;
    };
    std::vector<Case> cases;
    // The bound names one enumerator, so a kind added after it is not tested until this line
    // changes.
    for (int k = 0; k <= int(BmpKind::Os2Bits24); ++k) {
        const auto kind = BmpKind(k);
        const QImage& picture = kind == BmpKind::Bits1 ? blackWhite : small;
        // 5-bit channels come back as 248, not 255.
        const bool bits16 = kind == BmpKind::Bits16 || kind == BmpKind::Bits16Bitfields565;
        cases.push_back({std::string("BMP ") + BmpKindName(kind), QStringLiteral("p%1.bmp").arg(k), Bmp(picture, kind),
            picture, bits16 ? 7 : 0});
    }
    cases.push_back({"DIB", "p.dib", Bmp(small, BmpKind::Bits24), small, 0});
    cases.push_back({"GIF", "p.gif", Gif(small, false), small, 0});
    cases.push_back({"interlaced GIF", "i.gif", Gif(Photo(40, 37).convertToFormat(QImage::Format_Indexed8), true),
        Photo(40, 37).convertToFormat(QImage::Format_Indexed8), 0});
    cases.push_back({"PNG", "p.png", Png(small), small, 0});
    cases.push_back({"16-bit PNG", "d.png", Png(deep), small, 0});
    cases.push_back({"baseline JPEG", "b.jpg", Jpeg(blocks), blocks, 12});
    // The options are, in order, quality, progressive, CMYK and EXIF orientation.
    cases.push_back({"progressive JPEG", "p.jpg", Jpeg(blocks, {90, true, false, 0}), blocks, 12});
    cases.push_back({"CMYK JPEG", "c.jpg", Jpeg(cmykStored, {95, false, true, 0}), cmykExpected, 12});
    // The content decides the decoder, not the ending of the name.
    cases.push_back({"JPEG named .png", "wrong.png", Jpeg(blocks), blocks, 12});
    // A decoder stops at the end marker: what follows it (a camera's trailer, a video) is allowed,
    // however long, and wherever it puts the marker relative to the reads that look for it.
    cases.push_back({"JPEG with bytes after its end", "tail.jpg", Jpeg(blocks) + QByteArray(3000, 'x'), blocks, 12});
    cases.push_back({"JPEG followed by 1 MB", "mb.jpg", Jpeg(blocks) + QByteArray(1 << 20, '\0'), blocks, 12});
    // One byte fewer than a buffer is added, so the last buffer-sized piece of the file begins
    // with the marker's second byte, 0xD9, and its 0xFF falls into the piece before.
    cases.push_back({"JPEG with its end marker across two reads", "across.jpg",
        Jpeg(blocks) + QByteArray(int(PictureBytes::BufferBytes) - 1, '\0'), blocks, 12});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(c.file, c.bytes);
        int width = 0, height = 0;
        const QImage image = LoadImageFromFile(bytesOf(path), width, height);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(width, c.expected.width());
        EXPECT_EQ(height, c.expected.height());
        // A negative difference would slip under the upper limit, so it is ruled out first.
        const int difference = MaxChannelDifference(image, c.expected);
        EXPECT_GE(difference, 0);
        EXPECT_LE(difference, c.tolerance);
        EXPECT_EQ(GetImageSize(bytesOf(path)), c.expected.size());
    }
}

TEST_F(ImageLoadTest, AppliesExifOrientationToSizeRegionAndReducedDecode)
{
    const QImage photo = Photo(96, 64);
    int w = 0, h = 0;
    // Decoded without orientation to serve as the model. Comparing with it instead of photo takes
    // JPEG loss out of the account, so the natural-size checks below can demand a difference of 0.
    const QImage plain = LoadImageFromFile(bytesOf(write("plain.jpg", Jpeg(photo))), w, h);
    ASSERT_FALSE(plain.isNull());
    const QImage big = Photo(640, 480);
    const QImage bigPlain = LoadImageFromFile(bytesOf(write("bigplain.jpg", Jpeg(big))), w, h);
    ASSERT_FALSE(bigPlain.isNull());

    for (int o = 1; o <= 8; ++o) {
        SCOPED_TRACE(o);
        const QImage expected = oriented(plain, o);
        const QString path = write(QStringLiteral("o%1.jpg").arg(o), Jpeg(photo, {90, false, false, o}));
        CImageFile file;
        ASSERT_TRUE(file.Open(bytesOf(path)));
        EXPECT_EQ(file.Size(), expected.size());

        DecodedPicture whole;
        // An empty draw size asks for natural size, an empty region for the whole picture.
        ASSERT_TRUE(file.Decode(QSize(), QRect(), QSize(1920, 1080), whole));
        EXPECT_EQ(MaxChannelDifference(whole.image, expected), 0);

        // A part at natural size is the same part of the whole picture.
        const QRect part(5, 9, 30, 21);
        DecodedPicture clipped;
        // The region is given in the picture as shown, after turning. It fits both 96 x 64 and 64
        // x 96, and its unequal offsets and sides would expose swapped axes.
        ASSERT_TRUE(file.Decode(QSize(), part, QSize(1920, 1080), clipped));
        EXPECT_EQ(clipped.region, part);
        EXPECT_EQ(MaxChannelDifference(clipped.image, expected.copy(part)), 0);

        // Reduced scale: the request is made for the stored picture, so a turned photo must not
        // come out stretched.
        const QImage bigExpected = oriented(bigPlain, o);
        const QString bigPath = write(QStringLiteral("b%1.jpg").arg(o), Jpeg(big, {90, false, false, o}));
        CImageFile bigFile;
        ASSERT_TRUE(bigFile.Open(bytesOf(bigPath)));
        // The decoder can reduce by exactly a quarter, 640 x 480 to 160 x 120, so the picture must
        // come back at drawSize itself.
        const QSize drawSize = bigExpected.size() / 4;
        DecodedPicture reduced;
        ASSERT_TRUE(bigFile.Decode(drawSize, QRect(), QSize(1920, 1080), reduced));
        EXPECT_EQ(reduced.image.size(), drawSize);
        EXPECT_EQ(reduced.size, bigExpected.size());
        EXPECT_LT(meanDifference(
                      reduced.image, bigExpected.scaled(drawSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)),
            6.0);
    }
}

TEST_F(ImageLoadTest, ReducedDecodeStaysAtLeastTheDrawnSize)
{
    const QString path = write("r.jpg", Jpeg(Photo(1000, 600)));
    struct Case
    {
        QSize draw;
        QSize decoded;
    };
    // The reduction goes in eighths, and the smallest one that covers the request in both
    // directions is used. 4/8 of 1000 is 500, one short of 501, so 5/8 gives 625 x 375. The result
    // can therefore be larger than the drawn size, and it is not enlarged beyond the natural size.
    const Case cases[] = {
        {{500, 300}, {500, 300}},   // exactly half
        {{501, 300}, {625, 375}},   // a pixel more than half: five eighths
        {{120, 70}, {125, 75}},     // one eighth
        {{126, 70}, {250, 150}},    // just over an eighth: a quarter
        {{2000, 1200}, {1000, 600}} // drawn larger: natural size
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draw.width());
        CImageFile file;
        ASSERT_TRUE(file.Open(bytesOf(path)));
        DecodedPicture out;
        ASSERT_TRUE(file.Decode(c.draw, QRect(), QSize(1920, 1080), out));
        EXPECT_EQ(out.image.size(), c.decoded);
        EXPECT_EQ(out.size, QSize(1000, 600));
    }
}

TEST_F(ImageLoadTest, BadInputTakesTheFailurePathWithBoundedMemory)
{
    const QByteArray jpeg = Jpeg(Photo(300, 200));
    const QByteArray progressive = Jpeg(Photo(300, 200), {90, true, false, 0});
    const QByteArray png = Png(Photo(300, 200));
    const QByteArray bmp = Bmp(Photo(300, 200), BmpKind::Bits24);
    const QByteArray rle = Bmp(SmallPicture(), BmpKind::Rle8);
    const QByteArray gif = Gif(Photo(300, 200).convertToFormat(QImage::Format_Indexed8), false);
    std::mt19937 random(7);
    QByteArray noise(4096, '\0');
    for (char& c : noise)
        c = char(random());

    const QString fifo = m_dir.path() + QStringLiteral("/fifo.jpg");
    // An ordinary open of a FIFO for reading waits for a writer, and there is none here, so a
    // loader that did that would hang the test.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString socketPath = m_dir.path() + QStringLiteral("/socket.jpg");
    // bind creates the socket's entry in the file system; opening that entry as a file fails,
    // hence the open error.
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, QFile::encodeName(socketPath).constData(), sizeof address.sun_path);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const QString unreadable = write("locked.jpg", jpeg);
    ::chmod(QFile::encodeName(unreadable).constData(), 0);
    // Root can read a file of mode 0, so the case expects success when access says so.
    const bool rootReadsAnything = ::access(QFile::encodeName(unreadable).constData(), R_OK) == 0;

    // These must match the log letter for letter, spelling included. The same pointers are
    // compared later to tell the kinds of failure apart.
    const char* open = "ERROR: CreateFile returned INVALID_HANDLE_VALUE";
    const char* size = "ERROR: Invalide file size";
    const char* decode = "ERROR: Failed to load picture";
    const char* copy = "ERROR: Failed to copy image";
    struct Case
    {
        std::string name;
        QString path;
        const char* line;
    };
    // The cuts aim at particular spots: the last 2 bytes of a JPEG are its end marker, and the
    // last 12 of a PNG are the empty IEND chunk (length, type and CRC, 4 each). The JPEG ending
    // early gets a new end marker, so only its missing data can give it away. A progressive JPEG
    // needs the coefficients of the whole picture in memory, so a small file can claim a great
    // deal.
    const std::vector<Case> cases = {
        {"missing file", m_dir.path() + QStringLiteral("/none.jpg"), open},
        {"zero length", write("empty.jpg", {}), size},
        {"random bytes", write("noise.jpg", noise), decode},
        {"JPEG start then noise", write("jnoise.jpg", jpeg.left(20) + noise), decode},
        {"JPEG cut in half", write("half.jpg", jpeg.left(jpeg.size() / 2)), decode},
        {"JPEG without its end marker", write("noeoi.jpg", jpeg.left(jpeg.size() - 2)), decode},
        {"JPEG headers only", write("head.jpg", jpeg.left(700)), decode},
        {"JPEG ending early with an end marker", write("early.jpg", jpeg.left(jpeg.size() / 2) + "\xFF\xD9"), decode},
        {"progressive JPEG cut", write("prog.jpg", progressive.left(progressive.size() * 7 / 10)), decode},
        {"PNG cut in half", write("half.png", png.left(png.size() / 2)), decode},
        {"PNG without IEND", write("noend.png", png.left(png.size() - 12)), decode},
        {"BMP cut", write("half.bmp", bmp.left(bmp.size() * 6 / 10)), decode},
        {"RLE BMP cut", write("rle.bmp", rle.left(rle.size() - 10)), decode},
        {"GIF cut in half", write("half.gif", gif.left(gif.size() / 2)), decode},
        {"FIFO", fifo, size},
        {"socket", socketPath, open},
        {"unreadable file", unreadable, rootReadsAnything ? nullptr : open},
        {"30000 x 30000 PNG", write("huge.png", bigPng(30000, 30000)), decode},
        {"16000 x 16000 PNG", write("large.png", bigPng(16000, 16000)), copy},
        {"JPEG claiming 60000 x 60000", write("bomb.jpg", withFrameSize(jpeg, 60000, 60000)), decode},
        {"progressive JPEG claiming 15000 x 15000", write("coeff.jpg", withFrameSize(progressive, 15000, 15000)),
            decode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // A peak never falls by itself, so without the reset an earlier case could hide the memory
        // used by this one.
        ResetPeakMemory();
        const qint64 before = PeakMemoryMiB();
        int width = -7, height = -7;
        const QImage image = LoadImageFromFile(bytesOf(c.path), width, height);
        EXPECT_LT(PeakMemoryMiB() - before, 64);
        if (!c.line) {
            EXPECT_FALSE(image.isNull()); // running as root: the mode does not stop a read
            continue;
        }
        EXPECT_TRUE(image.isNull());
        EXPECT_TRUE(log.Text().contains(c.line)) << log.Text().constData();
        EXPECT_FALSE(log.Text().contains("</LoadImageFromFile>"));
        // These failures come before the dimensions are known, so both outputs keep the -7 set
        // above. For the other failures nothing is checked about them.
        if (c.line == open || c.line == size) {
            EXPECT_EQ(width, -7);
            EXPECT_EQ(height, -7);
        }
        // The size query must refuse the same files, even those whose header is intact, such as
        // the PNG without IEND.
        EXPECT_EQ(GetImageSize(bytesOf(c.path)), QSize(0, 0));
    }
    ::close(sock);
}

TEST_F(ImageLoadTest, PhotoOf108MegapixelsDecodesReducedWithinMemory)
{
    const QString path = m_dir.path() + QStringLiteral("/108mp.jpg");
    ASSERT_TRUE(WriteLargeJpeg(path, 12000, 9000, 75));
    ResetPeakMemory();
    const qint64 before = PeakMemoryMiB();
    int width = 0, height = 0;
    // An eighth would give 1500 x 1125, too small for the request. A quarter takes 27 MB at four
    // bytes a pixel, so the limit of 120 MiB leaves room for the decoder's own buffers.
    const QImage image = LoadImageFromFile(bytesOf(path), width, height, QSize(1920, 1440));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(QSize(width, height), QSize(12000, 9000));
    EXPECT_EQ(image.size(), QSize(3000, 2250)); // one quarter: the largest reduction still covering 1920 x 1440
    EXPECT_LT(PeakMemoryMiB() - before, 120);
    // One reduced pixel stands for 4 x 4 stored ones: 1500 covers columns 6000 to 6003 and 1130
    // covers rows 4520 to 4523. The pattern is sampled inside that block, and 24 levels allow for
    // averaging and compression.
    const QRgb seen = image.pixel(1500, 1130), meant = LargePattern(6002, 4522, 12000, 9000);
    EXPECT_NEAR(qRed(seen), qRed(meant), 24);
    EXPECT_NEAR(qGreen(seen), qGreen(meant), 24);

    // At full size it would take 432 MB: refused, not attempted.
    LogCapture log;
    ResetPeakMemory();
    const qint64 again = PeakMemoryMiB();
    EXPECT_TRUE(LoadImageFromFile(QFile::encodeName(path), width, height).isNull());
    EXPECT_LT(PeakMemoryMiB() - again, 64);
    EXPECT_TRUE(log.Text().contains("ERROR: Failed to copy image"));
}

TEST_F(ImageLoadTest, JpegIsReadOnlyAsFarAsTheDecodeNeedsAndACutAfterOpenFailsCleanly)
{
    const QByteArray jpeg = Jpeg(noise(2400, 1600), {95, false, false, 0});
    // Makes sure that a quarter of the file, the read limit below, is more than three buffers
    // long, so that reading in whole buffers does not reach it by itself.
    ASSERT_GT(jpeg.size(), 12 * PictureBytes::BufferBytes);
    const QString path = write("detail.jpg", jpeg);
    const QRect top(0, 0, 2400, 60);
    int w = 0, h = 0;
    const QImage whole = LoadImageFromFile(bytesOf(path), w, h);
    ASSERT_FALSE(whole.isNull());

    CImageFile file;
    const qint64 before = bytesRead();
    ASSERT_GE(before, 0);
    ASSERT_TRUE(file.Open(bytesOf(path)));
    DecodedPicture part;
    ASSERT_TRUE(file.Decode(QSize(), top, QSize(1920, 1080), part));
    // 60 of 1600 rows are under 4 percent of the picture; the rest of the quarter allows for
    // opening the file and reading ahead.
    EXPECT_LT(bytesRead() - before, jpeg.size() / 4);
    EXPECT_EQ(MaxChannelDifference(part.image, whole.copy(top)), 0);

    // The file is cut after it was opened: the part above the cut is still there, the whole
    // picture is a decode failure and nothing is read past the cut.
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), jpeg.size() / 2), 0);
    // The same open object is used again: its checks on opening passed with the full file, so the
    // cut has to be noticed while decoding.
    DecodedPicture again;
    ASSERT_TRUE(file.Decode(QSize(), top, QSize(1920, 1080), again));
    EXPECT_EQ(MaxChannelDifference(again.image, part.image), 0);
    LogCapture log;
    DecodedPicture cut;
    EXPECT_FALSE(file.Decode(QSize(), QRect(), QSize(1920, 1080), cut));
    EXPECT_TRUE(cut.image.isNull());
    // This is libjpeg's warning text. By itself it lets a decode go on with filled-in data; here
    // it has to end in a failed load and no picture.
    EXPECT_TRUE(log.Text().contains("Premature end of JPEG file")) << log.Text().constData();
    EXPECT_TRUE(log.Text().contains("ERROR: Failed to load picture"));
    EXPECT_FALSE(log.Text().contains("</LoadImageFromFile>"));
}

TEST_F(ImageLoadTest, EveryCutOfAJpegIsRefusedWhenOpened)
{
    // Progressive with an EXIF block: markers before the first scan and between the scans.
    const QByteArray jpeg = Jpeg(Photo(24, 16), {90, true, false, 6});
    const QString path = m_dir.path() + QStringLiteral("/cut.jpg");
    // Stops one byte short of the whole file; the empty file is among the bad input cases above.
    // The picture is tiny because each byte of the JPEG costs one file written and opened.
    for (int n = 1; n < jpeg.size(); ++n) {
        SCOPED_TRACE(n);
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(jpeg.left(n));
        // Closing writes out Qt's buffer; before that, the file on disk could be shorter than n.
        out.close();
        CImageFile file;
        ASSERT_FALSE(file.Open(bytesOf(path)));
    }
    CImageFile file;
    // The uncut file opens, which shows that the refusals came from the cuts. Orientation 6 turns
    // the stored 24 x 16 into 16 x 24.
    ASSERT_TRUE(file.Open(bytesOf(write("whole.jpg", jpeg))));
    EXPECT_EQ(file.Size(), QSize(16, 24));
}
