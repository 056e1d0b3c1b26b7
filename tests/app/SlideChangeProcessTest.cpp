// A slide change from end to end: real pictures indexed into the slide database, the real program
// in a private X server, the X root window read back.
#include "engine/Schedule.h"
#include "tests/app/SlideProcessFixture.h"

#include <ctime>

using namespace std::chrono_literals;

namespace {

using SlideChangeProcessTest = SlideProcessTest;

TEST_F(SlideChangeProcessTest, NextAndGotoFromALaterStartChangeTheRootWallpaper)
{
    startFirst();
    EXPECT_EQ(run({QStringLiteral("-next")}), 0);
    EXPECT_EQ(lastSlide(), 1);
    expectRootShows(1);

    EXPECT_EQ(run({QStringLiteral("-goto"), QStringLiteral("3")}), 0);
    EXPECT_EQ(lastSlide(), 2) << "slide number 3 is position 2";
    expectRootShows(2);

    EXPECT_EQ(run({QStringLiteral("-goto"), QStringLiteral("99")}), 0);
    EXPECT_EQ(lastSlide(), 0) << "beyond the end goes to the first slide";
    expectRootShows(0);
    EXPECT_EQ(run({QStringLiteral("-quit")}), 0);
}

// The running instance composes the next slide ahead and a "-next" only publishes it; a burst of
// later starts is not lost; a "-quit" that comes during a change ends the instance after it, with
// the change recorded and the wallpaper set.
TEST_F(SlideChangeProcessTest, TheNextSlideIsReadyAndCommandsDuringAChangeRunAfterIt)
{
    startFirst();
    WaitFor([&] { return count("Next slide ready: 1") != 0; }, 20s, 5ms);
    ASSERT_EQ(count("Next slide ready: 1"), 1);
    EXPECT_EQ(run({QStringLiteral("-next")}), 0);
    EXPECT_EQ(count("Slide composed ahead"), 1);
    EXPECT_EQ(lastSlide(), 1);
    expectRootShows(1);
    // After a forwarded change, the one after it is made ready as well.
    WaitFor([&] { return count("Next slide ready: 2") != 0; }, 20s, 5ms);
    ASSERT_EQ(count("Next slide ready: 2"), 1);
    EXPECT_EQ(run({QStringLiteral("-next")}), 0);
    EXPECT_EQ(count("Slide composed ahead"), 2);
    EXPECT_EQ(lastSlide(), 2);
    expectRootShows(2);

    std::vector<std::unique_ptr<QProcess>> burst;
    for (int i = 0; i < 3; ++i)
        burst.push_back(StartProgram(environment(), {QStringLiteral("-next")}));
    for (const auto& process : burst) {
        ASSERT_TRUE(process->waitForFinished(20000));
        EXPECT_EQ(process->exitCode(), 0);
    }
    EXPECT_EQ(lastSlide(), 0) << "three later starts, three changes";

    const int begun = count("Begin slide change");
    const std::unique_ptr<QProcess> next = StartProgram(environment(), {QStringLiteral("-next")});
    WaitFor([&] { return count("Begin slide change") != begun; }, 20s, 1ms);
    EXPECT_EQ(run({QStringLiteral("-quit")}), 0);
    ASSERT_TRUE(next->waitForFinished(20000));
    EXPECT_EQ(next->exitCode(), 0);
    ASSERT_TRUE(m_running.back()->waitForFinished(20000));
    EXPECT_EQ(lastSlide(), 1) << "the change under way when -quit came was finished and recorded";
    EXPECT_EQ(count("End slide change"), count("Begin slide change"));
    expectRootShows(1);
}

TEST_F(SlideChangeProcessTest, ARestartContinuesAtTheLastSlide)
{
    startFirst();
    EXPECT_EQ(run({QStringLiteral("-goto"), QStringLiteral("4")}), 0);
    EXPECT_EQ(run({QStringLiteral("-quit")}), 0);
    ASSERT_TRUE(m_running.back()->waitForFinished(10000));
    EXPECT_EQ(lastSlide(), 3);

    // No instance runs now: a fresh one changes the slide once and ends.
    const int before = count("Begin slide change");
    EXPECT_EQ(run({QStringLiteral("-next"), QStringLiteral("-quit")}), 0);
    EXPECT_EQ(count("Begin slide change"), before + 1);
    EXPECT_EQ(lastSlide(), 4);
    expectRootShows(4);
    EXPECT_EQ(run({QStringLiteral("-next"), QStringLiteral("-quit")}), 0);
    EXPECT_EQ(lastSlide(), 0) << "after the last slide comes the first";
    expectRootShows(0);
}

TEST_F(SlideChangeProcessTest, ATimedScheduleChangesTheWallpaperOnItsTicks)
{
    // Every 10 seconds (the shortest), the last change long ago: the first tick changes at once.
    writeSettings({QStringLiteral("ScheduleType=Seconds"), QStringLiteral("Interval=10"), QStringLiteral("LastSlide=0"),
        QStringLiteral("LastChange=") + Schedule::FormatChangeTime(std::time(nullptr) - 3600)});
    startFirst();
    EXPECT_EQ(count("Setting timer with uTimerInterval=10000 ms"), 1);
    WaitFor([&] { return lastSlide() >= 2 && rootShowsSlide(); }, 40s, 200ms);
    EXPECT_EQ(lastSlide(), 2) << "two ticks, two changes";
    expectRootShows(2);
    EXPECT_EQ(run({QStringLiteral("-quit")}), 0);
}

} // namespace
