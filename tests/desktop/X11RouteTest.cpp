/*
 * Applies slides through the X11 root route on a live X server and compares what the server holds
 * with what was composed. The fixture prepares settings, a composer and an input once per test;
 * apply() changes only the source and style, and the tests then read the root properties, pixmaps
 * and pixels back through X11Check. Besides the pixels, the tests check who owns the root pixmap:
 * a replaced one must be freed, whether it came from here or from feh, but one that is not marked
 * as killable must survive.
 */
#include <gtest/gtest.h>

#include "core/IniFile.h"
#include "desktop/ActiveDesktop.h"
#include "desktop/DesktopSource.h"
#include "desktop/SlideApplier.h"
#include "desktop/X11RootRoute.h"
#include "desktop/XcbConnection.h"
#include "picture/SlideStyle.h"
#include "tests/common/TestEnvironment.h"
#include "tests/desktop/X11TestSupport.h"
#include "tests/picture/PictureFixtures.h"
#include "tests/picture/PictureTestSupport.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

using namespace Fixtures;

namespace {

class X11RouteTest : public ::testing::Test
{
protected:
    // Qt allows one application object per process, so the suite shares it, and argc and argv are
    // static because Qt keeps referring to them.
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "test_desktop_x11";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QGuiApplication(argc, argv); // lives until the process ends
        qputenv("BACKDRIFT_WALLPAPER_ROUTE", "x11");
    }
    // The settings must be initialised before DefaultStyle and InitActiveDesktop read them. A
    // failed ASSERT in SetUp keeps the test body from running.
    void SetUp() override
    {
        m_ini.Init(m_dir.path() + QStringLiteral("/settings.ini"), QStringLiteral("General"));
        m_input.clonePath = m_dir.path() + QStringLiteral("/slide.bmp");
        m_input.horizontalAlign = m_input.verticalAlign = QStringLiteral("CENTER");
        m_input.desktop = GetDesktopRects();
        m_input.defaultStyle = m_composer.DefaultStyle(m_ini);
        ASSERT_EQ(m_activeDesktop.InitActiveDesktop(m_ini), DesktopRouteStatus::NotRecognised)
            << "x11 is the system route, not a desktop route";
    }
    QByteArray picture(const QString& name, const QByteArray& bytes)
    {
        return QFile::encodeName(WriteTempFile(m_dir.path(), name, bytes));
    }
    ApplySlideOutcome apply(const QByteArray& source, const QString& style)
    {
        m_input.sourcePath = source;
        m_input.storedStyle = style;
        return ApplySlide(m_ini, m_composer, m_activeDesktop, m_input);
    }

    // Declared first and so destroyed last: the folder with the settings file and slide.bmp
    // outlives the members that use it.
    QTemporaryDir m_dir;
    CIniFile m_ini;
    CSlideComposer m_composer;
    CActiveDesktop m_activeDesktop;
    ApplySlideInput m_input;
};

} // namespace

TEST_F(X11RouteTest, EachStyleShowsTheComposedCanvasOnTheRoot)
{
    // tint2 reserves a strip: the composition sees a real work area.
    const DesktopRects desktop = m_input.desktop;
    ASSERT_EQ(desktop.screen, (Rect {0, 0, 1920, 1080}));
    // Without a reserved strip the two rectangles would be equal and the styles would never be
    // tried against a smaller work area.
    ASSERT_NE(desktop.visible, desktop.screen);

    const QByteArray jpeg = picture("photo.jpg", Jpeg(Photo(1600, 1000)));
    for (const QString& style : SlideStyle::All()) {
        SCOPED_TRACE(style.toStdString());
        const ApplySlideOutcome outcome = apply(jpeg, style);
        ASSERT_TRUE(outcome.composed);
        ASSERT_TRUE(outcome.set);
        EXPECT_EQ(outcome.code, 0);
        const QImage canvas(m_input.clonePath, "BMP");
        ASSERT_EQ(canvas.size(), QSize(1920, 1080));

        const xcb_pixmap_t pixmap = X11Check::RootPixmap();
        ASSERT_NE(pixmap, 0u);
        EXPECT_EQ(X11Check::EsetrootPixmap(), pixmap);
        EXPECT_EQ(MaxChannelDifference(X11Check::Grab(pixmap, QRect(0, 0, 1920, 1080)), canvas), 0);
        // What the screen shows above the panel is the same picture.
        const QRect open(0, 0, 1920, desktop.visible.bottom);
        // Reads the window rather than the pixmap, which proves that the root was repainted and
        // not just its properties changed. Rows from visible.bottom down are left out because the
        // panel covers them.
        EXPECT_EQ(MaxChannelDifference(X11Check::Grab(X11Check::RootWindow(), open), canvas.copy(open)), 0);
    }
}

TEST_F(X11RouteTest, SimpleStylesTileAndStretchThePictureItself)
{
    ASSERT_TRUE(m_ini.SetBool(QStringLiteral("SimpleStyles"), true));
    const QImage tile = Photo(70, 50);
    const QByteArray png = picture("tile.png", Png(tile));
    ApplySlideOutcome outcome = apply(png, SlideStyle::Tile);
    ASSERT_TRUE(outcome.set);
    // The picture itself is handed over, not the composed file at clonePath.
    EXPECT_EQ(outcome.file, png);
    EXPECT_EQ(outcome.code, 1);
    const QImage root = X11Check::Grab(X11Check::RootPixmap(), QRect(0, 0, 1920, 1080));
    // The tile repeats from the root's top-left corner: root pixel (77, 56) must equal tile pixel
    // (7, 6). The steps 11 and 7 share no factor with 70 and 50, so the samples still reach every
    // pixel of the tile.
    for (int y = 0; y < 1080; y += 7)
        for (int x = 0; x < 1920; x += 11)
            ASSERT_EQ(root.pixel(x, y), tile.pixel(x % 70, y % 50)) << x << "," << y;

    outcome = apply(png, SlideStyle::Stretch);
    ASSERT_TRUE(outcome.set);
    EXPECT_EQ(outcome.code, 2);
    const QImage stretched = X11Check::Grab(X11Check::RootPixmap(), QRect(0, 0, 1920, 1080));
    const QImage expected = tile.scaled(1920, 1080, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Scaling interpolates, so a small rounding difference per channel is accepted here, unlike
    // for the tiles, which are plain copies.
    EXPECT_LE(MaxChannelDifference(stretched, expected), 2);
}

TEST_F(X11RouteTest, RepeatedChangesAndFehFreeEachOthersPixmaps)
{
    const QByteArray png = picture("small.png", Png(Photo(320, 200)));
    ASSERT_TRUE(apply(png, SlideStyle::AutoFit).set);
    // Taken after the first change, so it already includes one retained root pixmap and whatever
    // other clients left behind. Later counts must equal it, since each change adds one pixmap and
    // frees one.
    const int baseline = X11Check::RetainedPixmaps();
    ASSERT_GE(baseline, 1);
    xcb_pixmap_t previous = X11Check::RootPixmap();
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(apply(png, i % 2 ? SlideStyle::Center : SlideStyle::AutoFit).set);
        const xcb_pixmap_t now = X11Check::RootPixmap();
        // Round 0 repeats the style already shown, and even that must install a new pixmap.
        ASSERT_NE(now, previous);
        previous = now;
    }
    EXPECT_EQ(X11Check::RetainedPixmaps(), baseline) << "100 changes left pixmaps behind";

    const QString fehPicture = WriteTempFile(m_dir.path(), QStringLiteral("feh.png"), Png(Photo(640, 480)));
    for (int round = 0; round < 5; ++round) {
        // feh exits after setting the background and leaves its pixmap retained, so the count
        // stays level only if it killed the previous one. The option keeps it from writing its
        // restore script.
        ASSERT_EQ(X11Check::Run(
                      QStringLiteral("feh"), {QStringLiteral("--no-fehbg"), QStringLiteral("--bg-center"), fehPicture}),
            0);
        EXPECT_NE(X11Check::RootPixmap(), previous);
        EXPECT_EQ(X11Check::EsetrootPixmap(), X11Check::RootPixmap());
        EXPECT_EQ(X11Check::RetainedPixmaps(), baseline) << "feh did not free our pixmap";
        ASSERT_TRUE(apply(png, SlideStyle::AutoFit).set);
        previous = X11Check::RootPixmap();
        EXPECT_EQ(X11Check::RetainedPixmaps(), baseline) << "we did not free feh's pixmap";
    }
}

TEST_F(X11RouteTest, AForeignRootPixmapIsLeftAlone)
{
    // Only _XROOTPMAP_ID set (as a desktop that draws its own background does): not ours to kill.
    CXcbConnection x;
    const xcb_pixmap_t foreign = xcb_generate_id(x.get());
    xcb_create_pixmap(x.get(), x.screen()->root_depth, foreign, x.root(), 8, 8);
    xcb_change_property(
        x.get(), XCB_PROP_MODE_REPLACE, x.root(), x.Atom("_XROOTPMAP_ID"), XCB_ATOM_PIXMAP, 32, 1, &foreign);
    // An earlier test may have left this property on the root, which would make the setup look
    // like a retained pixmap.
    xcb_delete_property(x.get(), x.root(), x.Atom("ESETROOT_PMAP_ID"));
    // Waiting for any reply makes the server process the requests above first; the slide is then
    // applied with the properties already in place.
    MakeReply(xcb_get_input_focus_reply(x.get(), xcb_get_input_focus(x.get()), nullptr));

    ASSERT_TRUE(apply(picture("p.png", Png(Photo(100, 100))), SlideStyle::Center).set);
    // The pixmap belongs to this open connection. Killing its owner would drop the connection too,
    // so a missing reply and a connection error both reveal it.
    auto geometry = MakeReply(xcb_get_geometry_reply(x.get(), xcb_get_geometry(x.get(), foreign), nullptr));
    EXPECT_TRUE(geometry != nullptr) << "the foreign pixmap was killed";
    EXPECT_FALSE(xcb_connection_has_error(x.get()));
    xcb_free_pixmap(x.get(), foreign);
}
