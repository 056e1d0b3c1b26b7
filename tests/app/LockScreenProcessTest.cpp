// The lock screen with the real program on the GNOME route, through the real dconf service on a
// private session bus: with "LockScreenToo" its picture follows every change, without it the lock
// screen is left alone.
#include "tests/app/ProgramRunSupport.h"
#include "tests/common/TestEnvironment.h"
#include "tests/desktop/SessionBus.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>

using namespace std::chrono_literals;

namespace {

// Returns the value as the tool prints it: a string keeps its surrounding quotes, and only the
// line end is trimmed off.
QString gsettings(const char* schema, const char* key)
{
    const ToolRun get = RunTool(
        QStringLiteral("gsettings"), {QStringLiteral("get"), QLatin1String(schema), QLatin1String(key)}, {}, 20000);
    return QString::fromUtf8(get.output).trimmed();
}

QString lockPicture()
{
    return gsettings("org.gnome.desktop.screensaver", "picture-uri");
}

QString background()
{
    return gsettings("org.gnome.desktop.background", "picture-uri");
}

// The file a stored URI names.
QString fileOf(const QString& value)
{
    return QUrl(value.mid(1, value.size() - 2)).toLocalFile();
}

class LockScreenProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureCoreApplication();
        // Started within the test's folders, so the dconf service writes where the program and
        // gsettings read.
        m_bus.emplace();
        ASSERT_TRUE(m_bus->IsRunning());
        writeSettings(false);
        const QString folder = m_env.root() + QStringLiteral("/pictures");
        QDir().mkpath(folder);
        for (int i = 0; i < 2; ++i) {
            QImage photo(640, 480, QImage::Format_RGB32);
            // Two plain but different colours, so the slides composed from them differ as well.
            photo.fill(i == 0 ? qRgb(200, 30, 30) : qRgb(30, 30, 200));
            ASSERT_TRUE(photo.save(folder + QStringLiteral("/photo%1.jpg").arg(i), "JPEG", 95));
        }
        ASSERT_EQ(IndexPictureFolder(m_env, folder, "*.jpg"), 2);
    }

    void writeSettings(bool lockScreenToo)
    {
        m_env.writeSettings({QStringLiteral("loglevel=2"), QStringLiteral("StartWithWindows=false"),
            QStringLiteral("ScheduleType=Manual"),
            QStringLiteral("LockScreenToo=") + (lockScreenToo ? QStringLiteral("true") : QStringLiteral("false"))});
    }

    // One change in a run of its own.
    void change(bool lockScreenToo)
    {
        // Written before the program starts, since the run takes its options from the file;
        // "-quit" then ends the run, so the next call starts a new process with new settings.
        writeSettings(lockScreenToo);
        const ProgramRun run
            = RunProgram(m_env.processEnvironment() + QStringList {QStringLiteral("BACKDRIFT_WALLPAPER_ROUTE=gnome")},
                {QStringLiteral("-next"), QStringLiteral("-quit")});
        ASSERT_EQ(run.exitCode, 0) << run.errors.constData();
    }

    void TearDown() override
    {
        // The log is printed only for a failed test, and here because the test's folders still
        // exist at this point.
        if (HasFailure())
            PrintLog(m_env);
    }

    TestEnvironment m_env;
    // Declared after the environment, so it is destroyed first: the bus ends while the folders its
    // services write to are still there. It is optional because it may start only in SetUp().
    std::optional<PrivateSessionBus> m_bus;
};

TEST_F(LockScreenProcessTest, TheLockScreenFollowsEachChangeOnlyWhenAskedTo)
{
    const QString untouched = lockPicture();
    QString wallpaper = background();
    change(false);
    EXPECT_NE(background(), wallpaper) << "the desktop follows the change";
    EXPECT_EQ(lockPicture(), untouched) << "the lock screen is left alone";

    QString previous = untouched;
    // The first round compares with the value from before any run, the second with the first
    // round's value, so a fixed file name would fail in the second.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        wallpaper = background();
        change(true);
        EXPECT_NE(background(), wallpaper);
        const QString value = lockPicture();
        EXPECT_NE(value, previous) << "a new name at every change";
        const QString file = fileOf(value);
        EXPECT_EQ(QFileInfo(file).absolutePath(), m_env.userFolder() + QStringLiteral("/lock"));
        EXPECT_EQ(ReadFileBytes(file), ReadFileBytes(m_env.userFolder() + QStringLiteral("/slide.bmp")))
            << "the slide composed for the primary screen";
        previous = value;
    }

    // Turning the option off again keeps the last lock picture; the value from before the first
    // run does not come back.
    change(false);
    EXPECT_EQ(lockPicture(), previous);
}

} // namespace
