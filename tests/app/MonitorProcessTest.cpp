// Several monitors on one X screen (RandR monitors, as a docking station or a second screen gives
// them): each shows the slide composed for its own size and panel, a monitor plugged in or removed
// gets the slide composed again, and "each" gives every monitor a slide of its own.
#include "tests/app/SlideProcessFixture.h"

using namespace std::chrono_literals;

namespace {

struct Monitor
{
    const char* name;
    QRect inRoot;
};

class MonitorProcessTest : public SlideProcessTest
{
protected:
    void TearDown() override
    {
        SlideProcessTest::TearDown();
        if (m_panel.state() != QProcess::NotRunning) {
            m_panel.kill();
            m_panel.waitForFinished(5000);
        }
        for (const char* name : {"A", "B", "C"})
            X11Check::Run(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), QLatin1String(name)});
    }

    // The first is the primary; it takes the X screen's one output, the others none.
    static void setMonitor(const Monitor& monitor, bool primary)
    {
        const QRect& r = monitor.inRoot;
        const QString geometry = QStringLiteral("%1/%2x%3/%4+%5+%6")
                                     .arg(r.width())
                                     .arg(r.width() / 4)
                                     .arg(r.height())
                                     .arg(r.height() / 4)
                                     .arg(r.x())
                                     .arg(r.y());
        ASSERT_EQ(X11Check::Run(QStringLiteral("xrandr"),
                      {QStringLiteral("--setmonitor"),
                          (primary ? QStringLiteral("*") : QString()) + QLatin1String(monitor.name), geometry,
                          primary ? QStringLiteral("screen") : QStringLiteral("none")}),
            0);
    }

    static void setMonitors(const std::vector<Monitor>& monitors)
    {
        for (size_t i = 0; i < monitors.size(); ++i)
            setMonitor(monitors[i], i == 0);
    }

    // A panel (tint2) on the second monitor only; returns once its strut is in the work area.
    void startPanelOnSecondMonitor()
    {
        const QString config = m_env.root() + QStringLiteral("/tint2rc");
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("panel_monitor = 2\npanel_position = bottom center horizontal\npanel_size = 100% 30\n"
                   "panel_items = T\nstrut_policy = follow_size\n");
        file.close();
        m_panel.start(QStringLiteral("tint2"), {QStringLiteral("-c"), config});
        ASSERT_TRUE(m_panel.waitForStarted());
        WaitFor([] { return workArea().contains(", 1050"); }, 20s, 20ms);
        ASSERT_TRUE(workArea().contains(", 1050")) << workArea().constData();
    }

    static QByteArray workArea()
    {
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")});
        xprop.waitForFinished(5000);
        return xprop.readAllStandardOutput();
    }

    bool waitForLog(const QByteArray& needle, int times)
    {
        return WaitFor([&] { return count(needle) >= times; }, 20s);
    }

    QImage slide(const QString& file) const { return QImage(m_env.userFolder() + QLatin1Char('/') + file); }

    static bool isBlack(const QImage& image, const QRect& area)
    {
        for (int y = area.top(); y <= area.bottom(); y += 7) {
            for (int x = area.left(); x <= area.right(); x += 7) {
                if ((image.pixel(x, y) & 0xFFFFFF) != 0)
                    return false;
            }
        }
        return true;
    }

    QProcess m_panel;
};

const Monitor kA {"A", QRect(0, 0, 1280, 1024)};
const Monitor kB {"B", QRect(1280, 0, 1280, 1080)};
const Monitor kC {"C", QRect(2560, 0, 640, 480)};

TEST_F(MonitorProcessTest, EveryMonitorShowsTheSlideComposedForItAndFollowsMonitorChanges)
{
    setMonitors({kA, kB, kC});
    startPanelOnSecondMonitor();
    writeSettings({QStringLiteral("ImageLayout=FULLBLEED")});
    startFirst();
    ASSERT_EQ(run({QStringLiteral("-next")}), 0);
    EXPECT_EQ(lastSlide(), 1);
    expectMonitorShows(QStringLiteral("slide.bmp"), kA.inRoot.topLeft(), 1);
    expectMonitorShows(QStringLiteral("slide-2.bmp"), kB.inRoot.topLeft(), 1);
    expectMonitorShows(QStringLiteral("slide-3.bmp"), kC.inRoot.topLeft(), 1);
    EXPECT_EQ(slide(QStringLiteral("slide.bmp")).size(), kA.inRoot.size());
    EXPECT_EQ(slide(QStringLiteral("slide-2.bmp")).size(), kB.inRoot.size());
    EXPECT_EQ(slide(QStringLiteral("slide-3.bmp")).size(), kC.inRoot.size());
    // The panel's strip is left free on its own monitor only.
    const QImage b = slide(QStringLiteral("slide-2.bmp"));
    EXPECT_TRUE(isBlack(b, QRect(0, 1080 - 30, 1280, 30))) << "the panel strip of the second monitor";
    EXPECT_FALSE(isBlack(b, QRect(0, 1080 - 40, 1280, 8)));
    const QImage a = slide(QStringLiteral("slide.bmp"));
    EXPECT_FALSE(isBlack(a, QRect(0, 1024 - 30, 1280, 30))) << "no panel on the primary";
    // Outside every monitor the root stays black.
    EXPECT_TRUE(isBlack(X11Check::Grab(X11Check::RootPixmap(), QRect(2560, 480, 640, 600)), QRect(0, 0, 640, 600)));

    // Removed: the slide is composed again, and that monitor's part of the root goes black.
    const int again = count("Slide composed again");
    const int saves = count("Save slide status");
    ASSERT_EQ(X11Check::Run(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), QStringLiteral("C")}), 0);
    ASSERT_TRUE(waitForLog("Slide composed again", again + 1));
    expectMonitorShows(QStringLiteral("slide.bmp"), kA.inRoot.topLeft(), 1);
    expectMonitorShows(QStringLiteral("slide-2.bmp"), kB.inRoot.topLeft(), 1);
    EXPECT_TRUE(isBlack(X11Check::Grab(X11Check::RootPixmap(), kC.inRoot), QRect(QPoint(0, 0), kC.inRoot.size())));

    // Plugged in again at another resolution: composed for its new size.
    const Monitor tallerC {"C", QRect(2560, 0, 640, 800)};
    setMonitor(tallerC, false);
    ASSERT_TRUE(waitForLog("Slide composed again", again + 2));
    EXPECT_EQ(slide(QStringLiteral("slide-3.bmp")).size(), tallerC.inRoot.size());
    expectMonitorShows(QStringLiteral("slide-3.bmp"), tallerC.inRoot.topLeft(), 1);
    EXPECT_EQ(lastSlide(), 1) << "composing again is no change of slide";
    EXPECT_EQ(count("Save slide status"), saves) << "nor a record of one";
    EXPECT_EQ(run({QStringLiteral("-quit")}), 0);
}

TEST_F(MonitorProcessTest, EachMonitorShowsASlideOfItsOwnAndNextAdvancesThemAll)
{
    setMonitors({kA, kB});
    writeSettings({QStringLiteral("MonitorSlides=each")});
    startFirst();
    ASSERT_EQ(run({QStringLiteral("-next")}), 0);
    EXPECT_EQ(lastSlide(), 2) << "past both slides shown before";
    expectMonitorShows(QStringLiteral("slide.bmp"), kA.inRoot.topLeft(), 2);
    expectMonitorShows(QStringLiteral("slide-2.bmp"), kB.inRoot.topLeft(), 3);

    // The next pair, composed ahead, wraps around the end of the list.
    ASSERT_TRUE(waitForLog("Next slide ready: 4", 1));
    ASSERT_EQ(run({QStringLiteral("-next")}), 0);
    EXPECT_EQ(lastSlide(), 4);
    EXPECT_EQ(count("Slide composed ahead"), 2) << "both monitors' slides were ready";
    expectMonitorShows(QStringLiteral("slide.bmp"), kA.inRoot.topLeft(), 4);
    expectMonitorShows(QStringLiteral("slide-2.bmp"), kB.inRoot.topLeft(), 0);
    EXPECT_EQ(run({QStringLiteral("-quit")}), 0);
}

// A scaled desktop (device pixel ratio 2): every slide has the monitor's physical size.
TEST_F(MonitorProcessTest, AScaledDesktopGetsSlidesOfThePhysicalSize)
{
    setMonitors({kA, kB});
    m_extraEnvironment << QStringLiteral("QT_SCALE_FACTOR=2");
    startFirst();
    ASSERT_EQ(run({QStringLiteral("-next")}), 0);
    EXPECT_EQ(slide(QStringLiteral("slide.bmp")).size(), kA.inRoot.size());
    EXPECT_EQ(slide(QStringLiteral("slide-2.bmp")).size(), kB.inRoot.size());
    expectMonitorShows(QStringLiteral("slide.bmp"), kA.inRoot.topLeft(), 1);
    expectMonitorShows(QStringLiteral("slide-2.bmp"), kB.inRoot.topLeft(), 1);
    EXPECT_EQ(run({QStringLiteral("-quit")}), 0);
}

} // namespace
