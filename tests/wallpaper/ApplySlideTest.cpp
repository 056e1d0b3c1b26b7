/*
 * These tests run ApplySlide against a temporary settings file, a generated 400x300 PNG and a
 * clone path, then check the outcome it returns: file, style code, refresh flags and success. The
 * fixture's apply() builds a new CActiveDesktop for each call and initialises it from m_ini, so
 * settings changed between calls take effect. With the route variable at "none" the slide is set
 * without a desktop route. The last test overrides that variable and drives CActiveDesktop itself.
 */
#include <gtest/gtest.h>

#include "ActiveDesktop.h"
#include "IniFile.h"
#include "PictureFixtures.h"
#include "SlideApplier.h"
#include "SlideStyle.h"
#include "TestEnvironment.h"
#include "WallpaperTestSupport.h"

#include <QFile>
#include <QTemporaryDir>

using namespace Fixtures;

namespace {

// The second rectangle is 30 pixels shorter than the first, so a size check can tell which of the
// two was used: 480 or 450 high.
const DesktopRects kDesktop {{0, 0, 640, 480}, {0, 0, 640, 450}};

class ApplySlideTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must be set before apply() initialises a CActiveDesktop, or the route would depend on
        // the desktop the tests run under.
        qputenv("BACKDRIFT_WALLPAPER_ROUTE", "none");
        m_ini.Init(m_dir.path() + QStringLiteral("/settings.ini"), QStringLiteral("General"));
        m_input.clonePath = m_dir.path() + QStringLiteral("/slide.bmp");
        m_input.sourcePath
            = QFile::encodeName(WriteTempFile(m_dir.path(), QStringLiteral("p.png"), Png(Photo(400, 300))));
        m_input.desktop = kDesktop;
    }
    void TearDown() override { qunsetenv("BACKDRIFT_WALLPAPER_ROUTE"); }
    ApplySlideOutcome apply(const QString& style)
    {
        // m_input lasts for the whole test, so a sourcePath changed by a test stays in force for
        // its later calls.
        m_input.storedStyle = style;
        CActiveDesktop desktop;
        desktop.InitActiveDesktop(m_ini);
        return ApplySlide(m_ini, m_composer, desktop, m_input);
    }
    // Declared first and so destroyed last: the folder is removed only after the objects that use
    // files in it are gone.
    QTemporaryDir m_dir;
    CIniFile m_ini;
    CSlideComposer m_composer;
    ApplySlideInput m_input;
};

} // namespace

TEST_F(ApplySlideTest, SimpleStylesHandOverThePictureInTheMappedStyle)
{
    m_ini.SetBool(QStringLiteral("SimpleStyles"), true);
    m_ini.SetString(QStringLiteral("ImageLayout"), QStringLiteral("STRETCH"));
    struct Case
    {
        QString style;
        int code;
    };
    // Only three styles have a code of their own here; the rest expect 0, the code of Center. The
    // lower-case "tile" also gives 0, so the match is case-sensitive. The empty style gives 2
    // because ImageLayout was set to STRETCH above.
    const Case cases[] = {{SlideStyle::Tile, 1}, {SlideStyle::Center, 0}, {SlideStyle::Stretch, 2},
        {SlideStyle::FullBleed, 0}, {SlideStyle::RandomPosition, 0}, {SlideStyle::AutoFit, 0}, {SlideStyle::Align, 0},
        {QStringLiteral("tile"), 0}, {QString(), 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style.toStdString());
        // Without this, a clone left by one case would fail the check of the next.
        QFile::remove(m_input.clonePath);
        const ApplySlideOutcome outcome = apply(c.style);
        EXPECT_TRUE(outcome.set);
        EXPECT_EQ(outcome.file, m_input.sourcePath);
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_FALSE(QFile::exists(m_input.clonePath)) << "no composition in simple-styles mode";
    }
}

TEST_F(ApplySlideTest, OtherwiseTheCloneIsSetCentredEvenWhenCompositionFailed)
{
    LogCapture log;
    ApplySlideOutcome outcome = apply(SlideStyle::Tile);
    EXPECT_TRUE(outcome.composed);
    EXPECT_TRUE(outcome.set);
    EXPECT_EQ(outcome.file, QFile::encodeName(m_input.clonePath));
    EXPECT_EQ(outcome.code, 0);
    EXPECT_TRUE(log.Text().contains("Setting wallpaper without Active Desktop..."));

    // A source that cannot be loaded clears only `composed`; the slide is still set from the clone
    // path.
    m_input.sourcePath = "/nowhere/missing.jpg";
    outcome = apply(SlideStyle::AutoFit);
    EXPECT_FALSE(outcome.composed);
    EXPECT_TRUE(outcome.set);
    EXPECT_EQ(outcome.file, QFile::encodeName(m_input.clonePath));
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(QImage(m_input.clonePath, "BMP").size(), QSize(640, 480));
}

TEST_F(ApplySlideTest, RefreshFlagsAreReadAndReplaceTheDefaults)
{
    ApplySlideOutcome outcome = apply(SlideStyle::Center);
    EXPECT_EQ(outcome.activeDesktopFlags, 7ul);
    EXPECT_EQ(outcome.systemFlags, 1ul);
    // The fields are combined: 1 and 4 give 5. The 2 contained in the default 7 is gone, which
    // shows that the setting replaces the default and is not merged with it.
    m_ini.SetString(QStringLiteral("WPRefreshFlagsIAD"), QStringLiteral("1|4"));
    m_ini.SetString(QStringLiteral("WPRefreshFlagsSPI"), QStringLiteral("3"));
    outcome = apply(SlideStyle::Center);
    EXPECT_EQ(outcome.activeDesktopFlags, 5ul);
    EXPECT_EQ(outcome.systemFlags, 3ul);
    // A key that is present but empty differs from a missing key, which gave 7 above.
    m_ini.SetString(QStringLiteral("WPRefreshFlagsIAD"), QString());
    EXPECT_EQ(apply(SlideStyle::Center).activeDesktopFlags, 0ul) << "a key without fields gives 0";
}

TEST_F(ApplySlideTest, DesktopRouteOnlyWhenWantedAndRecognised)
{
    qputenv("BACKDRIFT_WALLPAPER_ROUTE", "kde");
    CActiveDesktop desktop;
    m_ini.SetBool(QStringLiteral("UseActiveDesktop"), false);
    // InitActiveDesktop returns 1 when the setting turns the route off, 0 when a route is held and
    // 2 when no desktop is recognised.
    EXPECT_EQ(desktop.InitActiveDesktop(m_ini), 1);
    EXPECT_EQ(desktop.DesktopRoute(), nullptr);
    m_ini.SetBool(QStringLiteral("UseActiveDesktop"), true);
    EXPECT_EQ(desktop.InitActiveDesktop(m_ini), 0);
    IWallpaperRoute* held = desktop.DesktopRoute();
    ASSERT_NE(held, nullptr);
    EXPECT_STREQ(held->Name(), "kde");
    EXPECT_EQ(desktop.InitActiveDesktop(m_ini), 0);
    EXPECT_EQ(desktop.DesktopRoute(), held) << "never a second one";
    desktop.ExitActiveDesktop();
    EXPECT_EQ(desktop.DesktopRoute(), nullptr);

    // The desktop route goes first; its failure is the slide's failure, and the show goes on.
    EXPECT_EQ(desktop.InitActiveDesktop(m_ini), 0);
    m_input.storedStyle = SlideStyle::Center;
    LogCapture log;
    const ApplySlideOutcome outcome = ApplySlide(m_ini, m_composer, desktop, m_input);
    EXPECT_FALSE(outcome.set) << "no plasmashell answers here";
    EXPECT_TRUE(log.Text().contains("Setting wallpaper with Active Desktop..."));
    EXPECT_TRUE(log.Text().contains("ERROR: Setting slide with AD failed with"));
    EXPECT_TRUE(log.Text().contains("ERROR: Failed slide: " + m_input.sourcePath));
    // With the route variable unset, the choice rests on the desktop's name, and "openbox" matches
    // no route.
    qputenv("XDG_CURRENT_DESKTOP", "openbox");
    qunsetenv("BACKDRIFT_WALLPAPER_ROUTE");
    CActiveDesktop unknown;
    EXPECT_EQ(unknown.InitActiveDesktop(m_ini), 2);
}
