// The program's own icons: the committed PNGs are what tools/icongen renders from the SVGs, and
// the program finds both icons, every size, in its resources.
#include <gtest/gtest.h>

#include "core/Commands.h"
#include "core/Paths.h"
#include "tests/ui/SkinTestSupport.h"
#include "ui/AppIcons.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QProcess>

#include <cstdlib>

namespace {

const int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
const char* const kNames[] = {"backdrift", "backdrift-paused"};

QString committedFolder()
{
    return QStringLiteral(BACKDRIFT_SOURCE_DIR) + "/resources/icons/png";
}

// Pixels further apart than a rounding step in any channel, alpha included.
qsizetype differingPixels(const QImage& a, const QImage& b)
{
    const QImage p = a.convertToFormat(QImage::Format_ARGB32);
    const QImage q = b.convertToFormat(QImage::Format_ARGB32);
    qsizetype off = 0;
    for (int y = 0; y < p.height(); ++y) {
        for (int x = 0; x < p.width(); ++x) {
            const QRgb s = p.pixel(x, y);
            const QRgb t = q.pixel(x, y);
            if (std::abs(qRed(s) - qRed(t)) > 2 || std::abs(qGreen(s) - qGreen(t)) > 2
                || std::abs(qBlue(s) - qBlue(t)) > 2 || std::abs(qAlpha(s) - qAlpha(t)) > 2)
                ++off;
        }
    }
    return off;
}

// The committed PNGs are what the generator renders: every size of both icons, square, with
// see-through surroundings. A few edge pixels may differ where another CPU blends another way.
TEST(ShippedIcons, CommittedPngsAreTheGeneratorsOutput)
{
    QTemporaryDir dir;
    const QString generator = GetProgramFolder() + "/icongen";
    QProcess run;
    run.start(generator, {QStringLiteral(BACKDRIFT_SOURCE_DIR) + "/resources/icons", dir.path()});
    ASSERT_TRUE(run.waitForFinished(60000)) << qPrintable(generator);
    ASSERT_EQ(run.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();

    QStringList expected;
    for (const char* name : kNames)
        for (int size : kSizes)
            expected << QStringLiteral("%1-%2.png").arg(QLatin1String(name)).arg(size);
    expected.sort();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name), expected);
    EXPECT_EQ(QDir(committedFolder()).entryList(QDir::Files, QDir::Name), expected);

    for (const QString& file : expected) {
        SCOPED_TRACE(file.toStdString());
        const int size = file.section('-', -1).section('.', 0, 0).toInt();
        const QImage generated(dir.filePath(file));
        const QImage committed(committedFolder() + "/" + file);
        ASSERT_EQ(committed.size(), QSize(size, size));
        ASSERT_EQ(generated.size(), committed.size());
        ASSERT_TRUE(committed.hasAlphaChannel());
        const qsizetype off = differingPixels(generated, committed);
        EXPECT_LE(off * 200, size * size) << off << " pixels differ";

        // A picture on a clear ground: the corner is see-through, the middle is solid.
        EXPECT_EQ(qAlpha(committed.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(committed.pixel(size / 2, size / 2)), 255);
    }
}

TEST(ShippedIcons, GeneratorFailsOnAFolderWithoutTheSvgs)
{
    QTemporaryDir empty;
    QProcess run;
    run.start(GetProgramFolder() + "/icongen", {empty.path(), empty.path() + "/out"});
    ASSERT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitCode(), 1);
    EXPECT_TRUE(run.readAllStandardError().contains("cannot read"));
}

// Both icons load from the program's own resources at every size, each size drawn for it (not
// scaled from another), the committed pixels, and the two icons differ at every size.
TEST(ShippedIcons, AppAndPausedIconsLoadWithEverySize)
{
    TestApp();
    const QIcon app = LoadAppIcon(Icon::App);
    const QIcon paused = LoadAppIcon(Icon::Paused);
    for (const auto& [icon, name] : {std::pair {&app, "backdrift"}, std::pair {&paused, "backdrift-paused"}}) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(icon->isNull());
        QList<QSize> sizes;
        for (int size : kSizes)
            sizes << QSize(size, size);
        EXPECT_EQ(icon->availableSizes(), sizes);
        for (int size : kSizes) {
            const QImage shown = icon->pixmap(QSize(size, size)).toImage();
            const QImage file(committedFolder() + QStringLiteral("/%1-%2.png").arg(QLatin1String(name)).arg(size));
            ASSERT_EQ(shown.size(), QSize(size, size)) << size;
            EXPECT_EQ(differingPixels(shown, file), 0) << size;
        }
    }
    for (int size : kSizes) {
        const QImage a = app.pixmap(QSize(size, size)).toImage();
        const QImage p = paused.pixmap(QSize(size, size)).toImage();
        EXPECT_GT(differingPixels(a, p) * 10, size * size) << size << ": a tenth of the pixels at least";
    }
    // The scalable drawings travel with the program too.
    EXPECT_TRUE(QFile::exists(":/icons/backdrift.svg"));
    EXPECT_TRUE(QFile::exists(":/icons/backdrift-paused.svg"));
}

TEST(ShippedIcons, UnknownNumbersGiveANullIcon)
{
    TestApp();
    for (int id : {0, -1, 199, 201, 209, 211, Cmd::About})
        EXPECT_TRUE(LoadAppIcon(id).isNull()) << id;
}

} // namespace
