#include "InstanceChannel.h"
#include "AppInfo.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "test_core";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

// Runs the event loop until `done` holds or the time is up.
template <typename Pred> bool spinUntil(Pred done, int ms = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

int rawConnect(const QByteArray& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

class InstanceChannelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app();
        m_socket = QFile::encodeName(m_dir.path()) + "/s.sock";
        ASSERT_TRUE(m_server.Listen(m_socket));
        m_server.Start([this](const QByteArray& text) {
            m_received.append(text);
            return true;
        });
    }

    // A real second instance's side, run on a thread since it blocks until the answer.
    void forward(const QByteArray& text)
    {
        bool finished = false;
        std::thread sender([&] {
            CInstanceClient client;
            if (client.Connect(m_socket.toStdString()))
                client.Forward(text.toStdString());
            finished = true;
        });
        spinUntil([&] { return finished; });
        sender.join();
    }

    QTemporaryDir m_dir;
    QByteArray m_socket;
    CInstanceServer m_server;
    QList<QByteArray> m_received;
};

TEST_F(InstanceChannelTest, CommandLinesArriveWholeAndCut)
{
    forward("-next -quit");
    forward(QByteArray(300, 'x'));
    forward("");
    EXPECT_EQ(m_received, (QList<QByteArray> {"-next -quit", QByteArray(259, 'x'), QByteArray()}));
}

TEST_F(InstanceChannelTest, TheSocketIsPrivate)
{
    struct stat st = {};
    ASSERT_EQ(::stat(m_socket.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
}

TEST_F(InstanceChannelTest, BadSendersDoNotDisturbTheInstance)
{
    // Garbage, an oversized length, a half frame that then hangs up, and a silent peer.
    const QByteArray oversized = QByteArray("BDFW") + QByteArray("\xff\xff\xff\x7f", 4) + "x";
    const QByteArray garbage = "GET / HTTP/1.0\r\n\r\n";
    const QByteArray half = QByteArray("BDFW") + QByteArray("\x05\x00\x00\x00", 4) + "ab";
    int silent = rawConnect(m_socket);
    ASSERT_GE(silent, 0);
    for (const QByteArray& bytes : {garbage, oversized, half}) {
        const int fd = rawConnect(m_socket);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::send(fd, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL), bytes.size());
        if (bytes == half)
            ::shutdown(fd, SHUT_WR);
        // The instance hangs up on it without executing anything.
        char c = 0;
        bool closed = false;
        std::thread reader([&] { closed = ::recv(fd, &c, 1, 0) == 0; });
        spinUntil([&] { return closed; });
        reader.join();
        EXPECT_TRUE(closed);
        ::close(fd);
    }
    forward("-goto 2");
    EXPECT_EQ(m_received, QList<QByteArray> {"-goto 2"});
    // The silent peer is dropped after the read time-out.
    char c = 0;
    bool closed = false;
    std::thread reader([&] { closed = ::recv(silent, &c, 1, 0) == 0; });
    spinUntil([&] { return closed; }, CInstanceServer::ReadTimeoutMs + 3000);
    reader.join();
    EXPECT_TRUE(closed);
    ::close(silent);
}

TEST(InstanceLock, OnlyOneHolderAndNoStaleLock)
{
    QTemporaryDir dir;
    const std::string path = QFile::encodeName(dir.path()).toStdString() + "/l.lock";
    {
        CInstanceLock first;
        CInstanceLock second;
        EXPECT_TRUE(first.TryAcquire(path));
        EXPECT_FALSE(second.TryAcquire(path));
    }
    // A holder killed with SIGKILL leaves nothing behind that blocks the next start.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        CInstanceLock lock;
        const char ok = lock.TryAcquire(path) ? '1' : '0';
        (void)!::write(ready[1], &ok, 1);
        ::pause();
        ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, '1');
    CInstanceLock mine;
    EXPECT_FALSE(mine.TryAcquire(path));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(mine.TryAcquire(path));
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(InstanceLock, ALockFileOfAnotherUserIsNotTrusted)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to create a file owned by another user";
    QTemporaryDir dir;
    const std::string path = QFile::encodeName(dir.path()).toStdString() + "/l.lock";
    WriteFileBytes(QString::fromStdString(path), "");
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    CInstanceLock lock;
    EXPECT_FALSE(lock.TryAcquire(path));
}

TEST(InstancePaths, RuntimeFolderOrPrivateFallback)
{
    const InstancePaths paths = GetInstancePaths();
    const std::string runtime = qgetenv("XDG_RUNTIME_DIR").toStdString();
    EXPECT_EQ(paths.lock, runtime + "/" + AppInfo::AppId + ".lock");
    EXPECT_EQ(paths.socket, runtime + "/" + AppInfo::AppId + ".sock");
    qputenv("XDG_RUNTIME_DIR", "/nonexistent/run");
    const InstancePaths fallback = GetInstancePaths();
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime));
    const std::string base = "/tmp/" + std::string(AppInfo::AppId) + "-" + std::to_string(::getuid());
    EXPECT_EQ(fallback.lock, base + ".lock");
    EXPECT_EQ(fallback.socket, base + ".sock");
}

} // namespace
