// The single-instance channel when things go wrong, with the real program in real processes: an
// instance that dies or stops while a later start waits for it, a lock that cannot be used, a lock
// holder that never answers; and the one logger that the launcher and the user interface share.
#include "core/InstanceChannel.h"
#include "tests/app/ProgramRunSupport.h"
#include "tests/common/TestEnvironment.h"
#include "tests/picture/PictureFixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

class InstanceFaultTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureCoreApplication();
        m_env.writeSettings({QStringLiteral("loglevel=2"), QStringLiteral("stacktracesize=20"),
            QStringLiteral("StartWithWindows=false"), QStringLiteral("ScheduleType=Manual")});
    }

    void TearDown() override
    {
        // A stopped instance goes on first, so that it can end.
        for (auto& process : m_running) {
            if (process->state() != QProcess::NotRunning)
                ::kill(static_cast<pid_t>(process->processId()), SIGCONT);
        }
        KillRunning(m_running);
        if (HasFailure())
            std::fprintf(stderr, "log:\n%s\n", log().constData());
    }

    QProcess* launch(const QStringList& args, const QStringList& env = {})
    {
        m_running.push_back(StartProgram(env.isEmpty() ? environment() : env, args));
        QProcess* process = m_running.back().get();
        EXPECT_TRUE(process->waitForStarted());
        return process;
    }

    // Starts the first instance and waits until it has run its own command line.
    QProcess* startFirst()
    {
        QProcess* process = launch({QStringLiteral("-hide")});
        EXPECT_TRUE(WaitFor([&] { return count("bAlreadyRunning: FALSE") == 1; }, 15s));
        EXPECT_EQ(runSecond({QStringLiteral("ready?")}), 0);
        return process;
    }

    // A later start, run to its end: its exit code (negative when it did not end in 30 s).
    int runSecond(const QStringList& args)
    {
        const ProgramRun run = RunProgram(environment(), args, 30000);
        if (run.exitCode != -1)
            m_lastStdErr = run.errors;
        return run.exitCode;
    }

    QStringList environment() const { return RootWallpaperEnvironment(m_env); }

    // A slide list of one large photo: a change takes a while.
    void indexLargePicture()
    {
        const QString folder = m_env.root() + QStringLiteral("/pictures");
        QDir().mkpath(folder);
        ASSERT_TRUE(Fixtures::WriteLargeJpeg(folder + QStringLiteral("/large.jpg"), 12000, 9000, 90));
        ASSERT_EQ(IndexPictureFolder(m_env, folder, "*.jpg"), 1);
    }

    InstancePaths paths() const { return InstanceFiles(m_env); }

    static void signal(QProcess* process, int number) { ::kill(static_cast<pid_t>(process->processId()), number); }

    QByteArray log() const { return m_env.readLog(); }
    int count(const QByteArray& needle) const { return LogCount(m_env, needle); }

    TestEnvironment m_env;
    std::vector<std::unique_ptr<QProcess>> m_running;
    QByteArray m_lastStdErr;
};

TEST_F(InstanceFaultTest, ALaterStartWhoseInstanceDiesBeforeTakingTheCommandLineFails)
{
    // The instance is stopped when the later start hands its command line over, and killed
    // before it gets to run it.
    QProcess* first = startFirst();
    signal(first, SIGSTOP);
    QProcess* second = launch({QStringLiteral("-goto"), QStringLiteral("3")});
    EXPECT_TRUE(WaitFor([&] { return count("bAlreadyRunning: TRUE") == 2; }, 15s));
    signal(first, SIGKILL);
    ASSERT_TRUE(second->waitForFinished(15000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_NE(second->exitCode(), 0);
    const QByteArray error = second->readAllStandardError();
    EXPECT_TRUE(error.startsWith("backdrift: ")) << error.constData();
    EXPECT_EQ(count("Backdrift found: TRUE"), 1) << "only \"ready?\" was done";
    EXPECT_EQ(count("ERROR: forwarding the command line failed: "), 1);
    EXPECT_EQ(count("New command line: -goto 3"), 0);
}

TEST_F(InstanceFaultTest, ALaterStartWhoseInstanceIsKilledMidChangeFails)
{
    indexLargePicture();
    QProcess* first = startFirst();
    // Stopped as soon as its log says the change began; killed when that was before its end,
    // else tried again.
    QProcess* second = nullptr;
    for (int attempt = 0; attempt < 5 && second == nullptr; ++attempt) {
        const int begun = count("Begin slide change");
        const int ended = count("End slide change");
        QProcess* next = launch({QStringLiteral("-next")});
        ASSERT_TRUE(WaitFor([&] { return count("Begin slide change") > begun; }, 15s, 1ms));
        signal(first, SIGSTOP);
        if (count("End slide change") == ended) {
            second = next;
            break;
        }
        signal(first, SIGCONT);
        EXPECT_TRUE(next->waitForFinished(15000));
    }
    ASSERT_NE(second, nullptr) << "no change was caught before its end";
    signal(first, SIGKILL);
    ASSERT_TRUE(second->waitForFinished(15000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_NE(second->exitCode(), 0);
    const QByteArray error = second->readAllStandardError();
    EXPECT_TRUE(error.contains("ended before it finished the command line")) << error.constData();
}

TEST_F(InstanceFaultTest, ALaterStartGivesUpOnAStoppedInstance)
{
    QProcess* first = startFirst();
    signal(first, SIGSTOP);
    QElapsedTimer timer;
    timer.start();
    const int exitCode = runSecond({QStringLiteral("-goto"), QStringLiteral("2")});
    const qint64 elapsed = timer.elapsed();
    signal(first, SIGCONT);
    EXPECT_NE(exitCode, 0);
    EXPECT_GT(exitCode, 0) << "it ends by itself";
    EXPECT_LT(elapsed, 15000);
    EXPECT_GE(elapsed, SilenceTimeoutMs - 500) << "it waits as long as an instance may be busy";
    EXPECT_TRUE(m_lastStdErr.contains("no sign of life")) << m_lastStdErr.constData();
    // Once it runs again, the instance still serves later starts.
    EXPECT_EQ(runSecond({QStringLiteral("-quit")}), 0);
    EXPECT_TRUE(first->waitForFinished(10000));
}

TEST_F(InstanceFaultTest, AnUnusableLockRunsAFullInstance)
{
    // A folder where the lock file belongs; a runtime folder nobody may write into (root may).
    struct Case
    {
        const char* name;
        bool readOnly;
    };
    std::vector<Case> cases {{"folder", false}};
    if (::geteuid() != 0)
        cases.push_back({"read-only", true});
    const QString lockPath = QString::fromStdString(paths().lock);
    for (const Case& c : cases) {
        if (c.readOnly)
            QFile::setPermissions(m_env.runtimeDir(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        else
            ASSERT_TRUE(QDir().mkpath(lockPath));
        const int before = count("running without the single-instance lock: ");
        QProcess* first = launch({QStringLiteral("-hide")});
        EXPECT_TRUE(WaitFor([&] { return count("running without the single-instance lock: ") == before + 1; }, 15s))
            << c.name;
        // The whole program: the main window started and serves later starts where it can listen.
        EXPECT_TRUE(WaitFor([&] { return count("STACK: CBackdriftDlg::OnInitDialog(") == before + 1; }, 15s)) << c.name;
        if (c.readOnly) {
            EXPECT_TRUE(WaitFor([&] { return count("ERROR: cannot listen on ") == 1; }, 15s)) << c.name;
            EXPECT_EQ(first->state(), QProcess::Running) << c.name;
            first->kill();
            first->waitForFinished(5000);
            QFile::setPermissions(
                m_env.runtimeDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        } else {
            EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(QString::fromStdString(paths().socket)); }, 15s));
            EXPECT_EQ(runSecond({QStringLiteral("-quit")}), 0) << c.name;
            EXPECT_TRUE(first->waitForFinished(10000)) << c.name;
            QDir(lockPath).removeRecursively();
        }
    }
}

TEST_F(InstanceFaultTest, ALockHolderThatNeverAnswersIsReported)
{
    // Another process holds the lock: it has no socket, or one it never accepts on.
    CInstanceLock holder;
    ASSERT_TRUE(holder.TryAcquire(paths().lock));
    for (const bool listening : {false, true}) {
        int fd = -1;
        if (listening) {
            fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, paths().socket.data(), paths().socket.size());
            ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            ASSERT_EQ(::listen(fd, 8), 0);
        }
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(runSecond({QStringLiteral("-next")}), 1) << listening;
        EXPECT_LT(timer.elapsed(), 15000) << listening;
        EXPECT_TRUE(m_lastStdErr.startsWith("backdrift: ")) << m_lastStdErr.constData();
        if (fd >= 0)
            ::close(fd);
    }
    EXPECT_EQ(count("bAlreadyRunning: FALSE"), 0);
    EXPECT_EQ(count("ERROR: forwarding the command line failed: "), 2);
}

// The module that runs the user interface writes through the launcher's logger: one trace ring, one
// open log file.
TEST_F(InstanceFaultTest, TheLauncherAndTheUserInterfaceShareOneLogger)
{
    // Without a display the module reports an error; with loglevel 0 the trace ring comes before
    // it, and it holds the launcher's records too.
    m_env.writeSettings({QStringLiteral("loglevel=0"), QStringLiteral("stacktracesize=10")});
    const QStringList env = WithoutVariables(m_env.processEnvironment(),
        {QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("QT_QPA_PLATFORM")});
    QProcess* headless = launch({QStringLiteral("-hide")}, env);
    ASSERT_TRUE(headless->waitForFinished(15000));
    const QList<QByteArray> lines = log().split('\n');
    qsizetype error = 0;
    while (error < lines.size() && !lines[error].contains("\tERROR: no display available"))
        ++error;
    ASSERT_LT(error, lines.size());
    EXPECT_EQ(error, 2) << "two trace records before the error";
    EXPECT_TRUE(lines.first().contains("\tSTACK: CBackdriftApp::InitInstance(BackdriftApp.cpp:"))
        << lines.first().constData();
    EXPECT_TRUE(lines[error - 1].contains("\tSTACK: BackdriftRunFirstInstance(FirstInstance.cpp:"));

    // A running first instance holds the log file open once.
    m_env.writeSettings({QStringLiteral("loglevel=2"), QStringLiteral("stacktracesize=20")});
    QProcess* first = startFirst();
    const QString logFile = QFileInfo(m_env.userFolder() + QStringLiteral("/backdrift.log")).canonicalFilePath();
    const QString fds = QStringLiteral("/proc/%1/fd").arg(first->processId());
    int opened = 0;
    for (const QFileInfo& fd : QDir(fds).entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        opened += fd.symLinkTarget() == logFile ? 1 : 0;
    EXPECT_EQ(opened, 1);
    EXPECT_GE(count("STACK: CBackdriftDlg::OnInitDialog("), 1) << "the module has logged";
    EXPECT_EQ(runSecond({QStringLiteral("-quit")}), 0);
}

} // namespace
