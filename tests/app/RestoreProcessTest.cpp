// A start in a new X session: nothing keeps the root window's picture from one X server to the
// next, so the program shows the current slide again at its start, without recording a change.
// This binary runs in an X server of its own, fresh when the test begins.
#include "engine/Schedule.h"
#include "tests/app/SlideProcessFixture.h"

#include <ctime>
#include <functional>

namespace {

using RestoreProcessTest = SlideProcessTest;

// Runs `start`, then waits until `shows` holds, 20 s at most from the start on. How long it takes
// is measured by the start-up benchmark, not here.
bool startAndWait(const std::function<void()>& start, const std::function<bool()>& shows)
{
    const QDeadlineTimer deadline(std::chrono::seconds(20));
    start();
    return WaitFor(shows, deadline, std::chrono::milliseconds(2));
}

TEST_F(RestoreProcessTest, AStartInANewSessionShowsTheCurrentSlideAgain)
{
    ASSERT_EQ(X11Check::RootPixmap(), 0u) << "the X server is fresh";
    const QString lastChange = Schedule::FormatChangeTime(std::time(nullptr) - 600);
    writeSettings({QStringLiteral("LastSlide=2"), QStringLiteral("LastChange=") + lastChange});
    const QString clone = m_env.userFolder() + QStringLiteral("/slide.bmp");

    // A new session, no slide.bmp yet: the current slide is composed and shown.
    ASSERT_TRUE(startAndWait([&] { startFirst(); }, [&] { return X11Check::RootShowsFile(clone); }))
        << "the root shows the slide";
    expectRootShows(2);
    EXPECT_EQ(lastSlide(), 2) << "no change recorded";
    EXPECT_TRUE(ReadFileBytes(m_env.userFolder() + QStringLiteral("/backdrift.ini"))
                    .contains("LastChange=" + lastChange.toUtf8()));
    EXPECT_EQ(count("showing slide 2 again"), 1);
    ASSERT_EQ(run({QStringLiteral("-quit")}), 0);
    ASSERT_TRUE(m_running.back()->waitForFinished(10000));

    // The same session: the root still shows it, and a start leaves it alone.
    const xcb_pixmap_t kept = X11Check::RootPixmap();
    startFirst();
    EXPECT_EQ(X11Check::RootPixmap(), kept);
    EXPECT_EQ(count("showing slide 2 again"), 1);
    ASSERT_EQ(run({QStringLiteral("-quit")}), 0);
    ASSERT_TRUE(m_running.back()->waitForFinished(10000));

    // Another program took the root meanwhile, as a new session's desktop would: the slide comes
    // back, this time the clone as it was.
    ASSERT_EQ(X11Check::Run(QStringLiteral("hsetroot"), {QStringLiteral("-solid"), QStringLiteral("#204060")}), 0);
    ASSERT_NE(X11Check::RootPixmap(), kept);
    ASSERT_TRUE(startAndWait([&] { startFirst(); }, [&] { return X11Check::RootShowsFile(clone); }));
    expectRootShows(2);
    EXPECT_EQ(count("Slide shown as it was"), 1);
    EXPECT_EQ(lastSlide(), 2);

    // A start whose command line changes the slide anyway does not show the old one first.
    ASSERT_EQ(run({QStringLiteral("-quit")}), 0);
    ASSERT_TRUE(m_running.back()->waitForFinished(10000));
    ASSERT_EQ(X11Check::Run(QStringLiteral("hsetroot"), {QStringLiteral("-solid"), QStringLiteral("#204060")}), 0);
    const int composed = count("Begin image clone job");
    EXPECT_EQ(run({QStringLiteral("-next"), QStringLiteral("-quit")}), 0);
    EXPECT_EQ(lastSlide(), 3);
    expectRootShows(3);
    EXPECT_EQ(count("showing slide"), 2);
    EXPECT_LE(count("Begin image clone job"), composed + 1);
}

} // namespace
