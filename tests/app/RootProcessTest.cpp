// Faults that only root can set up, with the real program in real processes: another local user who
// takes the single instance's names in /tmp first, and a user folder on a full disk (a small tmpfs).
// ./test runs this binary as root; as anyone else each test says why it is skipped.
#include "base/AppInfo.h"
#include "tests/app/SlideProcessFixture.h"

#include <QProcess>

#include <grp.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

bool isRoot()
{
    return ::geteuid() == 0;
}

// A system user made for the test (kept for later runs); its uid, or -1.
int ensureUser(const char* name)
{
    if (const passwd* user = ::getpwnam(name))
        return int(user->pw_uid);
    QProcess add;
    add.start(QStringLiteral("useradd"),
        {QStringLiteral("--system"), QStringLiteral("--no-create-home"), QStringLiteral("--shell"),
            QStringLiteral("/usr/sbin/nologin"), QString::fromLatin1(name)});
    add.waitForFinished(20000);
    const passwd* user = ::getpwnam(name);
    return user ? int(user->pw_uid) : -1;
}

// Runs `program` as user `uid` with exactly `environment`.
std::unique_ptr<QProcess> startAs(
    int uid, const QString& program, const QStringList& args, const QStringList& environment)
{
    auto process = std::make_unique<QProcess>();
    const passwd* user = ::getpwuid(uid_t(uid));
    process->setProgram(QStringLiteral("setpriv"));
    process->setArguments(QStringList {QStringLiteral("--reuid=%1").arg(uid),
                              QStringLiteral("--regid=%1").arg(user ? user->pw_gid : gid_t(uid)),
                              QStringLiteral("--clear-groups"), QStringLiteral("--")}
        + QStringList {program} + args);
    process->setEnvironment(environment);
    process->start();
    process->waitForStarted();
    return process;
}

// Another user got to /tmp first: the old flat names (a file of their own as the lock, a socket of
// their own that listens) and the folder the program now uses there. The program goes on to a
// folder of its own user, a later start still reaches the first instance, and one instance runs.
TEST(InstanceUsers, NamesPlantedInTmpByAnotherUserDoNotSplitTheInstance)
{
    if (!isRoot())
        GTEST_SKIP() << "needs root to create the two users (./test runs it as root)";
    EnsureCoreApplication();
    const int victim = ensureUser("bdt-victim");
    const int intruder = ensureUser("bdt-intruder");
    ASSERT_GT(victim, 0);
    ASSERT_GT(intruder, 0);

    QTemporaryDir dir(QStringLiteral("/tmp/bdt-users-XXXXXX"));
    const QString home = dir.path() + QStringLiteral("/home");
    QDir().mkpath(home);
    ASSERT_EQ(::chown(QFile::encodeName(dir.path()), uid_t(victim), gid_t(-1)), 0);
    ASSERT_EQ(::chown(QFile::encodeName(home), uid_t(victim), gid_t(-1)), 0);
    ::chmod(QFile::encodeName(dir.path()), 0755);

    const QString base = QStringLiteral("/tmp/%1-%2").arg(QString::fromLatin1(AppInfo::AppId)).arg(victim);
    const QStringList planted {base, base + QStringLiteral(".lock"), base + QStringLiteral(".sock")};
    auto removePlanted = [&] {
        for (const QString& path : planted) {
            QFile::remove(path);
            QDir(path).removeRecursively();
        }
    };
    removePlanted();
    const QStringList intruderEnv {QStringLiteral("PATH=/usr/bin:/bin")};
    auto mkdir
        = startAs(intruder, QStringLiteral("mkdir"), {QStringLiteral("-m"), QStringLiteral("755"), base}, intruderEnv);
    auto touch = startAs(intruder, QStringLiteral("touch"), {base + QStringLiteral(".lock")}, intruderEnv);
    auto listener = startAs(intruder, QStringLiteral("python3"),
        {QStringLiteral("-c"),
            QStringLiteral("import socket, sys, time\n"
                           "s = socket.socket(socket.AF_UNIX)\n"
                           "s.bind(sys.argv[1])\n"
                           "s.listen()\n"
                           "time.sleep(120)\n"),
            base + QStringLiteral(".sock")},
        intruderEnv);
    mkdir->waitForFinished(10000);
    touch->waitForFinished(10000);
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(base + QStringLiteral(".sock")); }, 20s, 20ms));
    struct stat st = {};
    ASSERT_EQ(::lstat(QFile::encodeName(base), &st), 0);
    ASSERT_EQ(int(st.st_uid), intruder) << "the folder in /tmp belongs to the other user";

    // The victim's session without XDG_RUNTIME_DIR (ssh -X, su -, a cron-like starter).
    const QStringList env {QStringLiteral("PATH=/usr/bin:/bin"), QStringLiteral("HOME=") + home,
        QStringLiteral("XDG_DATA_HOME=") + home + QStringLiteral("/data"),
        QStringLiteral("XDG_CONFIG_HOME=") + home + QStringLiteral("/config"),
        QStringLiteral("QT_QPA_PLATFORM=offscreen"), QStringLiteral("BACKDRIFT_WALLPAPER_ROUTE=none")};
    const QString log = home + QStringLiteral("/data/backdrift/backdrift.log");
    QDir().mkpath(home + QStringLiteral("/data/backdrift"));
    WriteFileBytes(home + QStringLiteral("/data/backdrift/backdrift.ini"),
        "[General]\nloglevel=2\nStartWithWindows=false\nScheduleType=Manual\n");
    ASSERT_EQ(X11Check::Run(QStringLiteral("chown"), {QStringLiteral("-R"), QString::number(victim), home}), 0);
    auto first = startAs(victim, QStringLiteral(BACKDRIFT_EXE), {QStringLiteral("-hide")}, env);
    ASSERT_TRUE(WaitFor([&] { return ReadFileBytes(log).contains("bAlreadyRunning: FALSE"); }, 20s, 20ms))
        << first->readAllStandardError().constData() << first->readAllStandardOutput().constData();

    for (int attempt = 0; attempt < 3; ++attempt) {
        auto second = startAs(victim, QStringLiteral(BACKDRIFT_EXE), {QStringLiteral("-hide")}, env);
        ASSERT_TRUE(second->waitForFinished(5000)) << "the later start reached the first within 5 s";
        EXPECT_EQ(second->exitCode(), 0) << second->readAllStandardError().constData();
    }
    const QByteArray text = ReadFileBytes(log);
    EXPECT_EQ(text.count("bAlreadyRunning: FALSE"), 1) << "one instance";
    EXPECT_EQ(text.count("New command line: -hide"), 3) << "every later start reached it";
    EXPECT_TRUE(text.contains("belongs to another user")) << text.constData();
    QProcess pgrep;
    pgrep.start(QStringLiteral("pgrep"),
        {QStringLiteral("-u"), QString::number(victim), QStringLiteral("-x"), QStringLiteral("backdrift")});
    pgrep.waitForFinished(10000);
    EXPECT_EQ(pgrep.readAllStandardOutput().trimmed().count('\n'), 0) << "one process";

    // The lock and the socket are in the victim's own cache folder, private.
    const QString own = home + QStringLiteral("/.cache/") + QString::fromLatin1(AppInfo::AppId);
    ASSERT_EQ(::lstat(QFile::encodeName(own), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(int(st.st_uid), victim);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(QFileInfo::exists(own + QStringLiteral("/instance.sock")));

    auto quit = startAs(victim, QStringLiteral(BACKDRIFT_EXE), {QStringLiteral("-quit")}, env);
    quit->waitForFinished(20000);
    EXPECT_EQ(quit->exitCode(), 0);
    EXPECT_TRUE(first->waitForFinished(20000));
    listener->kill();
    listener->waitForFinished(5000);
    removePlanted();
}

// The user folder on a full disk: a later start's change fails at once with status 1 while the box
// saying so stands open, time and again; the instance stays, and once there is room the next change
// works.
class FullDiskTest : public SlideProcessTest
{
protected:
    void TearDown() override
    {
        SlideProcessTest::TearDown();
        if (m_mounted)
            ::umount2(QFile::encodeName(m_env.dataHome()).constData(), MNT_DETACH);
    }

    // The data folder becomes a small tmpfs holding what it held.
    bool mountSmallDisk()
    {
        const QString data = m_env.dataHome();
        const QString kept = data + QStringLiteral(".kept");
        if (!QDir().rename(data, kept) || !QDir().mkpath(data))
            return false;
        if (::mount("tmpfs", QFile::encodeName(data).constData(), "tmpfs", 0, "size=40m,mode=0700") != 0)
            return false;
        m_mounted = true;
        return X11Check::Run(QStringLiteral("cp"), {QStringLiteral("-a"), kept + QStringLiteral("/."), data}) == 0;
    }

    // Fills the disk to its last byte.
    void fill()
    {
        QFile filler(m_env.dataHome() + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(64 * 1024, 'x');
        while (filler.write(block) == block.size() && filler.flush()) { }
        for (int size = 4096; size > 0; size /= 2) {
            while (filler.write(block.left(size)) == size && filler.flush()) { }
        }
    }

    static int boxes() { return int(VisibleWindows(QStringLiteral("Backdrift Error")).size()); }

    bool m_mounted = false;
};

TEST_F(FullDiskTest, AForwardedChangeOnAFullDiskFailsAtOnceWhileTheBoxIsShowing)
{
    if (!isRoot())
        GTEST_SKIP() << "needs root to mount a small tmpfs as the user folder (./test runs it as root)";
    ASSERT_TRUE(mountSmallDisk());
    startFirst();
    ASSERT_TRUE(WaitFor([&] { return count("Next slide ready") >= 1; }, 20s, 20ms));
    fill();

    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        // Ended within 5 s (-1 when it was held), and failed.
        const ProgramRun next = RunProgram(environment(), {QStringLiteral("-next")}, 5000);
        EXPECT_EQ(next.exitCode, 1) << next.errors.constData();
        EXPECT_TRUE(next.errors.contains("backdrift: The user folder cannot be written: ")) << next.errors.constData();
        EXPECT_TRUE(next.errors.contains("(the disk is full)")) << next.errors.constData();
        EXPECT_TRUE(WaitFor([] { return boxes() == 1; }, 20s, 20ms)) << "the box is showing, once";
    }
    EXPECT_EQ(m_running.back()->state(), QProcess::Running);

    QFile::remove(m_env.dataHome() + QStringLiteral("/filler"));
    const ProgramRun next = RunProgram(environment(), {QStringLiteral("-next")}, 30000);
    EXPECT_EQ(next.exitCode, 0) << next.errors.constData();
    ASSERT_TRUE(WaitFor([&] { return rootShowsSlide(); }, 20s, 20ms));
    expectRootShows(lastSlide());
    EXPECT_EQ(run({QStringLiteral("-quit")}), 0);
}

} // namespace
