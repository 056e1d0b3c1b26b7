#pragma once

// The fixture of the slide-change tests of the real program: five plain-coloured photos indexed by
// the real indexing run, the program in a private X server, the root window read back.
#include "tests/app/ProgramRunSupport.h"
#include "tests/common/TestEnvironment.h"
#include "tests/desktop/X11TestSupport.h"
#include "tests/picture/PictureTestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include "store/SlidesDB.h"

#include <memory>
#include <vector>

inline const QRgb kColours[]
    = {qRgb(200, 30, 30), qRgb(30, 170, 40), qRgb(40, 60, 210), qRgb(220, 200, 20), qRgb(150, 40, 160)};

class SlideProcessTest : public ::testing::Test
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
        if (HasFailure())
            PrintLog(m_env);
        KillRunning(m_running);
    }

    void writeSettings(const QStringList& more)
    {
        QStringList lines {QStringLiteral("loglevel=2"), QStringLiteral("stacktracesize=20"),
            QStringLiteral("StartWithWindows=false")};
        if (!more.join(QLatin1Char('\n')).contains(QStringLiteral("ScheduleType=")))
            lines << QStringLiteral("ScheduleType=Manual");
        m_env.writeSettings(lines + more);
    }

    QStringList environment() const { return RootWallpaperEnvironment(m_env) + m_extraEnvironment; }

    int run(const QStringList& args) { return RunProgram(environment(), args).exitCode; }

    void startFirst()
    {
        const int before = count("bAlreadyRunning: FALSE");
        m_running.push_back(StartProgram(environment(), {QStringLiteral("-hide")}));
        ASSERT_TRUE(m_running.back()->waitForStarted());
        // It holds the lock (and so is the first instance) once it says so.
        WaitFor([&] { return count("bAlreadyRunning: FALSE") != before; }, std::chrono::seconds(20),
            std::chrono::milliseconds(5));
        // A token that matches no option returns once the instance has finished starting.
        ASSERT_EQ(run({QStringLiteral("ready?")}), 0);
    }

    int lastSlide() const
    {
        const QByteArray ini = ReadFileBytes(m_env.userFolder() + QStringLiteral("/backdrift.ini"));
        const int at = ini.indexOf("LastSlide=");
        return at < 0 ? -1 : ini.mid(at + 10, ini.indexOf('\n', at) - at - 10).trimmed().toInt();
    }

    int count(const QByteArray& needle) const { return LogCount(m_env, needle); }

    bool rootShowsSlide() const { return X11Check::RootShowsFile(m_env.userFolder() + QStringLiteral("/slide.bmp")); }

    // The root window's background equals the slide the program composed, which shows the
    // picture expected at `position`.
    void expectRootShows(int position) { expectMonitorShows(QStringLiteral("slide.bmp"), QPoint(0, 0), position); }

    // The part of the root window at `at` equals the slide `file` of the user folder, which shows
    // the picture expected at `position`.
    void expectMonitorShows(const QString& file, const QPoint& at, int position)
    {
        const QImage clone(m_env.userFolder() + QLatin1Char('/') + file);
        ASSERT_FALSE(clone.isNull()) << qPrintable(file);
        ASSERT_NE(X11Check::RootPixmap(), 0u);
        EXPECT_EQ(X11Check::RootPixmap(), X11Check::EsetrootPixmap());
        const QImage root = X11Check::Grab(X11Check::RootPixmap(), QRect(at, clone.size()));
        EXPECT_EQ(MaxChannelDifference(root, clone.convertToFormat(QImage::Format_RGB32)), 0) << qPrintable(file);
        const QRgb centre = root.pixel(root.width() / 2, root.height() / 2);
        const QRgb expected = m_colourAt[position];
        EXPECT_LE(std::abs(qRed(centre) - qRed(expected)) + std::abs(qGreen(centre) - qGreen(expected))
                + std::abs(qBlue(centre) - qBlue(expected)),
            12)
            << qPrintable(file) << " position " << position;
    }

    TestEnvironment m_env;
    QStringList m_extraEnvironment; // for every run of the program
    QList<QRgb> m_colourAt;
    std::vector<std::unique_ptr<QProcess>> m_running;
};
