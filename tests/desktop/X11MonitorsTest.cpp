/*
 * Splits the X screen into two monitors, applies one slide through the root window and reads the
 * root pixmap back. The slide must be composed for the primary alone, in coordinates that start at
 * its own corner, and then land at that monitor's offset in the root. Order matters: the monitors
 * come first, then the Qt application that counts them, then the desktop query once the panel has
 * settled, then the slide.
 */
#include <gtest/gtest.h>

#include "core/IniFile.h"
#include "desktop/ActiveDesktop.h"
#include "desktop/DesktopSource.h"
#include "desktop/SlideApplier.h"
#include "picture/SlideStyle.h"
#include "tests/common/TestEnvironment.h"
#include "tests/common/WaitFor.h"
#include "tests/desktop/X11TestSupport.h"
#include "tests/picture/PictureFixtures.h"
#include "tests/picture/PictureTestSupport.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

using namespace Fixtures;

// Two monitors side by side on the one X screen, the primary on the right.
TEST(X11Monitors, PrimaryScreenCompositionIsUndisturbed)
{
    ASSERT_EQ(X11Check::Run(QStringLiteral("xrandr"),
                  {QStringLiteral("--setmonitor"), QStringLiteral("M1"), QStringLiteral("960/254x1080/286+0+0"),
                      QStringLiteral("screen")}),
        0);
    // The leading * makes M2 the primary. The geometry gives pixels/millimetres for each axis and
    // then the offset, so M2 covers x from 960 to 1920.
    ASSERT_EQ(X11Check::Run(QStringLiteral("xrandr"),
                  {QStringLiteral("--setmonitor"), QStringLiteral("*M2"), QStringLiteral("960/254x1080/286+960+0"),
                      QStringLiteral("none")}),
        0);
    static int argc = 1;
    static char name[] = "test_desktop_monitors";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv); // lives until the process ends
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    qputenv("BACKDRIFT_WALLPAPER_ROUTE", "x11");

    // The panel follows the new monitors and sets its strut again; until then the work area is the
    // whole screen for a moment.
    LiveDesktop live = QueryDesktop();
    // Each poll overwrites live, so the checks below use the last query made. A timeout is not
    // reported here but shows up as a failed check of visible.bottom.
    WaitFor([&] { return (live = QueryDesktop()).rects.visible.bottom < 1080; }, std::chrono::seconds(5),
        std::chrono::milliseconds(25));
    EXPECT_EQ(live.screenInRoot, (Rect {960, 0, 1920, 1080}));
    EXPECT_EQ(live.rootSize, (Rect {0, 0, 1920, 1080}));
    const DesktopRects desktop = live.rects;
    // Relative to the primary: root x 960 to 1920 becomes 0 to 960.
    EXPECT_EQ(desktop.screen, (Rect {0, 0, 960, 1080}));
    EXPECT_EQ(desktop.visible.left, 0);
    EXPECT_EQ(desktop.visible.right, 960);
    EXPECT_LT(desktop.visible.bottom, 1080) << "the panel's strip of the work area is cut on the primary too";

    QTemporaryDir dir;
    CIniFile ini;
    ini.Init(dir.path() + QStringLiteral("/settings.ini"), QStringLiteral("General"));
    CActiveDesktop activeDesktop;
    ASSERT_EQ(activeDesktop.InitActiveDesktop(ini), DesktopRouteStatus::NotRecognised); // the root serves
    CSlideComposer composer;
    ApplySlideInput input;
    input.clonePath = dir.path() + QStringLiteral("/slide.bmp");
    input.sourcePath = QFile::encodeName(WriteTempFile(dir.path(), QStringLiteral("p.jpg"), Jpeg(Photo(1200, 900))));
    input.storedStyle = SlideStyle::AutoFit;
    input.desktop = desktop;
    const ApplySlideOutcome outcome = ApplySlide(ini, composer, activeDesktop, input);
    ASSERT_TRUE(outcome.set);

    const QImage canvas(input.clonePath, "BMP");
    ASSERT_EQ(canvas.size(), QSize(960, 1080));
    const QImage root = X11Check::Grab(X11Check::RootPixmap(), QRect(0, 0, 1920, 1080));
    // Canvas x 0 belongs at root x 960, with no pixel changed on the way.
    EXPECT_EQ(MaxChannelDifference(root.copy(960, 0, 960, 1080), canvas), 0);
    QImage black(960, 1080, QImage::Format_RGB32);
    black.fill(Qt::black);
    EXPECT_EQ(MaxChannelDifference(root.copy(0, 0, 960, 1080), black), 0);
}
