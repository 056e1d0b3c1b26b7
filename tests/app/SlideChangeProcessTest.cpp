// A slide change from end to end: real pictures indexed into the slide database, the real program
// in a private X server, the X root window read back.
#include "ProgramRunSupport.h"
#include "Schedule.h"
#include "SlidesDB.h"
#include "TestEnvironment.h"
#include "WallpaperTestSupport.h"
#include "X11TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <memory>

namespace {

const QRgb kColours[]
    = {qRgb(200, 30, 30), qRgb(30, 170, 40), qRgb(40, 60, 210), qRgb(220, 200, 20), qRgb(150, 40, 160)};

class SlideChangeProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureCoreApplication();
        writeSettings({});
        // One plain-coloured photo per slide, indexed by the real indexing run.
        const QString folder = m_env.root() + QStringLiteral("/pictures");
        QDir().mkpath(folder);
        for (int i = 0; i < 5; ++i) {
            QImage photo(800 + 40 * i, 600, QImage::Format_RGB32);
            photo.fill(kColours[i]);
            ASSERT_TRUE(photo.save(folder + QStringLiteral("/photo%1.jpg").arg(i), "JPEG", 95));
        }
        const int indexed = IndexPictureFolder(m_env, folder, "*.bmp;*.gif;*.jpg;*.jpeg;*.dib;*.png");
        ASSERT_EQ(indexed, 5);
        CSlidesDB database;
        ASSERT_TRUE(database.Load(m_env.userFolder() + QStringLiteral("/slidesdb")));
        // The walk goes in directory order; remember which colour each position shows.
        for (int position = 0; position < 5; ++position) {
            const QByteArray name = database.Table().Value(position, database.Table().ColumnIndex("filename"));
            m_colourAt.append(kColours[name.mid(5, 1).toInt()]);
        }
    }

    void TearDown() override
    {
        if (HasFailure()) {
            const QList<QByteArray> lines = m_env.readLog().split('\n');
            for (const QByteArray& line : lines) {
                if (!line.contains("\tSTACK: "))
                    std::fprintf(stderr, "log: %s\n", line.constData());
            }
        }
        for (auto& process : m_running) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    void writeSettings(const QStringList& more)
    {
        QStringList lines {QStringLiteral("loglevel=2"), QStringLiteral("stacktracesize=20"),
            QStringLiteral("StartWithWindows=false")};
        if (!more.join(QLatin1Char('\n')).contains(QStringLiteral("ScheduleType=")))
            lines << QStringLiteral("ScheduleType=Manual");
        m_env.writeSettings(lines + more);
    }

    QStringList environment() const { return RootWallpaperEnvironment(m_env); }

    int run(const QStringList& args) { return RunProgram(environment(), args).exitCode; }

    void startFirst()
    {
        m_running.push_back(std::make_unique<QProcess>());
        QProcess& first = *m_running.back();
        first.setProgram(QStringLiteral(BACKDRIFT_EXE));
        first.setArguments({QStringLiteral("-hide")});
        first.setEnvironment(environment());
        const int before = count("bAlreadyRunning: FALSE");
        first.start();
        ASSERT_TRUE(first.waitForStarted());
        // It holds the lock (and so is the first instance) once it says so.
        QElapsedTimer timer;
        timer.start();
        while (count("bAlreadyRunning: FALSE") == before && timer.elapsed() < 20000)
            QThread::msleep(5);
        // A token that matches no option returns once the instance has finished starting.
        ASSERT_EQ(run({QStringLiteral("ready?")}), 0);
    }

    int lastSlide() const
    {
        const QByteArray ini = ReadFileBytes(m_env.userFolder() + QStringLiteral("/backdrift.ini"));
        const int at = ini.indexOf("LastSlide=");
        return at < 0 ? -1 : ini.mid(at + 10, ini.indexOf('\n', at) - at - 10).trimmed().toInt();
    }

    int count(const QByteArray& needle) const { return static_cast<int>(m_env.readLog().count(needle)); }

    // The root window's background equals the slide the program composed, which shows the
    // picture expected at `position`.
    void expectRootShows(int position)
    {
        const QImage clone(m_env.userFolder() + QStringLiteral("/slide.bmp"));
        ASSERT_FALSE(clone.isNull());
        ASSERT_NE(X11Check::RootPixmap(), 0u);
        EXPECT_EQ(X11Check::RootPixmap(), X11Check::EsetrootPixmap());
        const QImage root = X11Check::Grab(X11Check::RootPixmap(), clone.rect());
        EXPECT_EQ(MaxChannelDifference(root, clone.convertToFormat(QImage::Format_RGB32)), 0);
        const QRgb centre = root.pixel(root.width() / 2, root.height() / 2);
        const QRgb expected = m_colourAt[position];
        EXPECT_LE(std::abs(qRed(centre) - qRed(expected)) + std::abs(qGreen(centre) - qGreen(expected))
                + std::abs(qBlue(centre) - qBlue(expected)),
            12)
            << "position " << position;
    }

    TestEnvironment m_env;
    QList<QRgb> m_colourAt;
    std::vector<std::unique_ptr<QProcess>> m_running;
};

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
    QElapsedTimer timer;
    timer.start();
    while (count("Next slide ready: 1") == 0 && timer.elapsed() < 20000)
        QThread::msleep(5);
    ASSERT_EQ(count("Next slide ready: 1"), 1);
    EXPECT_EQ(run({QStringLiteral("-next")}), 0);
    EXPECT_EQ(count("Slide composed ahead"), 1);
    EXPECT_EQ(lastSlide(), 1);
    expectRootShows(1);

    std::vector<std::unique_ptr<QProcess>> burst;
    for (int i = 0; i < 3; ++i) {
        burst.push_back(std::make_unique<QProcess>());
        burst.back()->setEnvironment(environment());
        burst.back()->start(QStringLiteral(BACKDRIFT_EXE), {QStringLiteral("-next")});
    }
    for (const auto& process : burst) {
        ASSERT_TRUE(process->waitForFinished(20000));
        EXPECT_EQ(process->exitCode(), 0);
    }
    EXPECT_EQ(lastSlide(), 4) << "three later starts, three changes";

    const int begun = count("Begin slide change");
    QProcess next;
    next.setEnvironment(environment());
    next.start(QStringLiteral(BACKDRIFT_EXE), {QStringLiteral("-next")});
    timer.restart();
    while (count("Begin slide change") == begun && timer.elapsed() < 20000)
        QThread::msleep(1);
    EXPECT_EQ(run({QStringLiteral("-quit")}), 0);
    ASSERT_TRUE(next.waitForFinished(20000));
    EXPECT_EQ(next.exitCode(), 0);
    ASSERT_TRUE(m_running.back()->waitForFinished(20000));
    EXPECT_EQ(lastSlide(), 0) << "the change under way when -quit came was finished and recorded";
    EXPECT_EQ(count("End slide change"), count("Begin slide change"));
    expectRootShows(0);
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
    QElapsedTimer timer;
    timer.start();
    while (lastSlide() < 2 && timer.elapsed() < 40000)
        QThread::msleep(200);
    EXPECT_EQ(lastSlide(), 2) << "two ticks, two changes";
    expectRootShows(2);
    EXPECT_EQ(run({QStringLiteral("-quit")}), 0);
}

} // namespace
