// The scheduled job's command, `backdrift -next -quit`, run as the timer runs it: a fresh process
// each time, in an X session without a session bus.
#include "tests/app/ProgramRunSupport.h"
#include "tests/common/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

// Readable failure messages for texts and lists of texts.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// This user's processes that carry `marker` in their environment, by id, with their command
// lines. Other people's work on this machine runs as the same user; the marker (a private folder
// of this test) picks out what the program and whatever it started left behind, daemons included:
// they inherit the environment.
std::map<pid_t, QByteArray> processesCarrying(const QByteArray& marker)
{
    std::map<pid_t, QByteArray> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        struct stat info
        {
        };
        if (!number || ::stat(QFile::encodeName(QStringLiteral("/proc/") + entry).constData(), &info) != 0
            || info.st_uid != ::getuid())
            continue;
        const QByteArray environment = ReadFileBytes(QStringLiteral("/proc/%1/environ").arg(entry));
        if (!environment.split('\0').contains(marker))
            continue;
        QByteArray command = ReadFileBytes(QStringLiteral("/proc/%1/cmdline").arg(entry));
        found[pid] = command.replace('\0', ' ').trimmed();
    }
    return found;
}

class SessionProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureCoreApplication();
        m_env.writeSettings({QStringLiteral("loglevel=2"), QStringLiteral("StartWithWindows=false"),
            QStringLiteral("ScheduleType=Manual")});
        const QString folder = m_env.root() + QStringLiteral("/pictures");
        QDir().mkpath(folder);
        for (int i = 0; i < 2; ++i) {
            QImage photo(320, 240, QImage::Format_RGB32);
            photo.fill(i ? Qt::darkGreen : Qt::darkBlue);
            ASSERT_TRUE(photo.save(folder + QStringLiteral("/photo%1.png").arg(i)));
        }
        ASSERT_EQ(IndexPictureFolder(m_env, folder, "*.png"), 2);
    }

    void TearDown() override
    {
        // What a failing run left behind was started by this test: end it.
        for (const auto& [pid, command] : processesCarrying(marker()))
            ::kill(pid, SIGTERM);
    }

    QByteArray marker() const { return "XDG_RUNTIME_DIR=" + QFile::encodeName(m_env.runtimeDir()); }

    // The program's environment in a session without a session bus.
    QProcessEnvironment sessionWithoutBus() const
    {
        QProcessEnvironment environment;
        for (const QString& entry : m_env.processEnvironment()) {
            const qsizetype at = entry.indexOf(QLatin1Char('='));
            environment.insert(entry.left(at), entry.mid(at + 1));
        }
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        environment.insert(QStringLiteral("BACKDRIFT_WALLPAPER_ROUTE"), QStringLiteral("x11"));
        return environment;
    }

    TestEnvironment m_env;
};

TEST_F(SessionProcessTest, FreshNextQuitRunsWithoutASessionBusLeaveNoProcessBehind)
{
    // No bus address, and the private runtime folder has no "bus" socket.
    ASSERT_FALSE(QFile::exists(m_env.runtimeDir() + QStringLiteral("/bus")));
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY"));
    const QProcessEnvironment environment = sessionWithoutBus();

    const std::map<pid_t, QByteArray> before = processesCarrying(marker());
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(BACKDRIFT_EXE), {QStringLiteral("-next"), QStringLiteral("-quit")});
        ASSERT_TRUE(process.waitForFinished(60000)) << "the run did not end";
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    }
    EXPECT_EQ(m_env.readLog().count("Begin slide change"), 3) << "each run changed the slide";

    // Whatever a run started has ended too (a daemon that forked away may take a moment).
    std::map<pid_t, QByteArray> after;
    WaitFor(
        [&] {
            after = processesCarrying(marker());
            return after == before;
        },
        10s, 50ms);
    QStringList left;
    for (const auto& [pid, command] : after) {
        if (!before.count(pid))
            left << QStringLiteral("%1 %2").arg(pid).arg(QString::fromUtf8(command));
    }
    EXPECT_TRUE(left.isEmpty()) << "left behind:\n" << left.join(QLatin1Char('\n')).toStdString();
}

TEST_F(SessionProcessTest, TheStartAtLogonHandsTheSessionToTheScheduledJob)
{
    // The job exists and the schedule type is "Task Scheduler". No user service manager runs
    // here: a systemctl first on PATH records its arguments and the values it inherited.
    m_env.writeSettings({QStringLiteral("loglevel=2"), QStringLiteral("StartWithWindows=false"),
        QStringLiteral("ScheduleType=Task Scheduler")});
    const QString units = m_env.configHome() + QStringLiteral("/systemd/user");
    QDir().mkpath(units);
    WriteFileBytes(units + QStringLiteral("/backdrift.timer"), "[Timer]\nOnCalendar=*:*:00\n");
    const QString bin = m_env.root() + QStringLiteral("/bin");
    const QString record = m_env.root() + QStringLiteral("/systemctl-calls");
    QDir().mkpath(bin);
    WriteFileBytes(bin + QStringLiteral("/systemctl"),
        QStringLiteral("#!/bin/sh\n"
                       "{ printf 'systemctl'; for a in \"$@\"; do printf ' %s' \"$a\"; done; echo\n"
                       "  for n in DISPLAY WAYLAND_DISPLAY XDG_CURRENT_DESKTOP DBUS_SESSION_BUS_ADDRESS; do\n"
                       "    printf '%s=%s\\n' \"$n\" \"$(printenv \"$n\" || echo '(unset)')\"; done\n"
                       "} >> '%1'\n")
            .arg(record)
            .toUtf8());
    ASSERT_EQ(::chmod(QFile::encodeName(bin + QStringLiteral("/systemctl")).constData(), 0755), 0);

    QProcessEnvironment environment = sessionWithoutBus();
    environment.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("Openbox"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(BACKDRIFT_EXE), {QStringLiteral("-logon")});
    ASSERT_TRUE(process.waitForFinished(60000)) << "the run did not end";
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();

    const QStringList calls = QString::fromUtf8(ReadFileBytes(record)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(calls,
        (QStringList {QStringLiteral("systemctl --user import-environment DISPLAY XDG_CURRENT_DESKTOP"),
            QStringLiteral("DISPLAY=") + environment.value(QStringLiteral("DISPLAY")),
            QStringLiteral("WAYLAND_DISPLAY=(unset)"), QStringLiteral("XDG_CURRENT_DESKTOP=Openbox"),
            QStringLiteral("DBUS_SESSION_BUS_ADDRESS=(unset)")}))
        << "the address that keeps the program from autolaunching a bus is its own";
}

} // namespace
