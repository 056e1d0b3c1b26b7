// The program's file writers against kill -9 and against a settings file that is a symbolic link:
// real pictures indexed into the slide database, the real program in a private X server.
#include "tests/app/ProgramRunSupport.h"
#include "tests/common/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <poll.h>
#include <random>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// The slide composed ahead is written by a running instance too, so kills land in its writes as well.
const char* const kKinds[] = {"backdrift.ini", "slide.bmp", "slide-next.bmp"};

// The kind of writer temporary `name` is (one of `kKinds`), or empty for any other
// file. A temporary is named after its final file plus a suffix, with or without a leading dot.
QByteArray temporaryKind(QByteArray name)
{
    if (name.startsWith('.'))
        name.remove(0, 1);
    for (const char* kind : kKinds) {
        if (name.size() > qsizetype(std::strlen(kind)) + 1 && name.startsWith(QByteArray(kind) + '.'))
            return kind;
    }
    return {};
}

class KillWriteProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureCoreApplication();
        m_env.writeSettings({QStringLiteral("loglevel=2"), QStringLiteral("StartWithWindows=false"),
            QStringLiteral("ScheduleType=Manual")});
        // Large photos, so that decoding and composing a slide takes some tens of milliseconds.
        const QString folder = m_env.root() + QStringLiteral("/pictures");
        QDir().mkpath(folder);
        for (int i = 0; i < 4; ++i) {
            QImage photo(2400, 1800, QImage::Format_RGB32);
            for (int y = 0; y < photo.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
                for (int x = 0; x < photo.width(); ++x)
                    line[x] = qRgb((x * (i + 1)) & 255, (y + 60 * i) & 255, ((x ^ y) + i) & 255);
            }
            ASSERT_TRUE(photo.save(folder + QStringLiteral("/photo%1.jpg").arg(i), "JPEG", 90));
        }
        const int indexed = IndexPictureFolder(m_env, folder, "*.jpg");
        ASSERT_EQ(indexed, 4);
    }

    void TearDown() override
    {
        if (m_process && m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }

    QStringList environment() const { return RootWallpaperEnvironment(m_env); }

    int run(const QStringList& args) { return RunProgram(environment(), args).exitCode; }

    void start(const QStringList& args)
    {
        m_process = StartProgram(environment(), args);
        ASSERT_TRUE(m_process->waitForStarted());
    }

    // Starts a first instance and waits until it has finished starting.
    void startFirst()
    {
        const int before = count("bAlreadyRunning: FALSE");
        start({QStringLiteral("-hide")});
        WaitFor([&] { return count("bAlreadyRunning: FALSE") != before; }, 20s, 5ms);
        ASSERT_GT(count("bAlreadyRunning: FALSE"), before);
        // A token that matches no option returns once the instance has finished starting.
        ASSERT_EQ(run({QStringLiteral("ready?")}), 0);
    }

    void killNow()
    {
        ::kill(pid_t(m_process->processId()), SIGKILL);
        ASSERT_TRUE(m_process->waitForFinished(10000));
    }

    // The writer temporaries in `folder` by kind; `names` (when given) collects their names.
    std::map<QByteArray, int> temporaries(const QString& folder, QSet<QString>* names = nullptr) const
    {
        std::map<QByteArray, int> found;
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            const QByteArray kind = temporaryKind(QFile::encodeName(name));
            if (kind.isEmpty())
                continue;
            ++found[kind];
            if (names)
                names->insert(name);
        }
        return found;
    }

    static int total(const std::map<QByteArray, int>& found)
    {
        int sum = 0;
        for (const auto& [kind, n] : found)
            sum += n;
        return sum;
    }

    int count(const QByteArray& needle) const { return LogCount(m_env, needle); }

    TestEnvironment m_env;
    std::unique_ptr<QProcess> m_process;
};

// Waits (up to `within`) until a writer temporary of `kind` is created in the watched folder. Each
// look waits on the watch itself (10 ms at most), so a temporary is seen as soon as it is made.
bool waitForTemporary(int inotifyFd, const QByteArray& kind, std::chrono::milliseconds within)
{
    alignas(inotify_event) char buffer[8192];
    return WaitFor(
        [&] {
            pollfd p {inotifyFd, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0)
                return false;
            const ssize_t n = ::read(inotifyFd, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && temporaryKind(event->name) == kind)
                    return true;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
            return false;
        },
        within, 0ms);
}

TEST_F(KillWriteProcessTest, KillsDuringSlideChangesLeaveNoTemporariesAfterTheNextStart)
{
    const QString folder = m_env.userFolder();
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(folder).constData(), IN_CREATE), 0);
    std::mt19937 random(std::random_device {}());

    // Each run starts as the first instance and changes the slide at once; it is killed while a
    // writer's temporary exists (just made, or a little later), or at a random moment of its start.
    QSet<QString> leftByKills;
    int hitWrites = 0;
    for (int round = 0; round < 50; ++round) {
        start({QStringLiteral("-hide"), QStringLiteral("-next")});
        if (round % 3 < 2) {
            if (waitForTemporary(watch, kKinds[round % 3], 10s)) {
                ++hitWrites;
                QThread::usleep(std::uniform_int_distribution<unsigned>(0, 3000)(random));
            }
        } else {
            QThread::msleep(std::uniform_int_distribution<unsigned>(0, 700)(random));
        }
        killNow();
        temporaries(folder, &leftByKills);
        // Forget the events of this run.
        char drain[8192];
        while (::read(watch, drain, sizeof drain) > 0) { }
    }
    ::close(watch);
    EXPECT_GE(hitWrites, 25) << "the kills must land while files are being written";
    EXPECT_FALSE(leftByKills.isEmpty()) << "no kill landed inside a write: the test shows nothing";

    const std::map<QByteArray, int> before = temporaries(folder);
    std::printf("the kills left %d writer temporaries in all; %d were in the user folder before the last start\n",
        int(leftByKills.size()), total(before));
    for (const auto& [kind, n] : before)
        std::printf("  %s: %d\n", kind.constData(), n);

    const int removedBefore = count("Removed a stale temporary file");
    startFirst();
    const std::map<QByteArray, int> after = temporaries(folder);
    for (const char* kind : kKinds) {
        const auto it = after.find(kind);
        EXPECT_LE(it == after.end() ? 0 : it->second, 1) << kind;
    }
    EXPECT_EQ(count("Removed a stale temporary file") - removedBefore, total(before) - total(after))
        << "each removal is logged";
    // The program still works on what the killed runs left behind.
    EXPECT_EQ(run({QStringLiteral("-next")}), 0);
    EXPECT_EQ(run({QStringLiteral("-quit")}), 0);
    EXPECT_TRUE(m_process->waitForFinished(10000));
}

TEST_F(KillWriteProcessTest, ASymlinkedSettingsFileStaysALinkAndItsTargetTakesTheSave)
{
    // A dotfile manager's layout: the settings file links (relatively) to a link into the dotfiles.
    const QByteArray ini = QFile::encodeName(m_env.userFolder() + QStringLiteral("/backdrift.ini"));
    const QByteArray dotfiles = QFile::encodeName(m_env.root() + QStringLiteral("/dotfiles"));
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(dotfiles)));
    const QByteArray target = dotfiles + "/backdrift.ini";
    ASSERT_EQ(::rename(ini.constData(), target.constData()), 0);
    const QByteArray hop = QFile::encodeName(m_env.root()) + "/hop.ini";
    ASSERT_EQ(::symlink(target.constData(), hop.constData()), 0);
    ASSERT_EQ(::symlink("../../hop.ini", ini.constData()), 0);

    ASSERT_EQ(run({QStringLiteral("-next"), QStringLiteral("-quit")}), 0);

    struct stat st = {};
    ASSERT_EQ(::lstat(ini.constData(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the settings file is still a link";
    ASSERT_EQ(::lstat(hop.constData(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    char link[PATH_MAX] = {};
    ASSERT_GT(::readlink(ini.constData(), link, sizeof link - 1), 0);
    EXPECT_STREQ(link, "../../hop.ini");
    const QByteArray text = ReadFileBytes(QFile::decodeName(target));
    EXPECT_TRUE(text.contains("LastSlide=1")) << text.constData();
    EXPECT_TRUE(text.contains("loglevel=2")) << "the other settings stay";
    EXPECT_TRUE(temporaries(QFile::decodeName(dotfiles)).empty());
}

} // namespace
