// The slide show's rules against a real slide database and real pictures. The wallpaper itself
// goes nowhere in these tests (no desktop route, no X server): what matters here is which slide
// becomes current, what is recorded and what the user is told.
#include "SlideShow.h"
#include "IniFile.h"
#include "Log.h"
#include "Paths.h"
#include "Schedule.h"
#include "SlidesDB.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <vector>

#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QGuiApplication& app()
{
    static int argc = 1;
    static char name[] = "test_engine";
    static char* argv[] = {name, nullptr};
    static QGuiApplication instance(argc, argv);
    return instance;
}

struct RecordingHost : ISlideShowHost
{
    void UpdateSlideInfo(const QString& status, const SlideInfo& info) override
    {
        statuses.append(status);
        infos.push_back(info);
    }
    void ShowPausedTrayIcon(bool paused) override { trayPaused.append(paused); }
    void OnWizardLaunch(int pages) override { wizards.append(pages); }
    void ReportFailure(const QString& key, const QString& text) override
    {
        failureKeys.append(key);
        failureTexts.append(text);
    }
    QStringList statuses;
    std::vector<SlideInfo> infos;
    QList<bool> trayPaused;
    QList<int> wizards;
    QStringList failureKeys;
    QStringList failureTexts;
};

// What the program logs from here on.
class LogFromHere
{
public:
    explicit LogFromHere(const CIniFile& ini)
    {
        ini.SetInt(QStringLiteral("loglevel"), 2);
        LogForTests::Reset();
        m_start = QFileInfo(GetLogFilePath()).size();
    }
    QByteArray Text() const { return ReadFileBytes(GetLogFilePath()).mid(m_start); }

private:
    qint64 m_start = 0;
};

// Root writes and reads whatever the modes say; the permission cases need an ordinary user (as
// ./test runs them).
bool modesApply()
{
    return ::geteuid() != 0;
}

// Sets an environment variable for one scope.
class EnvScope
{
public:
    EnvScope(const char* name, const QByteArray& value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_saved(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~EnvScope()
    {
        if (m_had)
            qputenv(m_name, m_saved);
        else
            qunsetenv(m_name);
    }
    EnvScope(const EnvScope&) = delete;
    EnvScope& operator=(const EnvScope&) = delete;

private:
    const char* m_name;
    bool m_had;
    QByteArray m_saved;
};

struct ManualTimer : ISlideTimer
{
    bool Start(unsigned periodMs) override
    {
        period = periodMs;
        running = true;
        ++starts;
        return true;
    }
    void Stop() override
    {
        running = false;
        ++stops;
    }
    unsigned period = 0;
    bool running = false;
    int starts = 0;
    int stops = 0;
};

struct FixedClock : IClock
{
    std::int64_t Now() const override { return now; }
    std::int64_t now = 1'800'000'000;
};

class SlideShowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app();
        qputenv("BACKDRIFT_WALLPAPER_ROUTE", "none");
        QDir(GetUserFolder(false)).removeRecursively();
        m_ini.Init(GetSettingsFilePath(), QStringLiteral("General"));
        m_ini.SetString(QStringLiteral("ScheduleType"), QStringLiteral("Manual"));
        m_ini.SetBool(QStringLiteral("StartWithWindows"), false);
    }

    // `count` real pictures in the slide list.
    void makeSlides(int count)
    {
        QList<QByteArray> lines;
        for (int i = 0; i < count; ++i) {
            const QString path = m_pictures.path() + QStringLiteral("/p%1.png").arg(i);
            QImage image(40 + i, 30, QImage::Format_RGB32);
            image.fill(qRgb(10 * i, 100, 200));
            image.save(path);
            lines.append(QFile::encodeName(path));
        }
        CSlidesDB db;
        ASSERT_TRUE(db.Load(GetSlideDatabasePath()));
        ASSERT_TRUE(db.Import(lines, false, 50));
    }

    std::unique_ptr<CSlideShow> makeShow()
    {
        auto show = std::make_unique<CSlideShow>(m_host, m_ini, m_timer, m_clock);
        show->InitSlide();
        return show;
    }

    int lastSlide() const { return m_ini.GetInt(QStringLiteral("LastSlide"), -99); }

    QTemporaryDir m_pictures;
    CIniFile m_ini;
    RecordingHost m_host;
    ManualTimer m_timer;
    FixedClock m_clock;
};

TEST_F(SlideShowTest, PositionsWrapToTheOtherEndNotModulo)
{
    makeSlides(5);
    auto show = makeShow();
    const struct
    {
        const char* what;
        int from;
        const char* direction;
        std::function<void(CSlideShow&)> step;
        int expected;
    } cases[] = {
        {"next from the last", 4, "forward", [](CSlideShow& s) { s.GoToSlideNext(); }, 0},
        {"next in reverse from the first", 0, "reverse", [](CSlideShow& s) { s.GoToSlideNext(); }, 4},
        {"an unknown direction is forward", 2, "sideways", [](CSlideShow& s) { s.GoToSlideNext(); }, 3},
        {"previous from the first", 0, "forward", [](CSlideShow& s) { s.GoToSlidePrevious(); }, 4},
        {"last", 1, "forward", [](CSlideShow& s) { s.GoToSlideLast(); }, 4},
        {"first", 3, "forward", [](CSlideShow& s) { s.GoToSlideFirst(); }, 0},
        {"far below", 2, "forward", [](CSlideShow& s) { s.GoToSlide(-7); }, 4},
        {"far beyond", 2, "forward", [](CSlideShow& s) { s.GoToSlide(10); }, 0},
        {"within", 0, "forward", [](CSlideShow& s) { s.GoToSlide(3); }, 3},
    };
    for (const auto& c : cases) {
        show->GoToSlide(c.from);
        show->SetSlideDirection(QString::fromLatin1(c.direction));
        c.step(*show);
        EXPECT_EQ(show->GetSlideCurrent(), c.expected) << c.what;
        EXPECT_EQ(lastSlide(), c.expected) << c.what;
    }
}

TEST_F(SlideShowTest, RandomDrawsEvenlyOverEveryOtherSlide)
{
    makeSlides(5);
    auto show = makeShow();
    show->SetSlideDirection(QStringLiteral("random"));
    show->SeedRandom(7);
    std::map<int, int> drawn;
    for (int i = 0; i < 400; ++i) {
        const int before = show->GetSlideCurrent();
        show->GoToSlideNext();
        ASSERT_NE(show->GetSlideCurrent(), before) << "never the current slide again";
        ++drawn[show->GetSlideCurrent()];
    }
    ASSERT_EQ(drawn.size(), 5u) << "the last slide is drawn too";
    for (const auto& [position, times] : drawn)
        EXPECT_GT(times, 50) << "position " << position << " drawn " << times << " times of 400";
}

TEST_F(SlideShowTest, RandomWithOneOrTwoSlides)
{
    makeSlides(2);
    auto show = makeShow();
    show->SetSlideDirection(QStringLiteral("random"));
    for (int i = 0; i < 6; ++i) {
        const int before = show->GetSlideCurrent();
        show->GoToSlideNext();
        EXPECT_EQ(show->GetSlideCurrent(), 1 - before) << "two slides alternate";
    }
}

TEST_F(SlideShowTest, RandomWithOneSlideStaysOnIt)
{
    makeSlides(1);
    auto show = makeShow();
    show->SetSlideDirection(QStringLiteral("random"));
    show->GoToSlideNext();
    EXPECT_EQ(show->GetSlideCurrent(), 0);
    EXPECT_EQ(lastSlide(), 0);
}

TEST_F(SlideShowTest, ThePauseGateChangesAndWritesNothing)
{
    makeSlides(3);
    m_ini.SetString(QStringLiteral("ScheduleType"), QStringLiteral("Seconds"));
    auto show = makeShow();
    show->GoToSlide(1);
    EXPECT_FALSE(show->SlidePause(true));
    EXPECT_EQ(m_host.trayPaused, QList<bool> {true});
    const QByteArray settings = ReadFileBytes(GetSettingsFilePath());
    const QByteArray clone = ReadFileBytes(GetSlideClonePath());
    m_host.statuses.clear();
    m_clock.now += 3600;
    show->GoToSlideNext();
    show->GoToSlide(2);
    show->GoToSlideLast();
    show->OnTimer();
    EXPECT_EQ(show->GetSlideCurrent(), 1);
    EXPECT_EQ(ReadFileBytes(GetSettingsFilePath()), settings);
    EXPECT_EQ(ReadFileBytes(GetSlideClonePath()), clone);
    EXPECT_TRUE(m_host.statuses.isEmpty());
    EXPECT_TRUE(show->SlidePause(false));
    EXPECT_EQ(m_host.trayPaused, (QList<bool> {true, false}));
    show->GoToSlideNext();
    EXPECT_EQ(show->GetSlideCurrent(), 2);
}

TEST_F(SlideShowTest, AChangeRecordsPositionAndTimeEvenWhenTheWallpaperFails)
{
    makeSlides(3);
    // The real X11 root route, pointed at a display that does not exist: setting the wallpaper
    // fails.
    const EnvScope route("BACKDRIFT_WALLPAPER_ROUTE", "x11");
    const EnvScope display("DISPLAY", ":" + QByteArray::number(500 + ::getpid() % 1000));
    auto show = makeShow();
    const LogFromHere log(m_ini);
    m_host.statuses.clear();
    m_host.infos.clear();
    m_clock.now = 1'800'000'123;
    show->GoToSlide(2);
    const QByteArray text = log.Text();
    EXPECT_TRUE(text.contains("ERROR: Setting slide without AD failed")) << text.constData();
    EXPECT_TRUE(text.contains("ERROR: Failed slide: " + QFile::encodeName(m_pictures.path()) + "/p2.png"));
    // The change is recorded all the same, and the show goes on from there.
    EXPECT_EQ(show->GetSlideCurrent(), 2);
    EXPECT_EQ(lastSlide(), 2);
    EXPECT_EQ(m_ini.GetString(QStringLiteral("LastChange")), Schedule::FormatChangeTime(1'800'000'123));
    EXPECT_EQ(show->GetLastChangeTime(), 1'800'000'123);
    EXPECT_EQ(m_host.statuses, (QStringList {QStringLiteral("LOADING"), QString()}));
    // The panel gets the slide as a value: while loading still the one shown before, then the new one.
    ASSERT_EQ(m_host.infos.size(), 2u);
    EXPECT_EQ(m_host.infos[0].position, 0);
    EXPECT_EQ(m_host.infos[1].title, QStringLiteral("p2"));
    EXPECT_EQ(m_host.infos[1].position, 2);
    EXPECT_EQ(m_host.infos[1].count, 3);
    EXPECT_EQ(m_host.infos[1].lastChange, 1'800'000'123);
    EXPECT_GT(QImage(GetSlideClonePath()).width(), 0) << "the slide was composed";
    EXPECT_TRUE(m_host.failureKeys.isEmpty()) << "a desktop that refuses one slide is no failure of the user folder";
    show->GoToSlideNext();
    EXPECT_EQ(lastSlide(), 0);
}

// slide.bmp or the settings file cannot be written (a read-only user folder, a full disk): the
// user hears of it once, and this run keeps its position in memory.
TEST_F(SlideShowTest, AnUnwritableUserFolderIsSaidOnceAndTheShowGoesOnInMemory)
{
    struct Case
    {
        const char* what;
        QString inTheWay;     // a file of the user folder that a folder takes the place of
        bool settingsWritten; // the position still reaches the settings file
    };
    const QString folder = GetUserFolder(true);
    std::vector<Case> cases = {
        {"slide.bmp cannot be replaced", GetSlideClonePath(), true},
        {"the settings file cannot be replaced", GetSettingsFilePath(), false},
    };
    if (modesApply())
        cases.push_back({"read-only user folder", QString(), false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        makeSlides(4);
        m_host = RecordingHost {};
        auto show = makeShow();
        show->GoToSlide(0);
        const QByteArray oldClone = ReadFileBytes(GetSlideClonePath());
        ASSERT_FALSE(oldClone.isEmpty());
        const QString kept = c.inTheWay + QStringLiteral(".kept");
        if (c.inTheWay.isEmpty()) {
            ::chmod(QFile::encodeName(folder), 0500);
        } else {
            ASSERT_TRUE(QFile::rename(c.inTheWay, kept));
            ASSERT_TRUE(QDir().mkpath(c.inTheWay + QStringLiteral("/in-the-way")));
        }

        show->GoToSlide(1);
        show->GoToSlideNext();
        EXPECT_EQ(show->GetSlideCurrent(), 2) << "the position goes on in memory";
        ASSERT_FALSE(m_host.failureKeys.isEmpty()) << "the user is told";
        EXPECT_EQ(m_host.failureKeys.count(m_host.failureKeys.first()), m_host.failureKeys.size())
            << "under one key, so it is said once: " << m_host.failureKeys.join(' ').toStdString();
        EXPECT_TRUE(m_host.failureTexts.first().contains(folder)) << m_host.failureTexts.first().toStdString();
        EXPECT_TRUE(m_host.wizards.isEmpty());

        if (c.inTheWay.isEmpty()) {
            ::chmod(QFile::encodeName(folder), 0700);
            EXPECT_EQ(ReadFileBytes(GetSlideClonePath()), oldClone) << "the old slide stays";
        } else {
            QDir(c.inTheWay).removeRecursively();
            QFile::rename(kept, c.inTheWay);
        }
        EXPECT_EQ(lastSlide(), c.settingsWritten ? 2 : 0);
    }
}

// A database that cannot be opened or read now is an error the user hears of, never an empty
// slide list: no wizard, nothing changes, and the file is left exactly as it is.
TEST_F(SlideShowTest, ADatabaseThatCannotBeReadIsReportedNotTakenForAnEmptyList)
{
    struct Case
    {
        const char* what;
        std::function<void(const QString& path)> breakIt;
        std::function<void(const QString& path)> repair;
    };
    const QString folder = GetUserFolder(true);
    std::vector<Case> cases = {
        {"a folder in its place",
            [](const QString& path) {
                QFile::rename(path, path + QStringLiteral(".kept"));
                QDir().mkpath(path + QStringLiteral("/in-the-way"));
            },
            [](const QString& path) {
                QDir(path).removeRecursively();
                QFile::rename(path + QStringLiteral(".kept"), path);
            }},
    };
    if (modesApply()) {
        cases.push_back({"no permission to read it", [](const QString& path) { QFile::setPermissions(path, {}); },
            [](const QString& path) { QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner); }});
        cases.push_back({"read-only user folder", [&](const QString&) { ::chmod(QFile::encodeName(folder), 0500); },
            [&](const QString&) { ::chmod(QFile::encodeName(folder), 0700); }});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        makeSlides(3);
        m_ini.SetInt(QStringLiteral("LastSlide"), 1);
        const QString path = GetSlideDatabasePath();
        const QByteArray database = ReadFileBytes(path);
        const QStringList databaseFiles = {QStringLiteral("slidesdb*")};
        const QStringList filesBefore = QDir(folder).entryList(databaseFiles, QDir::AllEntries | QDir::Hidden);
        m_host = RecordingHost {};
        c.breakIt(path);

        auto show = makeShow();
        show->GoToSlideNext();
        show->OnTimer();
        EXPECT_TRUE(m_host.wizards.isEmpty()) << "no wizard";
        ASSERT_EQ(m_host.failureKeys.size(), 1);
        EXPECT_TRUE(m_host.failureTexts.first().contains(path)) << m_host.failureTexts.first().toStdString();
        EXPECT_EQ(show->SlidesDB(), nullptr);

        c.repair(path);
        EXPECT_EQ(lastSlide(), 1) << "no change";
        EXPECT_EQ(ReadFileBytes(path), database) << "the file is untouched";
        EXPECT_EQ(QDir(folder).entryList(databaseFiles, QDir::AllEntries | QDir::Hidden), filesBefore)
            << "nothing moved aside or made";

        // Readable again: the next initialisation (-reload) reads it.
        show->InitSlide();
        ASSERT_NE(show->SlidesDB(), nullptr);
        EXPECT_EQ(show->SlidesDB()->Count(), 3);
        EXPECT_TRUE(m_host.wizards.isEmpty());
        EXPECT_EQ(show->GetSlideCurrent(), 1);
    }
}

TEST_F(SlideShowTest, AnEmptySlideListOpensTheWizardAndTouchesNothing)
{
    m_ini.SetInt(QStringLiteral("LastSlide"), 4);
    m_ini.SetString(QStringLiteral("ScheduleType"), QStringLiteral("Minutes"));
    auto show = makeShow();
    EXPECT_EQ(m_host.wizards, QList<int> {WizardPages::All});
    EXPECT_EQ(m_timer.starts + m_timer.stops, 0) << "the timer is neither started nor stopped";
    show->GoToSlideNext();
    EXPECT_EQ(lastSlide(), 4);
    EXPECT_FALSE(QFile::exists(GetSlideClonePath()));
}

TEST_F(SlideShowTest, InitSlideContinuesWhereTheLastRunStopped)
{
    makeSlides(4);
    m_ini.SetInt(QStringLiteral("LastSlide"), 2);
    m_ini.SetString(QStringLiteral("LastChange"), QStringLiteral("03/07/2026 14:05:09"));
    auto show = makeShow();
    EXPECT_EQ(show->GetSlideCurrent(), 2);
    EXPECT_EQ(show->GetLastChangeTime(), Schedule::MakeTime(QStringLiteral("03/07/2026 14:05:09")));
    EXPECT_EQ(m_host.statuses, QStringList {QString()});
    show->GoToSlideNext();
    EXPECT_EQ(lastSlide(), 3);

    for (const char* invalid : {"12/31/1969 23:59:59", "yesterday", ""}) {
        m_ini.SetString(QStringLiteral("LastChange"), QString::fromLatin1(invalid));
        show->InitSlide();
        EXPECT_EQ(show->GetLastChangeTime(), 0) << invalid;
    }
    // A list that has shrunk since: the next change wraps to the first slide.
    m_ini.SetInt(QStringLiteral("LastSlide"), 9);
    show->InitSlide();
    show->GoToSlideNext();
    EXPECT_EQ(lastSlide(), 0);
}

TEST_F(SlideShowTest, TimedSchedulesChangeOnTheirTicks)
{
    makeSlides(3);
    struct Case
    {
        const char* type;
        int interval;
        unsigned period;
        QList<int> tickSeconds; // seconds after the last change at which ticks arrive
        QList<bool> changes;    // whether each tick changes the slide
    };
    const Case cases[] = {
        {"Seconds", 5, 10000, {10, 20, 30}, {true, true, true}},
        {"Seconds", 600, 60000, {60, 120}, {true, true}},
        {"Minutes", 5, 60000, {60, 120, 240, 300, 360, 600}, {false, false, false, true, false, true}},
        {"Minutes", 0, 60000, {60, 120}, {true, true}},
        {"Hours", 1, 60000, {1800, 3600, 3660}, {false, true, false}},
    };
    for (const Case& c : cases) {
        m_ini.SetString(QStringLiteral("ScheduleType"), QString::fromLatin1(c.type));
        m_ini.SetInt(QStringLiteral("Interval"), c.interval);
        const std::int64_t start = 1'800'000'000;
        m_clock.now = start;
        m_ini.SetString(QStringLiteral("LastChange"), Schedule::FormatChangeTime(start));
        auto show = makeShow();
        EXPECT_TRUE(m_timer.running) << c.type;
        EXPECT_EQ(m_timer.period, c.period) << c.type << c.interval;
        std::int64_t lastChange = start;
        for (int i = 0; i < c.tickSeconds.size(); ++i) {
            m_clock.now = start + c.tickSeconds[i];
            const int before = show->GetSlideCurrent();
            show->OnTimer();
            const bool changed = show->GetSlideCurrent() != before;
            EXPECT_EQ(changed, c.changes[i]) << c.type << " " << c.interval << " tick at +" << c.tickSeconds[i];
            if (changed)
                lastChange = m_clock.now;
            EXPECT_EQ(show->GetLastChangeTime(), lastChange);
        }
    }
}

TEST_F(SlideShowTest, LastChangeAbsentInTheFutureOrLongAgo)
{
    makeSlides(3);
    m_ini.SetString(QStringLiteral("ScheduleType"), QStringLiteral("Hours"));
    m_ini.SetInt(QStringLiteral("Interval"), 1);
    const std::int64_t now = 1'800'000'000;
    m_clock.now = now;

    // Absent: the first computation makes now the last change; the first change an hour later.
    auto show = makeShow();
    EXPECT_EQ(show->GetNextChangeTime(), now + 3600);
    m_clock.now = now + 3599;
    show->OnTimer();
    EXPECT_EQ(show->GetSlideCurrent(), 0);
    m_clock.now = now + 3600;
    show->OnTimer();
    EXPECT_EQ(show->GetSlideCurrent(), 1);

    // In the future: nothing until that time plus the interval.
    m_clock.now = now;
    m_ini.SetString(QStringLiteral("LastChange"), Schedule::FormatChangeTime(now + 7200));
    show->InitSlide();
    m_clock.now = now + 7200 + 3599;
    show->OnTimer();
    EXPECT_EQ(show->GetSlideCurrent(), 1);
    m_clock.now = now + 7200 + 3600;
    show->OnTimer();
    EXPECT_EQ(show->GetSlideCurrent(), 2);

    // "Days" changed yesterday at this time: the first tick after start changes.
    m_ini.SetString(QStringLiteral("ScheduleType"), QStringLiteral("Days"));
    m_clock.now = now;
    m_ini.SetString(QStringLiteral("LastChange"), Schedule::FormatChangeTime(now - 86400));
    show->InitSlide();
    m_clock.now = now + 60;
    show->OnTimer();
    EXPECT_EQ(show->GetSlideCurrent(), 0);
}

TEST_F(SlideShowTest, UntimedSchedulesStopTheTimer)
{
    makeSlides(2);
    for (const char* type : {"Manual", "Logon", "Task Scheduler", "Weekly"}) {
        m_ini.SetString(QStringLiteral("ScheduleType"), QString::fromLatin1(type));
        m_timer = ManualTimer {};
        auto show = makeShow();
        EXPECT_FALSE(m_timer.running) << type;
        EXPECT_EQ(m_timer.stops, 1) << type;
        EXPECT_EQ(show->GetNextChangeTime(), 0) << type;
    }
}

TEST_F(SlideShowTest, SlideInfoComesFromTheInMemoryList)
{
    makeSlides(2);
    auto show = makeShow();
    QByteArray path;
    QString style;
    show->GetSlideInfo(1, path, style);
    EXPECT_EQ(path, QFile::encodeName(m_pictures.path() + QStringLiteral("/p1.png")));
    EXPECT_TRUE(style.isEmpty());
    show->GetSlideInfo(2, path, style);
    EXPECT_TRUE(path.isEmpty());
    show->GetSlideInfo(-1, path, style);
    EXPECT_TRUE(path.isEmpty());
}

} // namespace
