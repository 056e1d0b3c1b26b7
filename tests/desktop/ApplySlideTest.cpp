/*
 * Runs single slide changes and checks what they report, what they leave on disk and whether the
 * desktop was called at all. The fixture prepares a settings file, a readable picture and a clone
 * path in a temporary folder; a test alters these and then calls apply(), which adds the stored
 * style and runs ApplySlide(). Whether a route was called is read from the captured log, by its
 * "Setting wallpaper" lines. The last test calls ApplySlide() directly, because it needs one
 * desktop object to live through several steps.
 */
#include <gtest/gtest.h>

#include "core/IniFile.h"
#include "desktop/ActiveDesktop.h"
#include "desktop/SlideApplier.h"
#include "picture/SlideStyle.h"
#include "tests/common/TestEnvironment.h"
#include "tests/picture/PictureFixtures.h"
#include "tests/picture/PictureTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>
#include <vector>

using namespace Fixtures;

namespace {

const DesktopRects kDesktop {{0, 0, 640, 480}, {0, 0, 640, 450}};

class ApplySlideTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to be set before apply() initialises a desktop object, so that the tests do not
        // depend on the desktop they run under.
        qputenv("BACKDRIFT_WALLPAPER_ROUTE", "none");
        m_ini.Init(m_dir.path() + QStringLiteral("/settings.ini"), QStringLiteral("General"));
        m_input.clonePath = m_dir.path() + QStringLiteral("/slide.bmp");
        m_input.sourcePath
            = QFile::encodeName(WriteTempFile(m_dir.path(), QStringLiteral("p.png"), Png(Photo(400, 300))));
        m_input.desktop = kDesktop;
        // Needs the settings opened above. The value is read once, so a test that changes the
        // layout setting later must also set this field.
        m_input.defaultStyle = m_composer.DefaultStyle(m_ini);
    }
    // The variable belongs to the whole process and would otherwise reach the tests that follow.
    void TearDown() override { qunsetenv("BACKDRIFT_WALLPAPER_ROUTE"); }
    // Makes a new desktop object for each call, so no route is carried from one slide to the next.
    // The rest of m_input is used as the test left it.
    ApplySlideOutcome apply(const QString& style)
    {
        m_input.storedStyle = style;
        CActiveDesktop desktop;
        static_cast<void>(desktop.InitActiveDesktop(m_ini)); // whichever route the test chose
        return ApplySlide(m_ini, m_composer, desktop, m_input);
    }
    // Declared first, so the folder outlives the other members, which hold paths into it.
    QTemporaryDir m_dir;
    CIniFile m_ini;
    CSlideComposer m_composer;
    ApplySlideInput m_input;
};

} // namespace

TEST_F(ApplySlideTest, SimpleStylesHandOverThePictureInTheMappedStyle)
{
    ASSERT_TRUE(m_ini.SetBool(QStringLiteral("SimpleStyles"), true));
    ASSERT_TRUE(m_ini.SetString(QStringLiteral("ImageLayout"), QStringLiteral("STRETCH")));
    m_input.defaultStyle = QStringLiteral("STRETCH"); // as the slide show reads it
    struct Case
    {
        QString style;
        int code;
    };
    // Tile, Center and Stretch have codes of their own, and the other named styles fall back to 0.
    // Lower-case "tile" also gives 0, so the match depends on case. An empty style takes the
    // default, here STRETCH, and so gives 2.
    const Case cases[] = {{SlideStyle::Tile, 1}, {SlideStyle::Center, 0}, {SlideStyle::Stretch, 2},
        {SlideStyle::FullBleed, 0}, {SlideStyle::RandomPosition, 0}, {SlideStyle::AutoFit, 0}, {SlideStyle::Align, 0},
        {QStringLiteral("tile"), 0}, {QString(), 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style.toStdString());
        // Without this a clone from an earlier round could fail the last check of this one.
        QFile::remove(m_input.clonePath);
        const ApplySlideOutcome outcome = apply(c.style);
        EXPECT_TRUE(outcome.set);
        EXPECT_EQ(outcome.file, m_input.sourcePath);
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_FALSE(QFile::exists(m_input.clonePath)) << "no composition in simple-styles mode";
    }
}

TEST_F(ApplySlideTest, OtherwiseTheCloneIsSetCentred)
{
    // The capture has to exist before the slide is applied to hold its lines.
    LogCapture log;
    ApplySlideOutcome outcome = apply(SlideStyle::Tile);
    EXPECT_TRUE(outcome.composed);
    EXPECT_TRUE(outcome.set);
    EXPECT_FALSE(outcome.unreadable);
    EXPECT_EQ(outcome.file, QFile::encodeName(m_input.clonePath));
    // Code 0 although the stored style is Tile, which gives 1 in simple-styles mode: the layout is
    // already drawn into the clone, so the desktop only has to centre it.
    EXPECT_EQ(outcome.code, 0);
    EXPECT_TRUE(log.Text().contains("Setting wallpaper without Active Desktop..."));
}

// A picture that cannot be shown never reaches the desktop, composed or handed over as it is: the
// wallpaper and the clone stay as they were, and the show goes on to another slide.
TEST_F(ApplySlideTest, APictureThatCannotBeReadLeavesTheWallpaperAlone)
{
    // Has the name of a picture but no picture in it.
    const QByteArray garbage = QFile::encodeName(WriteTempFile(
        m_dir.path(), QStringLiteral("noise.jpg"), QByteArray("\xFF\xD8\xFF\xE0 not really a picture at all")));
    // A real JPEG cut to its first 700 bytes: it begins correctly and then runs out, so a check of
    // the beginning alone would accept it.
    const QByteArray cut
        = QFile::encodeName(WriteTempFile(m_dir.path(), QStringLiteral("cut.jpg"), Jpeg(Photo(400, 300)).left(700)));
    const QByteArray oldClone = "BM the slide shown before";
    // Both modes are needed, because simple styles hand over the source without composing and so
    // could pass on a picture that nobody has decoded.
    for (const bool simple : {false, true}) {
        ASSERT_TRUE(m_ini.SetBool(QStringLiteral("SimpleStyles"), simple));
        for (const QByteArray& source : {QByteArray("/nowhere/missing.jpg"), garbage, cut}) {
            SCOPED_TRACE((simple ? "simple styles: " : "composed: ") + source.toStdString());
            // Written again for every source, so damage done in one round cannot hide or show in
            // the next.
            WriteTempFile(m_dir.path(), QStringLiteral("slide.bmp"), oldClone);
            m_input.sourcePath = source;
            LogCapture log;
            const ApplySlideOutcome outcome = apply(SlideStyle::AutoFit);
            EXPECT_TRUE(outcome.unreadable);
            EXPECT_FALSE(outcome.set);
            // An unreadable source and an unwritable clone are reported apart; only the first
            // applies here.
            EXPECT_FALSE(outcome.writeFailed);
            EXPECT_FALSE(log.Text().contains("Setting wallpaper")) << "the route is not called";
            EXPECT_TRUE(log.Text().contains("ERROR: Failed slide: " + source));
            EXPECT_EQ(ReadFileBytes(m_input.clonePath), oldClone);
        }
    }
}

TEST_F(ApplySlideTest, AnUnwritableCloneLeavesTheWallpaperAlone)
{
    struct Case
    {
        const char* what;
        QString clonePath;
        QByteArray sourcePath; // empty: the decodable picture
    };
    const QString fileAsFolder = WriteTempFile(m_dir.path(), QStringLiteral("notes.txt"), "not a folder");
    const QString folderAsClone = m_dir.path() + QStringLiteral("/taken.bmp");
    // The entry inside keeps the folder from being cleared away by a plain rmdir().
    ASSERT_TRUE(QDir().mkpath(folderAsClone + QStringLiteral("/in-the-way")));
    std::vector<Case> cases = {
        {"its folder is a file", fileAsFolder + QStringLiteral("/slide.bmp"), {}},
        {"a folder in its place", folderAsClone, {}},
    };
    const QString readOnly = m_dir.path() + QStringLiteral("/read-only");
    const QByteArray oldClone = "BM an old slide";
    if (::geteuid() != 0) {
        // Root writes whatever the modes say; ./test runs this as an ordinary user.
        QDir().mkpath(readOnly);
        // The old clone must be in place before the folder loses its write permission.
        WriteTempFile(readOnly, QStringLiteral("slide.bmp"), oldClone);
        // The execute bit stays so that the path can still be entered. Without the write bit no
        // file can be created or renamed in the folder, even though the old clone itself is
        // writable.
        QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner);
        cases.push_back({"read-only folder", readOnly + QStringLiteral("/slide.bmp"), {}});
    }
    // Kept aside because the loop overwrites m_input.sourcePath.
    const QByteArray picture = m_input.sourcePath;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_input.clonePath = c.clonePath;
        // The rows leave the source empty and so get the good picture; the failure then comes from
        // the clone's path alone.
        m_input.sourcePath = c.sourcePath.isEmpty() ? picture : c.sourcePath;
        LogCapture log;
        const ApplySlideOutcome outcome = apply(SlideStyle::Center);
        EXPECT_TRUE(outcome.writeFailed);
        EXPECT_FALSE(outcome.composed);
        EXPECT_FALSE(outcome.set);
        const QByteArray text = log.Text();
        EXPECT_FALSE(text.contains("Setting wallpaper")) << "the route is not called:\n" << text.constData();
        EXPECT_TRUE(text.contains("ERROR: Could not save clone: " + QFile::encodeName(c.clonePath)));
        EXPECT_TRUE(text.contains("ERROR: Failed slide: " + m_input.sourcePath));
    }
    if (::geteuid() != 0) {
        // Write permission is given back so that the temporary folder can be removed at the end.
        QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_EQ(ReadFileBytes(readOnly + QStringLiteral("/slide.bmp")), oldClone);
    }
}

TEST_F(ApplySlideTest, DesktopRouteOnlyWhenWantedAndRecognised)
{
    qputenv("BACKDRIFT_WALLPAPER_ROUTE", "kde");
    CActiveDesktop desktop;
    // The setting outranks the variable: with "kde" forced but the desktop route switched off,
    // none is held.
    ASSERT_TRUE(m_ini.SetBool(QStringLiteral("UseActiveDesktop"), false));
    EXPECT_EQ(desktop.InitActiveDesktop(m_ini), DesktopRouteStatus::NotWanted);
    EXPECT_EQ(desktop.DesktopRoute(), nullptr);
    ASSERT_TRUE(m_ini.SetBool(QStringLiteral("UseActiveDesktop"), true));
    EXPECT_EQ(desktop.InitActiveDesktop(m_ini), DesktopRouteStatus::Held);
    IWallpaperRoute* held = desktop.DesktopRoute();
    ASSERT_NE(held, nullptr);
    EXPECT_STREQ(held->Name(), "kde");
    // Initialising twice must keep the route already held; the pointer comparison below would
    // notice a replacement.
    EXPECT_EQ(desktop.InitActiveDesktop(m_ini), DesktopRouteStatus::Held);
    EXPECT_EQ(desktop.DesktopRoute(), held) << "never a second one";
    desktop.ExitActiveDesktop();
    EXPECT_EQ(desktop.DesktopRoute(), nullptr);

    // The desktop route goes first; its failure is the slide's failure, and the show goes on.
    EXPECT_EQ(desktop.InitActiveDesktop(m_ini), DesktopRouteStatus::Held);
    m_input.storedStyle = SlideStyle::Center;
    LogCapture log;
    // Uses the object initialised above, so the held route is the one that gets the call.
    const ApplySlideOutcome outcome = ApplySlide(m_ini, m_composer, desktop, m_input);
    EXPECT_FALSE(outcome.set) << "no plasmashell answers here";
    EXPECT_TRUE(log.Text().contains("Setting wallpaper with Active Desktop..."));
    EXPECT_TRUE(log.Text().contains("ERROR: Setting slide with AD failed with"));
    EXPECT_TRUE(log.Text().contains("ERROR: Failed slide: " + m_input.sourcePath));
    // With the forcing variable gone the desktop's name decides, and openbox has no route. A new
    // object is used because the first one still holds its route.
    qputenv("XDG_CURRENT_DESKTOP", "openbox");
    qunsetenv("BACKDRIFT_WALLPAPER_ROUTE");
    CActiveDesktop unknown;
    EXPECT_EQ(unknown.InitActiveDesktop(m_ini), DesktopRouteStatus::NotRecognised);
}
