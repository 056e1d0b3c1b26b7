// The help page that ships with the program: its pictures are what the picture tool draws with the
// composer, its references resolve, and it documents every option the command line knows.
#include <gtest/gtest.h>

#include "base/Settings.h"
#include "core/CommandLine.h"
#include "core/Paths.h"
#include "picture/SlideStyle.h"
#include "tests/common/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

namespace {

const QString kResources = QStringLiteral(BACKDRIFT_SOURCE_DIR) + QStringLiteral("/resources");

void app()
{
    static int argc = 1;
    static char name[] = "test_ui_helppage";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
}

QString page()
{
    return QString::fromUtf8(ReadFileBytes(kResources + QStringLiteral("/backdrift.html")));
}

QStringList captures(const QString& text, const QString& pattern)
{
    QStringList found;
    for (const QRegularExpressionMatch& m : QRegularExpression(pattern).globalMatch(text))
        found << m.captured(1);
    return found;
}

// The committed pictures are what the tool draws now. A few pixels may differ where another CPU
// takes another scaling or blending path, never the files or their sizes.
TEST(HelpPage, CommittedPicturesAreTheToolsOutput)
{
    app();
    QTemporaryDir dir;
    const QString tool = GetProgramFolder() + QStringLiteral("/helppics");
    QProcess run;
    run.start(tool, {dir.path()});
    ASSERT_TRUE(run.waitForFinished(60000)) << qPrintable(tool);
    ASSERT_EQ(run.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().constData();

    const QString committed = kResources + QStringLiteral("/help");
    const QStringList generated = QDir(dir.path()).entryList({"*.png"}, QDir::Files, QDir::Name);
    ASSERT_EQ(generated, QDir(committed).entryList({"*.png"}, QDir::Files, QDir::Name));
    for (const QString& style : SlideStyle::All())
        EXPECT_TRUE(generated.contains(QStringLiteral("style-%1.png").arg(style.toLower()))) << qPrintable(style);

    for (const QString& file : generated) {
        const QImage a = QImage(dir.filePath(file)).convertToFormat(QImage::Format_RGB32);
        const QImage b = QImage(committed + QLatin1Char('/') + file).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(a.isNull()) << qPrintable(file);
        ASSERT_EQ(a.size(), b.size()) << qPrintable(file);
        qsizetype off = 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y);
                const QRgb q = b.pixel(x, y);
                if (std::abs(qRed(p) - qRed(q)) > 2 || std::abs(qGreen(p) - qGreen(q)) > 2
                    || std::abs(qBlue(p) - qBlue(q)) > 2)
                    ++off;
            }
        }
        EXPECT_LE(off * 200, a.width() * a.height()) << qPrintable(file) << ": " << off << " pixels differ";
    }
}

// Self-contained: every picture is a shipped file with a text for those who cannot see it, every
// anchor link lands, nothing is fetched from elsewhere and nothing runs.
TEST(HelpPage, ReferencesResolveWithinThePage)
{
    const QString html = page();
    ASSERT_FALSE(html.isEmpty());

    const QStringList ids = captures(html, QStringLiteral(R"re(\sid="([^"]*)")re"));
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), ids.size()) << "an id used twice";
    const QStringList anchors = captures(html, QStringLiteral(R"re(href="#([^"]*)")re"));
    EXPECT_GT(anchors.size(), 10);
    for (const QString& anchor : anchors)
        EXPECT_TRUE(ids.contains(anchor)) << "#" << qPrintable(anchor);

    const QStringList images = captures(html, QStringLiteral(R"re((<img\s[^>]*>))re"));
    EXPECT_EQ(images.size(), SlideStyle::All().size() + 1) << "the seven styles and the sample";
    for (const QString& img : images) {
        const QString src = captures(img, QStringLiteral(R"re(\ssrc="([^"]*)")re")).value(0);
        EXPECT_TRUE(IsExistingFile(kResources + QLatin1Char('/') + src)) << qPrintable(img);
        EXPECT_FALSE(captures(img, QStringLiteral(R"re(\salt="([^"]+)")re")).isEmpty()) << qPrintable(img);
    }
    for (const QString& style : SlideStyle::All())
        EXPECT_TRUE(html.contains(QStringLiteral("src=\"help/style-%1.png\"").arg(style.toLower())))
            << qPrintable(style);

    EXPECT_FALSE(html.contains(QStringLiteral("<script"), Qt::CaseInsensitive));
    for (const QString& target : captures(html, QStringLiteral(R"re(\s(?:src|href)="([^"#][^"]*)")re")))
        EXPECT_FALSE(target.contains(QLatin1Char(':')) || target.startsWith(QStringLiteral("//")))
            << "remote: " << qPrintable(target);
}

// Every option the parser knows, each checked to be one it acts on, is on the page.
TEST(HelpPage, DocumentsEveryCommandLineOption)
{
    QStringList options;
    for (const QByteArray& option : CommandLineOptions())
        options.append(QString::fromLatin1(option));

    QSet<int> kinds;
    for (const QString& option : options) {
        if (option == QLatin1String("-yes")) {
            // Not an action of its own: it answers the question of "-trash".
            EXPECT_TRUE(ParseCommandLine("-yes").isEmpty());
            const QList<CommandLineAction> confirmed {{CommandLineAction::Trash, 0, true}};
            EXPECT_EQ(ParseCommandLine("-yes -trash"), confirmed);
            continue;
        }
        const QList<CommandLineAction> actions = ParseCommandLine(option.toUtf8() + " 3");
        ASSERT_EQ(actions.size(), 1) << qPrintable(option) << " is not an option of the parser";
        kinds << actions.first().kind;
    }
    EXPECT_EQ(kinds.size(), CommandLineAction::Open + 1) << "an action whose option was not found";

    const QString html = page();
    for (const QString& option : options)
        EXPECT_TRUE(html.contains(QRegularExpression(QStringLiteral("<code>%1(</code>| )").arg(option))))
            << qPrintable(option) << " is not documented";
}

// The settings table gives each switch with the default the program uses.
TEST(HelpPage, DocumentsTheSwitchesWithTheirDefaults)
{
    const QString html = page();
    for (const Settings::BoolKey& key :
        {Settings::StartWithWindows, Settings::UseActiveDesktop, Settings::SimpleStyles, Settings::TileSmallImages,
            Settings::RandomImagePosition, Settings::WatchFolders, Settings::LockScreenToo}) {
        const QString row
            = QStringLiteral("<tr><td><code>%1</code></td><td>%2</td>")
                  .arg(QLatin1String(key.name), key.def ? QStringLiteral("true") : QStringLiteral("false"));
        EXPECT_TRUE(html.contains(row)) << qPrintable(row);
    }
    // The layout page's check box by its text, and what watching does.
    EXPECT_TRUE(html.contains(QStringLiteral("<em>Use the slide for the lock screen too</em>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<h3 id=\"watching\">")));
}

} // namespace
