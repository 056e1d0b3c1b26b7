// When a timed show changes the slide: the real slide show over a real slide database, with a
// clock and a timer the test steps (and once with the program's own timer and clock).
#include "core/IniFile.h"
#include "core/Paths.h"
#include "engine/QtSlideTimer.h"
#include "engine/Schedule.h"
#include "engine/SlideShow.h"
#include "store/SlidesDB.h"
#include "tests/common/WaitFor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

QGuiApplication& app()
{
    static int argc = 1;
    static char name[] = "test_engine_timing";
    static char* argv[] = {name, nullptr};
    static QGuiApplication instance(argc, argv);
    return instance;
}

struct QuietHost : ISlideShowHost
{
    void UpdateSlideInfo(const QString&, const SlideInfo&) override { }
    void ShowPausedTrayIcon(bool) override { }
    void OnWizardLaunch(int) override { }
};

// A wall clock in milliseconds that only the test moves.
struct SteppedClock : IClock
{
    std::int64_t Now() const override { return Schedule::MsToSeconds(ms); }
    std::int64_t NowMs() const override { return ms; }
    std::int64_t ms = 0;
};

// Remembers how long the show asked the timer to wait; the test makes the tick come.
struct SteppedTimer : ISlideTimer
{
    bool Start(unsigned periodMs) override
    {
        armedMs = periodMs;
        return true;
    }
    void Stop() override { armedMs.reset(); }
    std::optional<unsigned> armedMs;
};

class SlideTimingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app();
        qputenv("BACKDRIFT_WALLPAPER_ROUTE", "none");
        QDir(GetUserFolder(false)).removeRecursively();
        m_ini.Init(GetSettingsFilePath(), QStringLiteral("General"));
        ASSERT_TRUE(m_ini.SetBool(QStringLiteral("StartWithWindows"), false));
        ASSERT_TRUE(m_ini.SetString(QStringLiteral("SlideDirection"), QStringLiteral("forward")));
        QList<QByteArray> lines;
        for (int i = 0; i < 3; ++i) {
            const QString path = m_pictures.path() + QStringLiteral("/p%1.png").arg(i);
            QImage image(40, 30, QImage::Format_RGB32);
            image.fill(qRgb(60 * i, 100, 200));
            ASSERT_TRUE(image.save(path));
            lines.append(QFile::encodeName(path));
        }
        CSlidesDB db;
        ASSERT_TRUE(db.Load(GetSlideDatabasePath()));
        ASSERT_TRUE(db.Import(lines, false, 50));
    }

    void schedule(const char* type, int interval, std::optional<std::int64_t> lastChange)
    {
        ASSERT_TRUE(m_ini.SetString(QStringLiteral("ScheduleType"), QString::fromLatin1(type)));
        ASSERT_TRUE(m_ini.SetInt(QStringLiteral("Interval"), interval));
        ASSERT_TRUE(m_ini.SetInt(QStringLiteral("LastSlide"), 0));
        ASSERT_TRUE(m_ini.SetString(
            QStringLiteral("LastChange"), lastChange ? Schedule::FormatChangeTime(*lastChange) : QString()));
    }

    int lastSlide() const { return m_ini.GetInt(QStringLiteral("LastSlide"), -99); }

    // A change may finish after the call that started it: events are processed until the settings
    // file's "LastSlide" differs from `before` and the change has finished, or the deadline passes.
    bool waitForChange(const CSlideShow& show, int before, std::chrono::milliseconds within = std::chrono::seconds(5))
    {
        return WaitForEvents([&] { return lastSlide() != before && !show.IsChanging(); }, within);
    }

    QTemporaryDir m_pictures;
    CIniFile m_ini;
    QuietHost m_host;
};

// The ticks come when the show armed the timer for, or `earlyMs` before that when the wait is
// longer (a timer that fires a little early); each change must come on the first tick at or after
// its due time: at the given offsets from the start of the show, never a whole period late.
TEST_F(SlideTimingTest, EachChangeComesOnTheFirstTickAtOrAfterItsDueTime)
{
    const std::int64_t second = 1'800'000'000;
    struct Case
    {
        const char* what;
        const char* type;
        int interval;
        std::optional<std::int64_t> lastChange; // seconds before the start of the show
        int startPhaseMs;                       // the show starts this far into a second
        unsigned earlyMs;
        std::vector<std::int64_t> changesAtMs; // after the start of the show
    };
    const Case cases[] = {
        {"no last change", "Seconds", 10, {}, 0, 0, {10'000, 20'000, 30'000}},
        {"no last change, mid-second", "Seconds", 10, {}, 400, 0, {10'000, 20'000, 30'000}},
        {"ticks 300 ms early", "Seconds", 10, {}, 200, 300, {10'000, 20'000, 30'000}},
        {"ticks 300 ms early, late in the second", "Seconds", 10, {}, 999, 300, {10'000, 20'000, 30'000}},
        {"interval clamped to 10", "Seconds", 3, {}, 700, 300, {10'000, 20'000, 30'000}},
        {"last change 3 s before the start", "Seconds", 10, 3, 500, 300, {6'500, 16'500, 26'500}},
        {"overdue: the first tick changes", "Seconds", 10, 3600, 250, 0, {10'000, 20'000, 30'000}},
        {"overdue, ticks early", "Seconds", 10, 3600, 250, 300, {9'700, 19'700, 29'700}},
        {"minutes, ticks early", "Minutes", 2, 30, 0, 300, {90'000, 210'000, 330'000}},
        {"hours, between regular ticks", "Hours", 1, 3000, 123, 300, {600'000 - 123, 4'200'000 - 123}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SteppedClock clock;
        clock.ms = second * 1000 + c.startPhaseMs;
        const std::int64_t startMs = clock.ms;
        schedule(c.type, c.interval, c.lastChange ? std::optional(second - *c.lastChange) : std::nullopt);
        SteppedTimer timer;
        CSlideShow show(m_host, m_ini, timer, clock);
        show.InitSlide();

        for (size_t k = 0; k < c.changesAtMs.size(); ++k) {
            const int before = lastSlide();
            for (int ticks = 0;; ++ticks) {
                ASSERT_TRUE(timer.armedMs.has_value()) << "change " << k + 1;
                ASSERT_LT(ticks, 100) << "change " << k + 1 << " never came";
                const unsigned wait = *timer.armedMs;
                clock.ms += wait > c.earlyMs ? wait - c.earlyMs : wait;
                show.OnTimer();
                if (lastSlide() != before || clock.ms >= startMs + c.changesAtMs[k])
                    break;
            }
            ASSERT_TRUE(waitForChange(show, before)) << "change " << k + 1;
            EXPECT_EQ(clock.ms - startMs, c.changesAtMs[k]) << "change " << k + 1;
            EXPECT_EQ(lastSlide(), static_cast<int>(k + 1) % 3);
            EXPECT_EQ(m_ini.GetString(QStringLiteral("LastChange")),
                Schedule::FormatChangeTime(Schedule::MsToSeconds(clock.ms)))
                << "stored in whole seconds as before";
        }
    }
}

// Reading the next change time changes nothing: while no change is known it counts from the start
// of the show, whoever asks and whenever.
TEST_F(SlideTimingTest, ReadingTheNextChangeTimeChangesNothing)
{
    SteppedClock clock;
    clock.ms = 1'800'000'000'600;
    schedule("Minutes", 5, std::nullopt);
    SteppedTimer timer;
    CSlideShow show(m_host, m_ini, timer, clock);
    show.InitSlide();
    for (const std::int64_t later : {0, 1'000, 299'000}) {
        clock.ms = 1'800'000'000'600 + later;
        EXPECT_EQ(show.GetNextChangeTime(), 1'800'000'300) << later;
        EXPECT_EQ(show.GetLastChangeTime(), 0) << "still unknown";
    }

    // A reload starts the show again: the count starts anew.
    clock.ms = 1'800'000'100'000;
    show.InitSlide();
    EXPECT_EQ(show.GetNextChangeTime(), 1'800'000'400);
}

// The program's own timer and clock: the first change of "Seconds" 10 comes 10 s after the start
// (not a tick later).
TEST_F(SlideTimingTest, TheProgramTimerChangesOnTheDueTick)
{
    schedule("Seconds", 10, std::nullopt);
    CSystemClock clock;
    CSlideShow* current = nullptr;
    CQtSlideTimer timer([&current] {
        if (current != nullptr)
            current->OnTimer();
    });
    CSlideShow show(m_host, m_ini, timer, clock);
    current = &show;
    QElapsedTimer elapsed;
    elapsed.start();
    show.InitSlide();
    ASSERT_TRUE(timer.IsActive());
    ASSERT_TRUE(waitForChange(show, 0, std::chrono::seconds(15))) << "no change within 15 s";
    EXPECT_GE(elapsed.elapsed(), 10'000);
    EXPECT_LT(elapsed.elapsed(), 11'000);
    EXPECT_EQ(lastSlide(), 1);
    timer.Stop();
}

} // namespace
