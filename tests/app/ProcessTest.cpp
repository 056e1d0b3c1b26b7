// The real program in real processes: a first instance in a private X server and later starts
// that forward their command lines to it.
#include "AppInfo.h"
#include "InstanceChannel.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

class ProcessTest : public ::testing::Test
{
protected:
    void SetUp() override { m_env.writeSettings(settings()); }
    static QStringList settings(const QStringList& more = {})
    {
        return QStringList {QStringLiteral("loglevel=2"), QStringLiteral("stacktracesize=50")} + more;
    }

    void TearDown() override
    {
        for (auto& process : m_running) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    std::unique_ptr<QProcess> makeProcess(const QStringList& args, const QStringList& extraEnv = {})
    {
        auto process = std::make_unique<QProcess>();
        process->setProgram(QStringLiteral(BACKDRIFT_EXE));
        process->setArguments(args);
        process->setEnvironment(m_env.processEnvironment() + extraEnv);
        return process;
    }

    // Starts the first instance and waits until it serves forwarded command lines.
    QProcess* startFirst(const QStringList& args = {QStringLiteral("-hide")})
    {
        m_running.push_back(makeProcess(args));
        QProcess* process = m_running.back().get();
        const int before = count("bAlreadyRunning: FALSE");
        process->start();
        EXPECT_TRUE(process->waitForStarted());
        // A socket left by a killed instance may still lie there: wait for this process's own.
        EXPECT_TRUE(waitFor([&] { return count("bAlreadyRunning: FALSE") > before; }));
        EXPECT_TRUE(waitFor([&] { return QFile::exists(QString::fromStdString(paths().socket)); }));
        // A token that matches no option: it returns once the instance has finished starting.
        EXPECT_EQ(runSecond({QStringLiteral("ready?")}), 0);
        return process;
    }

    // A later start: runs to its end and returns its exit code.
    int runSecond(const QStringList& args, const QStringList& extraEnv = {})
    {
        auto process = makeProcess(args, extraEnv);
        process->start();
        if (!process->waitForFinished(20000))
            return -1;
        m_lastStdErr = process->readAllStandardError();
        return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -2;
    }

    InstancePaths paths() const
    {
        const std::string runtime = QFile::encodeName(m_env.runtimeDir()).toStdString();
        return {runtime + '/' + AppInfo::AppId + ".lock", runtime + '/' + AppInfo::AppId + ".sock"};
    }

    template <typename Pred> static bool waitFor(Pred done, int ms = 10000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < ms)
            QThread::msleep(10);
        return done();
    }

    QByteArray log() const { return m_env.readLog(); }
    int count(const QByteArray& needle) const { return static_cast<int>(log().count(needle)); }

    static bool mainWindowVisible()
    {
        QProcess search;
        search.start(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                QStringLiteral("^Backdrift$")});
        search.waitForFinished(10000);
        return !search.readAllStandardOutput().trimmed().isEmpty();
    }

    TestEnvironment m_env;
    std::vector<std::unique_ptr<QProcess>> m_running;
    QByteArray m_lastStdErr;
};

TEST_F(ProcessTest, QuitEndsTheFirstInstanceBeforeTheSecondReturns)
{
    QProcess* first = startFirst();
    EXPECT_EQ(runSecond({QStringLiteral("-quit")}), 0);
    // The lock is free only once the first instance's process has ended.
    CInstanceLock lock;
    EXPECT_TRUE(lock.TryAcquire(paths().lock));
    EXPECT_TRUE(first->waitForFinished(5000));
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_EQ(count("CBackdriftApp::InitInstance(): bAlreadyRunning: FALSE"), 1);
    EXPECT_EQ(count("CBackdriftApp::InitInstance(): bAlreadyRunning: TRUE"), 2); // "ready?" and "-quit"
    EXPECT_EQ(count("Backdrift found: TRUE"), 2);
    EXPECT_EQ(count("New command line: -quit"), 1);
    EXPECT_EQ(count("WindowPosMain="), 0) << "the log does not hold settings";
    EXPECT_TRUE(ReadFileBytes(m_env.userFolder() + QStringLiteral("/backdrift.ini")).contains("WindowPosMain="));
}

TEST_F(ProcessTest, TheVisibleFlagDecidesWhatTheLastOptionLeaves)
{
    startFirst();
    EXPECT_FALSE(mainWindowVisible()) << "a fresh instance started with -hide stays hidden";
    EXPECT_EQ(runSecond({QStringLiteral("-hide"), QStringLiteral("-show")}), 0);
    EXPECT_TRUE(waitFor([] { return mainWindowVisible(); }, 3000));
    EXPECT_EQ(runSecond({QStringLiteral("-show"), QStringLiteral("-hide")}), 0);
    EXPECT_TRUE(waitFor([] { return !mainWindowVisible(); }, 3000));
    EXPECT_EQ(runSecond({}), 0) << "an empty command line shows the window";
    EXPECT_TRUE(waitFor([] { return mainWindowVisible(); }, 3000));
    EXPECT_EQ(runSecond({QStringLiteral(" ")}), 0) << "only blanks: nothing happens";
    EXPECT_TRUE(mainWindowVisible());
    EXPECT_EQ(runSecond({QStringLiteral("-quit")}), 0);
}

TEST_F(ProcessTest, ALongCommandLineArrivesCut)
{
    startFirst();
    const QString longArgument = QStringLiteral("-goto ") + QString(294, QLatin1Char('9'));
    EXPECT_EQ(runSecond({longArgument}), 0);
    const QByteArray expected = "New command line: " + longArgument.toUtf8().left(259) + "\r\n";
    EXPECT_EQ(count(expected), 1);
    EXPECT_EQ(runSecond({QStringLiteral("-quit")}), 0);
}

TEST_F(ProcessTest, TwentyStartsAtOnceMakeOneFirstInstanceAndRunEveryCommand)
{
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int n = 1; n <= 20; ++n)
        processes.push_back(makeProcess({QStringLiteral("-hide"), QStringLiteral("-goto"), QString::number(n)}));
    for (auto& process : processes)
        process->start();
    // Every start but one ends by itself once its command line has run.
    EXPECT_TRUE(waitFor([&] { return count("Backdrift found: TRUE") == 19; }, 30000));
    int ended = 0;
    for (auto& process : processes)
        ended += process->waitForFinished(ended == 19 ? 0 : 2000) ? 1 : 0;
    EXPECT_EQ(ended, 19);
    EXPECT_EQ(count("bAlreadyRunning: FALSE"), 1);
    EXPECT_EQ(count("bAlreadyRunning: TRUE"), 19);
    EXPECT_EQ(count("Backdrift found: TRUE"), 19);
    for (int n = 1; n <= 20; ++n)
        EXPECT_EQ(count("CBackdriftDlg::GoToSlide(" + QByteArray::number(n - 1) + ")\r\n"), 1) << n;
    EXPECT_EQ(runSecond({QStringLiteral("-quit")}), 0);
    for (auto& process : processes)
        EXPECT_TRUE(process->state() == QProcess::NotRunning || process->waitForFinished(5000));
}

TEST_F(ProcessTest, AKilledInstanceHandsOverToTheNextStart)
{
    QProcess* first = startFirst();
    ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
    first->waitForFinished(5000);
    ASSERT_TRUE(QFile::exists(QString::fromStdString(paths().socket))) << "the dead instance's socket is left behind";

    startFirst({QStringLiteral("-hide")});
    EXPECT_EQ(count("bAlreadyRunning: FALSE"), 2);
    EXPECT_EQ(runSecond({QStringLiteral("-goto"), QStringLiteral("7")}), 0);
    EXPECT_EQ(count("CBackdriftDlg::GoToSlide(6)"), 1);
    EXPECT_EQ(runSecond({QStringLiteral("-quit")}), 0);
}

TEST_F(ProcessTest, BadClientsDoNotDisturbTheRunningInstance)
{
    QProcess* first = startFirst();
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
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::send(fd, frame.constData(), static_cast<size_t>(frame.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        ::close(fd);
    }
    EXPECT_EQ(runSecond({QStringLiteral("-goto"), QStringLiteral("4")}), 0);
    EXPECT_EQ(count("CBackdriftDlg::GoToSlide(3)"), 1);
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(runSecond({QStringLiteral("-quit")}), 0);
}

TEST_F(ProcessTest, ALaterStartOpensNoDisplay)
{
    startFirst();
    QStringList env;
    for (const QString& entry : m_env.processEnvironment()) {
        if (!entry.startsWith(QStringLiteral("DISPLAY=")) && !entry.startsWith(QStringLiteral("WAYLAND_DISPLAY=")))
            env << entry;
    }
    QProcess second;
    second.setProgram(QStringLiteral(BACKDRIFT_EXE));
    second.setArguments({QStringLiteral("-goto"), QStringLiteral("2")});
    second.setEnvironment(env);
    second.start();
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(count("CBackdriftDlg::GoToSlide(1)"), 1);
    EXPECT_EQ(runSecond({QStringLiteral("-quit")}), 0);
}

TEST_F(ProcessTest, AFreshInstanceWithoutADisplayEndsWithAClearError)
{
    QStringList env;
    for (const QString& entry : m_env.processEnvironment()) {
        if (!entry.startsWith(QStringLiteral("DISPLAY=")) && !entry.startsWith(QStringLiteral("WAYLAND_DISPLAY="))
            && !entry.startsWith(QStringLiteral("QT_QPA_PLATFORM=")))
            env << entry;
    }
    for (const QString& display : {QString(), QStringLiteral("DISPLAY=:987")}) {
        QProcess process;
        process.setProgram(QStringLiteral(BACKDRIFT_EXE));
        process.setEnvironment(display.isEmpty() ? env : env + QStringList {display});
        process.start();
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << qPrintable(display);
        EXPECT_NE(process.exitCode(), 0) << qPrintable(display);
        EXPECT_TRUE(process.readAllStandardError().contains("no display")) << qPrintable(display);
    }
    EXPECT_EQ(count("ERROR: no display available"), 2);
}

TEST_F(ProcessTest, AFreshNextQuitRunsOnceAndNeverShowsTheWindow)
{
    m_running.push_back(makeProcess({QStringLiteral("-next"), QStringLiteral("-quit")}));
    QProcess* process = m_running.back().get();
    process->start();
    ASSERT_TRUE(process->waitForFinished(20000));
    EXPECT_EQ(process->exitCode(), 0);
    EXPECT_EQ(count("STACK: CSlideShow::GoToSlideNext("), 1);
    EXPECT_EQ(count("STACK: CBackdriftDlg::SetVisible("), 0);
}

TEST_F(ProcessTest, HelpShowsTheOptionsInAnInformationBox)
{
    startFirst();
    EXPECT_EQ(runSecond({QStringLiteral("-help")}), 0);
    const QByteArray box = "MessageBox \"Backdrift Command Line Help\": Backdrift Command Line Help. ";
    EXPECT_EQ(count(box), 1);
    EXPECT_EQ(count("-goto N   Go to slide N, where N is the slide number."), 1);
    EXPECT_EQ(runSecond({QStringLiteral("-quit")}), 0);
}

TEST_F(ProcessTest, LogonWithoutAutostartRemovesTheEntryChangesOnceAndEnds)
{
    m_env.writeSettings(settings({QStringLiteral("StartWithWindows=false"), QStringLiteral("ScheduleType=Logon")}));
    const QString entry = m_env.configHome() + QStringLiteral("/autostart/backdrift.desktop");
    QDir().mkpath(m_env.configHome() + QStringLiteral("/autostart"));
    WriteFileBytes(entry, "[Desktop Entry]\nType=Application\nName=Backdrift\nExec=backdrift\n");
    m_running.push_back(makeProcess({QStringLiteral("-logon"), QStringLiteral("-hide")}));
    QProcess* process = m_running.back().get();
    process->start();
    ASSERT_TRUE(process->waitForFinished(20000)) << "the program ends by itself";
    EXPECT_EQ(process->exitCode(), 0);
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_EQ(count("STACK: CSlideShow::GoToSlideNext("), 1);
}

TEST_F(ProcessTest, StartingWritesTheAutostartEntry)
{
    startFirst();
    const QByteArray entry = ReadFileBytes(m_env.configHome() + QStringLiteral("/autostart/backdrift.desktop"));
    EXPECT_TRUE(entry.contains("Exec=\"" + QByteArray(BACKDRIFT_EXE) + "\" -logon -hide\n")) << entry.constData();
    EXPECT_EQ(runSecond({QStringLiteral("-quit")}), 0);
}

TEST_F(ProcessTest, TheWindowPositionSurvivesARestart)
{
    m_env.writeSettings(settings({QStringLiteral("WindowPosMain=210,160,630,280")}));
    startFirst({QStringLiteral("-show")});
    EXPECT_EQ(runSecond({QStringLiteral("-quit")}), 0);
    const QByteArray ini = ReadFileBytes(m_env.userFolder() + QStringLiteral("/backdrift.ini"));
    EXPECT_TRUE(ini.contains("WindowPosMain=210,160,")) << ini.constData();
}

class UninstallTest : public ProcessTest
{
protected:
    void SetUp() override
    {
        ProcessTest::SetUp();
        m_outside = m_env.root() + QStringLiteral("/pictures");
        QDir().mkpath(m_outside + QStringLiteral("/nested"));
        WriteFileBytes(m_outside + QStringLiteral("/a.jpg"), "jpeg");
        WriteFileBytes(m_outside + QStringLiteral("/nested/b.jpg"), "jpeg");
        WriteFileBytes(m_env.userFolder() + QStringLiteral("/notes.txt"), "db");
        QFile::link(m_outside, m_env.userFolder() + QStringLiteral("/link-to-pictures"));
        QDir().mkpath(m_env.configHome() + QStringLiteral("/autostart"));
        WriteFileBytes(autostart(), "[Desktop Entry]\n");
        QDir().mkpath(units());
        WriteFileBytes(units() + QStringLiteral("/backdrift.service"), "[Service]\nExecStart=/bin/true\n");
        WriteFileBytes(units() + QStringLiteral("/backdrift.timer"), "[Timer]\nOnCalendar=*:*:00\n");
    }

    QString units() const { return m_env.configHome() + QStringLiteral("/systemd/user"); }

    QString autostart() const { return m_env.configHome() + QStringLiteral("/autostart/backdrift.desktop"); }
    bool outsideIntact() const
    {
        return ReadFileBytes(m_outside + QStringLiteral("/a.jpg")) == "jpeg"
            && ReadFileBytes(m_outside + QStringLiteral("/nested/b.jpg")) == "jpeg";
    }
    int uninstall(const char* answer)
    {
        auto process = makeProcess(
            {QStringLiteral("-uninstall")}, {QStringLiteral("BACKDRIFT_MESSAGEBOX_ANSWERS=") + QLatin1String(answer)});
        process->start();
        if (!process->waitForFinished(20000))
            return -1;
        return process->exitCode();
    }

    QString m_outside;
};

TEST_F(UninstallTest, YesRemovesTheUserFolderAndNothingOutsideIt)
{
    EXPECT_EQ(uninstall("yes"), 0);
    EXPECT_FALSE(QFile::exists(m_env.userFolder()));
    EXPECT_FALSE(QFile::exists(autostart()));
    EXPECT_FALSE(QFile::exists(units() + QStringLiteral("/backdrift.timer"))) << "the scheduled job goes too";
    EXPECT_FALSE(QFile::exists(units() + QStringLiteral("/backdrift.service")));
    EXPECT_TRUE(outsideIntact());
    EXPECT_TRUE(QFile::exists(m_env.dataHome()));
}

TEST_F(UninstallTest, NoLeavesEverythingInPlace)
{
    EXPECT_EQ(uninstall("no"), 0);
    EXPECT_EQ(ReadFileBytes(m_env.userFolder() + QStringLiteral("/notes.txt")), QByteArray("db"));
    EXPECT_TRUE(QFileInfo(m_env.userFolder() + QStringLiteral("/link-to-pictures")).isSymLink());
    EXPECT_TRUE(outsideIntact());
    EXPECT_TRUE(QFile::exists(autostart())) << "written again at start while StartWithWindows is true";
    EXPECT_TRUE(QFile::exists(units() + QStringLiteral("/backdrift.timer")));
    EXPECT_EQ(count("Backdrift called with -uninstall"), 1);
}

TEST_F(UninstallTest, AUserFolderThatIsALinkIsRefused)
{
    // The user folder itself replaced by a link to the pictures.
    const QString moved = m_env.root() + QStringLiteral("/moved");
    ASSERT_TRUE(QDir().rename(m_env.userFolder(), moved));
    ASSERT_TRUE(QFile::link(m_outside, m_env.userFolder()));
    m_env.writeSettings(settings());
    EXPECT_EQ(uninstall("yes,ok"), 0);
    EXPECT_TRUE(outsideIntact());
    EXPECT_TRUE(QFileInfo(m_env.userFolder()).isSymLink());
    EXPECT_GE(count("Uninstall: RemoveFolder() returned FALSE"), 1);
    EXPECT_GE(count("MessageBox \"Backdrift Error\": Error 1 removing "), 1);
}

} // namespace
