// The real program in real processes: a first instance in a private X server and later starts
// that forward their command lines to it.
#include "base/CommandLineText.h"
#include "core/InstanceChannel.h"
#include "tests/app/ProgramRunSupport.h"
#include "tests/common/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRect>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Each test gets a new fixture, with its own folders and log. Processes put into m_running belong
// to the fixture, so a test may keep a plain pointer to one until it ends.
class ProcessTest : public ::testing::Test
{
protected:
    void SetUp() override { m_env.writeSettings(settings()); }
    // Tests with settings of their own pass them as `more`, so the two lines here stand in those
    // files too.
    static QStringList settings(const QStringList& more = {})
    {
        return QStringList {QStringLiteral("loglevel=2"), QStringLiteral("stacktracesize=50")} + more;
    }

    // Runs even when an ASSERT has left the test early, so an instance that never got its -quit
    // does not outlive the test.
    void TearDown() override { KillRunning(m_running); }

    std::unique_ptr<QProcess> startProcess(const QStringList& args, const QStringList& extraEnv = {})
    {
        return StartProgram(m_env.processEnvironment() + extraEnv, args);
    }

    // Starts the first instance and waits until it serves forwarded command lines.
    QProcess* startFirst(const QStringList& args = {QStringLiteral("-hide")})
    {
        // The log collects the lines of all instances of a test, so the wait is for one line more
        // than before this start. After a killed first instance the count is 1, and the new one is
        // up when it reaches 2.
        const int before = count("bAlreadyRunning: FALSE");
        m_running.push_back(startProcess(args));
        QProcess* process = m_running.back().get();
        EXPECT_TRUE(process->waitForStarted());
        // A socket left by a killed instance may still lie there: wait for this process's own.
        EXPECT_TRUE(WaitFor([&] { return count("bAlreadyRunning: FALSE") > before; }));
        // The lock decides who is first before the socket is there to take command lines, so both
        // are waited for.
        EXPECT_TRUE(WaitFor([&] { return QFile::exists(QString::fromStdString(paths().socket)); }));
        // A token that matches no option: it returns once the instance has finished starting.
        EXPECT_EQ(runSecond({QStringLiteral("ready?")}), 0);
        // The pointer survives further starts: a growing vector moves the unique_ptrs, not the
        // processes they own. The "ready?" start above has by now added one "bAlreadyRunning:
        // TRUE" to the log, which tests that count such lines must include.
        return process;
    }

    // A later start: runs to its end and returns its exit code.
    int runSecond(const QStringList& args, const QStringList& extraEnv = {})
    {
        // A start that hangs for 20 s is killed and gives -1, so a test that expects 0 fails
        // instead of blocking. The two texts below are replaced by each call and have to be read
        // before the next one.
        const ProgramRun run = RunProgram(m_env.processEnvironment() + extraEnv, args, 20000);
        m_lastStdErr = run.errors;
        m_lastStdOut = run.output;
        return run.exitCode;
    }

    InstancePaths paths() const { return InstanceFiles(m_env); }

    QByteArray log() const { return m_env.readLog(); }
    // Counts over the whole log of the test, across restarts, so a test with two first instances
    // expects the sum.
    int count(const QByteArray& needle) const { return LogCount(m_env, needle); }

    static QByteArray xdotool(const QStringList& args)
    {
        return RunTool(QStringLiteral("xdotool"), args, {}, 10000).output;
    }
    // With one window this is its bare id, which xdotool takes as an argument; several ids would
    // be joined by line breaks.
    static QString visibleMainWindow() { return VisibleWindows(QStringLiteral("Backdrift")).join(QLatin1Char('\n')); }
    static bool mainWindowVisible() { return !visibleMainWindow().isEmpty(); }

    // WindowPosMain in the settings file as left, top, right, bottom.
    QRect storedPosition() const
    {
        // The 14 skipped below is the length of "WindowPosMain=". A line
        // "WindowPosMain=210,160,630,280" gives the corners (210,160) and (630,280). A missing
        // entry, or one without exactly four parts, gives a null rectangle whose corner is (0,0),
        // so the position checks fail rather than crash.
        const QByteArray ini = ReadFileBytes(m_env.userFolder() + QStringLiteral("/backdrift.ini"));
        const int at = ini.indexOf("WindowPosMain=");
        const QList<QByteArray> parts = ini.mid(at + 14, ini.indexOf('\n', at) - at - 14).trimmed().split(',');
        if (at < 0 || parts.size() != 4)
            return {};
        return QRect(QPoint(parts[0].toInt(), parts[1].toInt()), QPoint(parts[2].toInt(), parts[3].toInt()));
    }

    TestEnvironment m_env;
    std::vector<std::unique_ptr<QProcess>> m_running;
    QByteArray m_lastStdErr;
    QByteArray m_lastStdOut;
};

TEST_F(ProcessTest, QuitEndsTheFirstInstanceBeforeTheSecondReturns)
{
    QProcess* first = startFirst({QStringLiteral("-show")});
    EXPECT_EQ(runSecond({QStringLiteral("-quit")}), 0);
    // The lock is free only once the first instance's process has ended.
    CInstanceLock lock;
    // Tried once, without waiting: if the -quit start returned while the first instance still held
    // the lock, this would fail.
    EXPECT_TRUE(lock.TryAcquire(paths().lock));
    EXPECT_TRUE(first->waitForFinished(5000));
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_EQ(count("CBackdriftApp::InitInstance(): bAlreadyRunning: FALSE"), 1);
    EXPECT_EQ(count("CBackdriftApp::InitInstance(): bAlreadyRunning: TRUE"), 2); // "ready?" and "-quit"
    EXPECT_EQ(count("Backdrift found: TRUE"), 2);
    EXPECT_EQ(count("New command line: -quit"), 1);
    EXPECT_EQ(count("WindowPosMain="), 0) << "the log does not hold settings";
    // The position is written to the settings file at the latest when the instance quits, and the
    // line above makes sure it was not copied into the log.
    EXPECT_TRUE(ReadFileBytes(m_env.userFolder() + QStringLiteral("/backdrift.ini")).contains("WindowPosMain="));
}

TEST_F(ProcessTest, TheVisibleFlagDecidesWhatTheLastOptionLeaves)
{
    // Three forwarded lines follow one another on the same instance, each starting from the
    // visibility the last one left, so their order matters.
    startFirst();
    EXPECT_FALSE(mainWindowVisible()) << "a fresh instance started with -hide stays hidden";
    EXPECT_EQ(runSecond({QStringLiteral("-hide"), QStringLiteral("-show")}), 0);
    // Polled, because the X server maps and unmaps windows on its own time, after the later start
    // has already returned.
    EXPECT_TRUE(WaitFor([] { return mainWindowVisible(); }, 3s));
    EXPECT_EQ(runSecond({QStringLiteral("-show"), QStringLiteral("-hide")}), 0);
    EXPECT_TRUE(WaitFor([] { return !mainWindowVisible(); }, 3s));
    EXPECT_EQ(runSecond({}), 0) << "an empty command line shows the window";
    EXPECT_TRUE(WaitFor([] { return mainWindowVisible(); }, 3s));
    // One blank argument is not an empty command line: that would show the window, while this
    // leaves it as it is.
    EXPECT_EQ(runSecond({QStringLiteral(" ")}), 0) << "only blanks: nothing happens";
    EXPECT_TRUE(mainWindowVisible());
    EXPECT_EQ(runSecond({QStringLiteral("-quit")}), 0);
}

TEST_F(ProcessTest, ALongCommandLineArrivesCut)
{
    startFirst();
    // 6 characters and 294 nines make 300. The cut keeps 259, that is "-goto " and 253 nines, and
    // the line end in `expected` proves that nothing follows them. All are ASCII, so bytes and
    // characters agree.
    const QString longArgument = QStringLiteral("-goto ") + QString(294, QLatin1Char('9'));
    EXPECT_EQ(runSecond({longArgument}), 0);
    const QByteArray expected = "New command line: " + longArgument.toUtf8().left(259) + "\r\n";
    EXPECT_EQ(count(expected), 1);
    EXPECT_EQ(runSecond({QStringLiteral("-quit")}), 0);
}

TEST_F(ProcessTest, TwentyStartsAtOnceMakeOneFirstInstanceAndRunEveryCommand)
{
    // Which of the twenty becomes the first instance is open, so the test looks at totals and not
    // at a particular process.
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int n = 1; n <= 20; ++n)
        processes.push_back(startProcess({QStringLiteral("-hide"), QStringLiteral("-goto"), QString::number(n)}));
    // Every start but one ends by itself once its command line has run.
    EXPECT_TRUE(WaitFor([&] { return count("Backdrift found: TRUE") == 19; }, 30s));
    // The first instance keeps running and may sit anywhere in the list, where it costs one wait
    // of 2 s. Once 19 have ended, the rest is asked without waiting.
    int ended = 0;
    for (auto& process : processes)
        ended += process->waitForFinished(ended == 19 ? 0 : 2000) ? 1 : 0;
    EXPECT_EQ(ended, 19);
    EXPECT_EQ(count("bAlreadyRunning: FALSE"), 1);
    EXPECT_EQ(count("bAlreadyRunning: TRUE"), 19);
    EXPECT_EQ(count("Backdrift found: TRUE"), 19);
    // The log counts slides from 0: -goto 1 appears as GoToSlide(0) and -goto 20 as GoToSlide(19).
    // Exactly one line for each shows that no command was lost or run twice, the first instance's
    // own included.
    for (int n = 1; n <= 20; ++n)
        EXPECT_EQ(count("CBackdriftDlg::GoToSlide(" + QByteArray::number(n - 1) + ")\r\n"), 1) << n;
    EXPECT_EQ(runSecond({QStringLiteral("-quit")}), 0);
    // waitForFinished returns false for a process already known to have ended, so the state is
    // asked first.
    for (auto& process : processes)
        EXPECT_TRUE(process->state() == QProcess::NotRunning || process->waitForFinished(5000));
}

TEST_F(ProcessTest, AKilledInstanceHandsOverToTheNextStart)
{
    QProcess* first = startFirst();
    ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
    // SIGKILL leaves the program no chance to clean up. Waiting here makes sure it is gone before
    // the next start looks for a running instance.
    first->waitForFinished(5000);
    ASSERT_TRUE(QFile::exists(QString::fromStdString(paths().socket))) << "the dead instance's socket is left behind";

    startFirst({QStringLiteral("-hide")});
    // Two first instances in one log: the dead one and its successor, which was not misled by the
    // socket file.
    EXPECT_EQ(count("bAlreadyRunning: FALSE"), 2);
    EXPECT_EQ(runSecond({QStringLiteral("-goto"), QStringLiteral("7")}), 0);
    EXPECT_EQ(count("CBackdriftDlg::GoToSlide(6)"), 1);
    EXPECT_EQ(runSecond({QStringLiteral("-quit")}), 0);
}

TEST_F(ProcessTest, BadClientsDoNotDisturbTheRunningInstance)
{
    QProcess* first = startFirst();
    // Plain text, a "BDFW" start followed by four 0xff bytes, and a large block. The explicit size
    // 4 takes exactly those bytes.
    const QByteArray frames[] = {
        QByteArray("garbage that is not a frame\n"),
        QByteArray("BDFW") + QByteArray("\xff\xff\xff\xff", 4),
        QByteArray(100000, 'z'),
    };
    for (const QByteArray& frame : frames) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, paths().socket.data(), paths().socket.size());
        // From the second round on, this also shows that the instance still listens after the bad
        // client before it. The send below neither blocks when the instance stops reading nor
        // raises SIGPIPE in the test when it hangs up.
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::send(fd, frame.constData(), static_cast<size_t>(frame.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        ::close(fd);
    }
    // A good command after the bad ones has to run as usual: -goto 4 is logged as GoToSlide(3).
    EXPECT_EQ(runSecond({QStringLiteral("-goto"), QStringLiteral("4")}), 0);
    EXPECT_EQ(count("CBackdriftDlg::GoToSlide(3)"), 1);
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(runSecond({QStringLiteral("-quit")}), 0);
}

TEST_F(ProcessTest, ALaterStartOpensNoDisplay)
{
    startFirst();
    // StartProgram is used directly because runSecond can add variables but not take them away.
    // Success without either display variable means the command line is forwarded before a display
    // is needed.
    const QStringList env
        = WithoutVariables(m_env.processEnvironment(), {QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY")});
    const std::unique_ptr<QProcess> second = StartProgram(env, {QStringLiteral("-goto"), QStringLiteral("2")});
    ASSERT_TRUE(second->waitForFinished(10000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(count("CBackdriftDlg::GoToSlide(1)"), 1);
    EXPECT_EQ(runSecond({QStringLiteral("-quit")}), 0);
}

TEST_F(ProcessTest, AFreshInstanceWithoutADisplayEndsWithAClearError)
{
    // QT_QPA_PLATFORM goes too: a platform the user names is respected, and one such as offscreen
    // would let the program start without a display.
    const QStringList env = WithoutVariables(m_env.processEnvironment(),
        {QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("QT_QPA_PLATFORM")});
    // The empty string stands for no DISPLAY at all; :987 is a display that is named but has no
    // server behind it.
    for (const QString& display : {QString(), QStringLiteral("DISPLAY=:987")}) {
        const std::unique_ptr<QProcess> process
            = StartProgram(display.isEmpty() ? env : env + QStringList {display}, {});
        ASSERT_TRUE(process->waitForFinished(10000));
        // Qt aborts the process when it cannot load a platform, which would be a crash exit here;
        // a normal exit shows that the program found the problem first.
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit) << qPrintable(display);
        EXPECT_NE(process->exitCode(), 0) << qPrintable(display);
        EXPECT_TRUE(process->readAllStandardError().contains("no display")) << qPrintable(display);
    }
    // One line for each of the two runs.
    EXPECT_EQ(count("ERROR: no display available"), 2);
}

TEST_F(ProcessTest, AFreshNextQuitRunsOnceAndNeverShowsTheWindow)
{
    // Not started with startFirst: this instance quits by itself and could be gone before the
    // "ready?" start reached it.
    m_running.push_back(startProcess({QStringLiteral("-next"), QStringLiteral("-quit")}));
    QProcess* process = m_running.back().get();
    ASSERT_TRUE(process->waitForFinished(20000));
    EXPECT_EQ(process->exitCode(), 0);
    EXPECT_EQ(count("STACK: CSlideShow::GoToSlideNext("), 1);
    EXPECT_EQ(count("STACK: CBackdriftDlg::SetVisible("), 0);
}

TEST_F(ProcessTest, LogonWithoutAutostartRemovesTheEntryChangesOnceAndEnds)
{
    // Replaces the settings from SetUp and has to come before the start, which reads them.
    m_env.writeSettings(settings({QStringLiteral("StartWithWindows=false"), QStringLiteral("ScheduleType=Logon")}));
    const QString entry = m_env.configHome() + QStringLiteral("/autostart/backdrift.desktop");
    QDir().mkpath(m_env.configHome() + QStringLiteral("/autostart"));
    // An entry is planted first, so that its absence afterwards means it was removed and not just
    // never written.
    WriteFileBytes(entry, "[Desktop Entry]\nType=Application\nName=Backdrift\nExec=backdrift\n");
    m_running.push_back(startProcess({QStringLiteral("-logon"), QStringLiteral("-hide")}));
    QProcess* process = m_running.back().get();
    ASSERT_TRUE(process->waitForFinished(20000)) << "the program ends by itself";
    EXPECT_EQ(process->exitCode(), 0);
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_EQ(count("STACK: CSlideShow::GoToSlideNext("), 1);
}

TEST_F(ProcessTest, StartingWritesTheAutostartEntry)
{
    startFirst();
    // No wait is needed, since startFirst returns after the instance has finished starting. The
    // program's path is quoted in the entry, so blanks in it do not split the command.
    const QByteArray entry = ReadFileBytes(m_env.configHome() + QStringLiteral("/autostart/backdrift.desktop"));
    EXPECT_TRUE(entry.contains("Exec=\"" + QByteArray(BACKDRIFT_EXE) + "\" -logon -hide\n")) << entry.constData();
    EXPECT_EQ(runSecond({QStringLiteral("-quit")}), 0);
}

TEST_F(ProcessTest, TheWindowPositionSurvivesARestart)
{
    m_env.writeSettings(settings({QStringLiteral("WindowPosMain=210,160,630,280")}));
    startFirst({QStringLiteral("-show")});
    EXPECT_EQ(runSecond({QStringLiteral("-quit")}), 0);
    // A start and a quit with no move in between must not shift the window; an offset added on
    // each run would show here.
    EXPECT_EQ(storedPosition().topLeft(), QPoint(210, 160));

    // Moved by the user: the new place is kept.
    startFirst({QStringLiteral("-show")});
    // The X server maps the window when it gets to it, which under load may be after the start.
    ASSERT_TRUE(WaitFor([] { return mainWindowVisible(); }, 5s));
    const QString window = visibleMainWindow();
    // The move is only requested here. The old x of 210 does not match "Position: 7" while 700
    // does, so the wait below ends once the window has really moved and -quit stores the new
    // place.
    xdotool({QStringLiteral("windowmove"), window, QStringLiteral("700"), QStringLiteral("450")});
    EXPECT_TRUE(WaitFor(
        [&] {
            return xdotool({QStringLiteral("getwindowgeometry"), window}).contains("Position: 7");
        },
        5s));
    EXPECT_EQ(runSecond({QStringLiteral("-quit")}), 0);
    const QRect moved = storedPosition();
    // Accepts x from 660 to 740 and y from 410 to 490, far enough from the old 210,160 to tell the
    // two apart.
    EXPECT_NEAR(moved.left(), 700, 40);
    EXPECT_NEAR(moved.top(), 450, 40);
}

TEST_F(ProcessTest, ARunThatNeverShowsTheWindowKeepsItsStoredPosition)
{
    // On the desktop, and on a monitor that is not there today (the window is not moved there).
    for (const QByteArray& position : {QByteArray("210,160,630,280"), QByteArray("3000,100,3420,220")}) {
        for (const QString& option : {QStringLiteral("-next"), QStringLiteral("-hide")}) {
            // Written anew for each of the four runs, so that a position changed by one run cannot
            // pass into the next.
            m_env.writeSettings(settings({QStringLiteral("WindowPosMain=") + QLatin1String(position)}));
            m_running.push_back(startProcess({option, QStringLiteral("-quit")}));
            QProcess* process = m_running.back().get();
            // The run must have ended before the next begins, or the next would forward its
            // command line instead of being a first instance.
            ASSERT_TRUE(process->waitForFinished(20000)) << qPrintable(option);
            EXPECT_EQ(process->exitCode(), 0) << qPrintable(option);
            const QByteArray ini = ReadFileBytes(m_env.userFolder() + QStringLiteral("/backdrift.ini"));
            // The line end is part of the match, so a longer number at the end, such as 2800 for
            // 280, does not pass.
            EXPECT_TRUE(ini.contains("WindowPosMain=" + position + '\n')) << qPrintable(option) << ini.constData();
        }
    }
}

TEST_F(ProcessTest, HelpAndVersionAnswerOnStdoutAndLeaveTheRunningInstanceAlone)
{
    QProcess* first = startFirst();
    // Taken after startFirst, whose "ready?" start has already logged a forwarded line, so the
    // later checks compare with this state and not with 0.
    const int forwarded = count("New command line:");
    const int laterStarts = count("bAlreadyRunning: TRUE");
    const QByteArray version = QByteArray::fromStdString(VersionText());
    const QByteArray usage = QByteArray::fromStdString(UsageText());
    const struct
    {
        QStringList args;
        QByteArray output;
    } cases[] = {
        {{QStringLiteral("--version")}, version},
        {{QStringLiteral("--help")}, usage},
        // Were these forwarded, -quit would end the instance.
        {{QStringLiteral("-quit"), QStringLiteral("--version")}, version},
        {{QStringLiteral("-next"), QStringLiteral("--help"), QStringLiteral("-quit")}, usage},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(runSecond(c.args), 0) << qPrintable(c.args.join(' '));
        // The whole output is compared, so an extra line on stdout fails as well.
        EXPECT_EQ(m_lastStdOut, c.output) << qPrintable(c.args.join(' '));
        EXPECT_EQ(m_lastStdErr, QByteArray()) << qPrintable(c.args.join(' '));
    }
    // The expected text comes from the same VersionText the program is checked against, so its
    // form is checked here on its own.
    EXPECT_TRUE(version.startsWith("backdrift 0.") && version.endsWith("\n")) << version.constData();
    EXPECT_EQ(count("bAlreadyRunning: TRUE"), laterStarts) << "no later start wrote the log";
    EXPECT_EQ(count("New command line:"), forwarded) << "no command line reached the instance";
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(runSecond({QStringLiteral("-quit")}), 0);
    EXPECT_TRUE(first->waitForFinished(5000));
    // Two of the cases above also held -quit, yet just the last one reached the instance.
    EXPECT_EQ(count("New command line: -quit"), 1);
}

TEST_F(ProcessTest, HelpAndVersionWithoutADisplayStartNoInstance)
{
    const QStringList env = WithoutVariables(m_env.processEnvironment(),
        {QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("QT_QPA_PLATFORM")});
    for (const QString& option : {QStringLiteral("--version"), QStringLiteral("--help")}) {
        const std::unique_ptr<QProcess> process = StartProgram(env, {option});
        ASSERT_TRUE(process->waitForFinished(10000)) << qPrintable(option);
        EXPECT_EQ(process->exitCode(), 0) << qPrintable(option);
        EXPECT_TRUE(
            process->readAllStandardOutput().startsWith(option == QStringLiteral("--help") ? "Usage: " : "backdrift "))
            << qPrintable(option);
    }
    // No lock file and an empty log show that the answer comes before the program tries to become
    // an instance.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(paths().lock)));
    EXPECT_EQ(log(), QByteArray());
}

} // namespace
