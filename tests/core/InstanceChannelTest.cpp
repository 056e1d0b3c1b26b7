#include "core/InstanceChannel.h"
#include "base/AppInfo.h"
#include "tests/common/TestEnvironment.h"
#include "tests/common/WaitFor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "test_core";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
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

// Reads one byte; 0 when the peer closed, -1 on error or when nothing came within `ms`.
int readAnswer(int fd, int ms)
{
    timeval tv {ms / 1000, (ms % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char c = 0;
    const ssize_t n = ::recv(fd, &c, 1, 0);
    return n == 1 ? static_cast<unsigned char>(c) : n == 0 ? 0 : -1;
}

QByteArray frameOf(const QByteArray& text)
{
    QByteArray frame("BDFW");
    for (int i = 0; i < 4; ++i)
        frame += static_cast<char>((text.size() >> (8 * i)) & 0xFF);
    return frame + text;
}

class InstanceChannelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app();
        m_socket = QFile::encodeName(m_dir.path()) + "/s.sock";
        ASSERT_TRUE(m_server.Listen(m_socket));
        m_server.Start([this](const QByteArray& text, CInstanceServer::Done done) {
            m_received.append(text);
            if (text == "-next")
                m_nextSawLaterAnswered = m_answeredLater;
            if (text == "-slow") {
                // Like a modal message box: a nested event loop while the command line runs.
                QEventLoop loop;
                QTimer::singleShot(3500, &loop, &QEventLoop::quit);
                loop.exec();
            }
            if (text == "-later") {
                // Like a slide change on a worker: the command line runs on after the handler returned.
                QTimer::singleShot(1500, [this, done] {
                    m_answeredLater = true;
                    done({true, {}});
                });
                return;
            }
            // "-fail": its change failed, which the sender is told.
            done({!text.endsWith("-quit"), text.startsWith("-fail") ? QByteArray("the disk\nis full") : QByteArray()});
        });
    }

    // Real later starts' sides, each on a thread since it blocks until the answer; all connect
    // before the instance serves any. The results in the order of `texts`.
    std::vector<ForwardResult> forwardAll(const QList<QByteArray>& texts, int silenceMs = SilenceTimeoutMs)
    {
        std::vector<ForwardResult> results(static_cast<size_t>(texts.size()), ForwardResult::SendFailed);
        std::atomic<int> connected = 0;
        std::atomic<int> finished = 0;
        std::vector<std::thread> senders;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            senders.emplace_back([&, i] {
                CInstanceClient client;
                const bool ok = client.Connect(m_socket.toStdString());
                ++connected;
                if (ok)
                    results[static_cast<size_t>(i)] = client.Forward(texts[i].toStdString(), silenceMs);
                ++finished;
            });
        }
        WaitFor([&] { return connected >= texts.size(); }, 20s, 0ms);
        WaitForEvents([&] { return finished == texts.size(); }, 20s, 0ms);
        for (std::thread& sender : senders)
            sender.join();
        return results;
    }
    ForwardResult forward(const QByteArray& text) { return forwardAll({text}).front(); }

    QTemporaryDir m_dir;
    QByteArray m_socket;
    CInstanceServer m_server;
    QList<QByteArray> m_received;
    bool m_answeredLater = false;
    bool m_nextSawLaterAnswered = false;
};

TEST_F(InstanceChannelTest, CommandLinesArriveWholeAndCut)
{
    EXPECT_EQ(forward("-next -hide"), ForwardResult::Done);
    EXPECT_EQ(forward(QByteArray(300, 'x')), ForwardResult::Done);
    EXPECT_EQ(forward(""), ForwardResult::Done);
    EXPECT_EQ(m_received, (QList<QByteArray> {"-next -hide", QByteArray(259, 'x'), QByteArray()}));
}

TEST_F(InstanceChannelTest, TheAnswerComesOnceTheCommandLineHasRun)
{
    // "Done", then the instance hangs up; "done, shutting down" keeps the stream open until the
    // process ends.
    for (const auto& [text, answer, thenClosed] :
        {std::tuple {QByteArray("-goto 3"), int(AnswerDone), true}, {"-quit", int(AnswerDoneQuitting), false}}) {
        const int fd = rawConnect(m_socket);
        ASSERT_GE(fd, 0);
        const QByteArray frame = frameOf(text);
        ASSERT_EQ(::send(fd, frame.constData(), static_cast<size_t>(frame.size()), MSG_NOSIGNAL), frame.size());
        int got = -1;
        std::thread reader([&] { got = readAnswer(fd, 5000); });
        WaitForEvents([&] { return got != -1; }, 5s, 0ms);
        reader.join();
        EXPECT_EQ(m_received.last(), text);
        EXPECT_EQ(got, answer) << text.constData();
        EXPECT_EQ(readAnswer(fd, 300) == 0, thenClosed) << text.constData();
        ::close(fd);
    }
}

TEST_F(InstanceChannelTest, AnAnswerGivenAfterTheHandlerReturnedHoldsBackTheNextCommandLine)
{
    // "-later" runs on for 1.5 s after its handler returned: its sender is answered only then, and
    // the command line queued behind it does not start before.
    std::atomic<int> later = -1;
    std::atomic<int> next = -1;
    std::thread first([&] {
        CInstanceClient client;
        later = client.Connect(m_socket.toStdString()) ? int(client.Forward("-later", SilenceTimeoutMs)) : -2;
    });
    WaitForEvents([&] { return m_received.contains("-later"); }, 5s, 0ms);
    std::thread second([&] {
        CInstanceClient client;
        next = client.Connect(m_socket.toStdString()) ? int(client.Forward("-next", SilenceTimeoutMs)) : -2;
    });
    WaitForEvents([&] { return next != -1; }, 10s, 0ms);
    first.join();
    second.join();
    EXPECT_EQ(later, int(ForwardResult::Done));
    EXPECT_EQ(next, int(ForwardResult::Done));
    ASSERT_EQ(m_received, (QList<QByteArray> {"-later", "-next"}));
    EXPECT_TRUE(m_nextSawLaterAnswered) << "-next started before -later was answered";
}

TEST_F(InstanceChannelTest, SendersWaitThroughALongCommandLineAndTheOnesBeforeThem)
{
    // "-slow" runs 3.5 s in a nested event loop; the senders give up after 2 s without a sign of
    // life. Those queued behind it wait longer still.
    QElapsedTimer timer;
    timer.start();
    const std::vector<ForwardResult> results = forwardAll({"-slow", "-slow", "-goto 2"}, 2000);
    EXPECT_EQ(results, std::vector<ForwardResult>(3, ForwardResult::Done));
    std::sort(m_received.begin(), m_received.end());
    EXPECT_EQ(m_received, (QList<QByteArray> {"-goto 2", "-slow", "-slow"}));
    EXPECT_GE(timer.elapsed(), 6500) << "one after the other";
}

// A command line whose change failed is answered as such, with the failure's text on one line: the
// later start reports it and fails, and the instance goes on.
TEST_F(InstanceChannelTest, AFailureReachesTheSenderWithItsText)
{
    CInstanceClient client;
    ASSERT_TRUE(client.Connect(m_socket.toStdString()));
    ForwardResult result = ForwardResult::SendFailed;
    std::thread sender([&] { result = client.Forward("-fail"); });
    WaitForEvents([&] { return m_received.size() == 1; }, 5s, 0ms);
    sender.join();
    EXPECT_EQ(result, ForwardResult::Failed);
    EXPECT_EQ(client.Problem(), "the disk is full");
    EXPECT_EQ(forward("-goto 1"), ForwardResult::Done) << "the instance goes on";

    // Failed and shutting down: the text, then the stream stays open until the process ends.
    const int fd = rawConnect(m_socket);
    ASSERT_GE(fd, 0);
    const QByteArray frame = frameOf("-fail -quit");
    ASSERT_EQ(::send(fd, frame.constData(), static_cast<size_t>(frame.size()), MSG_NOSIGNAL), frame.size());
    QByteArray answer;
    std::thread reader([&] {
        for (int c = readAnswer(fd, 5000); c > 0 && answer.size() < 100; c = readAnswer(fd, 300)) {
            if (c != AnswerAlive)
                answer += char(c);
        }
    });
    WaitForEvents([&] { return m_received.size() == 3; }, 5s, 0ms);
    reader.join();
    EXPECT_EQ(answer, QByteArray("Xthe disk is full\n"));
    ::close(fd);
}

// A flood of connections of the same user is cut off at a fixed number being read at once; the
// rest are closed at once, and once the flood is gone a later start gets through.
TEST_F(InstanceChannelTest, AFloodOfConnectionsCannotTakeEveryDescriptor)
{
    std::vector<int> flood;
    for (int i = 0; i < 200; ++i) {
        const int fd = rawConnect(m_socket);
        ASSERT_GE(fd, 0);
        flood.push_back(fd);
    }
    // Taken in by the instance, well within the time a silent sender is given.
    WaitForEvents([] { return false; }, 300ms, 0ms);
    int closedAtOnce = 0;
    for (const int fd : flood) {
        char c = 0;
        closedAtOnce += ::recv(fd, &c, 1, MSG_DONTWAIT) == 0 ? 1 : 0;
    }
    EXPECT_EQ(closedAtOnce, 200 - int(CInstanceServer::MaxReading));
    for (const int fd : flood)
        ::close(fd);
    WaitForEvents([] { return false; }, 300ms, 0ms);
    EXPECT_EQ(forward("-goto 2"), ForwardResult::Done);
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
        WaitForEvents([&] { return closed; }, 5s, 0ms);
        reader.join();
        EXPECT_TRUE(closed);
        ::close(fd);
    }
    EXPECT_EQ(forward("-goto 2"), ForwardResult::Done);
    EXPECT_EQ(m_received, QList<QByteArray> {"-goto 2"});
    // The silent peer is dropped after the read time-out.
    char c = 0;
    bool closed = false;
    std::thread reader([&] { closed = ::recv(silent, &c, 1, 0) == 0; });
    WaitForEvents([&] { return closed; }, std::chrono::milliseconds(CInstanceServer::ReadTimeoutMs + 3000), 0ms);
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

TEST(InstanceLock, OnlyARegularFileOfThisUserIsTrusted)
{
    QTemporaryDir dir;
    const QByteArray own = QFile::encodeName(dir.path()) + "/own";
    WriteFileBytes(QString::fromUtf8(own), "");
    // Root makes a file of another user; anyone else finds one in /etc.
    QByteArray foreign = "/etc/passwd";
    if (::geteuid() == 0) {
        foreign = QFile::encodeName(dir.path()) + "/foreign";
        WriteFileBytes(QString::fromUtf8(foreign), "");
        ASSERT_EQ(::chown(foreign.constData(), 65534, 65534), 0);
    }
    struct stat st = {};
    ASSERT_EQ(::stat(foreign.constData(), &st), 0);
    ASSERT_NE(st.st_uid, ::getuid());
    for (const auto& [path, expected] :
        {std::pair {own, true}, {foreign, false}, {QFile::encodeName(dir.path()), false}}) {
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0) << path.constData();
        EXPECT_EQ(IsOwnRegularFile(fd), expected) << path.constData();
        ::close(fd);
    }
    // A folder in the lock's place makes the lock unusable, not "held by another".
    CInstanceLock lock;
    EXPECT_EQ(lock.Take(QFile::encodeName(dir.path()).toStdString()), LockResult::Unusable);
    EXPECT_FALSE(lock.Problem().empty());
}

// A listening socket whose owner plays the running instance by a script, one step per character:
// 'a' accept and read the frame, '.' a sign of life after 200 ms, 'K'/'Q' the answers, 'c' hang up,
// 'w' wait until the sender is gone.
class ScriptedInstance
{
public:
    ScriptedInstance(const QByteArray& path, std::string script)
        : m_fd(::socket(AF_UNIX, SOCK_STREAM, 0))
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
        m_ok = ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(m_fd, 4) == 0;
        m_thread = std::thread([this, script] { run(script); });
    }
    ~ScriptedInstance()
    {
        m_thread.join();
        ::close(m_fd);
    }
    bool ok() const { return m_ok; }

private:
    void run(const std::string& script)
    {
        int peer = -1;
        for (const char step : script) {
            if (step == 'a') {
                peer = ::accept(m_fd, nullptr, nullptr);
                char frame[64];
                (void)!::recv(peer, frame, sizeof frame, 0);
            } else if (step == 'w') {
                readAnswer(peer, 10000);
            } else if (step == 'c') {
                ::close(peer);
                peer = -1;
            } else {
                if (step == '.')
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                ::send(peer, &step, 1, MSG_NOSIGNAL);
            }
        }
        if (peer >= 0)
            ::close(peer);
    }

    int m_fd;
    bool m_ok = false;
    std::thread m_thread;
};

TEST(InstanceClient, WaitsWhileTheInstanceLivesAndSaysWhenItDidNotFinish)
{
    struct Case
    {
        const char* script;
        ForwardResult expected;
    };
    const Case cases[] = {
        {"a..........K", ForwardResult::Done}, // 2 s of signs of life, more than the 0.5 s silence
        {"aQ..c", ForwardResult::Done},        // done, shutting down, then the process ends
        {"ac", ForwardResult::Lost},           // died before it finished
        {"a...c", ForwardResult::Lost},        // died while working
        {"aw", ForwardResult::NoAnswer},       // stopped: takes the command line, says nothing
        {"", ForwardResult::NoAnswer},         // never accepts: waits in the backlog
        {"aQw", ForwardResult::NotEnded},      // shut down but its process does not end
    };
    QTemporaryDir dir;
    int n = 0;
    for (const Case& c : cases) {
        const QByteArray path = QFile::encodeName(dir.path()) + "/" + QByteArray::number(++n);
        ScriptedInstance instance(path, c.script);
        ASSERT_TRUE(instance.ok());
        CInstanceClient client;
        ASSERT_TRUE(client.Connect(path.toStdString())) << c.script;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(client.Forward("-next", 500), c.expected) << c.script;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << c.script;
        EXPECT_EQ(client.Problem().empty(), c.expected == ForwardResult::Done) << c.script;
    }
}

TEST(InstanceRoles, AnUnusableLockRunsAFullInstanceAndAnUnreachableHolderIsReported)
{
    QTemporaryDir dir;
    const std::string base = QFile::encodeName(dir.path()).toStdString();
    const InstancePaths folderAsLock {base + "/folder", base + "/s.sock", {}};
    ASSERT_EQ(::mkdir(folderAsLock.lock.c_str(), 0700), 0);
    {
        CInstanceLock lock;
        CInstanceClient client;
        EXPECT_EQ(AcquireOrConnect(folderAsLock, lock, client, 300), InstanceRole::FirstWithoutLock);
        EXPECT_FALSE(lock.Problem().empty());
    }
    // Held by someone who never binds the socket: given up after the time-out.
    const InstancePaths held {base + "/l.lock", base + "/s.sock", {}};
    CInstanceLock holder;
    ASSERT_TRUE(holder.TryAcquire(held.lock));
    CInstanceLock lock;
    CInstanceClient client;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(AcquireOrConnect(held, lock, client, 300), InstanceRole::Unreachable);
    // The time-out runs on a clock of whole milliseconds: it may end up to 1 ms before 300 ms of
    // nanoseconds have passed.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(299));
    EXPECT_NE(client.Problem().find("s.sock"), std::string::npos) << client.Problem();
}

// The lock and the socket live in the session's runtime folder, else in a folder of this user
// alone: one that is a link, belongs to someone else or lets others in is passed over, never used
// or changed, so nobody can take the names first.
TEST(InstancePaths, RuntimeFolderOrAPrivateFolderNobodyElseCanTake)
{
    const std::string id = AppInfo::AppId;
    const std::string uid = std::to_string(::getuid());
    QTemporaryDir dir(QStringLiteral("/tmp/bd-XXXXXX"));
    const std::string root = QFile::encodeName(dir.path()).toStdString();
    const std::string runtime = root + "/run";
    const std::string tmp = root + "/tmp";
    const std::string cache = root + "/cache";
    ::mkdir(runtime.c_str(), 0700);
    ::mkdir(tmp.c_str(), 01777);
    const std::string inTmp = tmp + "/" + id + "-" + uid;
    const std::string inCache = cache + "/" + id;
    const std::string other = root + "/elsewhere";
    ::mkdir(other.c_str(), 0700);

    const struct
    {
        const char* what;
        std::string runtime;
        std::function<void()> plant;
        std::string expected; // the folder used; empty: none
        const char* refused;  // what the first refusal says
    } cases[] = {
        {"the runtime folder", runtime, [] {}, runtime, nullptr},
        {"no runtime folder", "", [] {}, inTmp, nullptr},
        {"a relative runtime folder", "run", [] {}, inTmp, nullptr},
        {"a runtime folder others can enter", tmp, [] {}, inTmp, "can be reached by other users"},
        {"a link in /tmp", "", [&] { ::symlink(other.c_str(), inTmp.c_str()); }, inCache, "is not a folder"},
        {"a file in /tmp", "", [&] { WriteFileBytes(QFile::decodeName(inTmp.c_str()), "planted"); }, inCache,
            "is not a folder"},
        {"an open folder in /tmp", "", [&] { ::mkdir(inTmp.c_str(), 0777), ::chmod(inTmp.c_str(), 0777); }, inCache,
            "can be reached by other users"},
        {"no usable place at all", "",
            [&] {
                ::symlink(other.c_str(), inTmp.c_str());
                ::mkdir(cache.c_str(), 0700);
                ::symlink(other.c_str(), inCache.c_str());
            },
            "", "is not a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& planted : {inTmp, inCache}) {
            ::unlink(planted.c_str());
            ::rmdir(planted.c_str());
        }
        c.plant();
        const InstancePaths paths = InstancePathsFor({c.runtime, tmp, cache});
        if (c.expected.empty()) {
            EXPECT_TRUE(paths.lock.empty());
            EXPECT_TRUE(paths.socket.empty());
        } else {
            const std::string name = c.expected == runtime ? id : "instance";
            EXPECT_EQ(paths.lock, c.expected + "/" + name + ".lock");
            EXPECT_EQ(paths.socket, c.expected + "/" + name + ".sock");
            struct stat st = {};
            ASSERT_EQ(::lstat(c.expected.c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        }
        if (c.refused == nullptr) {
            EXPECT_TRUE(paths.refused.empty());
        } else {
            ASSERT_FALSE(paths.refused.empty());
            EXPECT_NE(paths.refused.front().find(c.refused), std::string::npos) << paths.refused.front();
        }
        struct stat target = {};
        ASSERT_EQ(::stat(other.c_str(), &target), 0);
        EXPECT_EQ(target.st_mode & 0777, 0700u) << "a folder behind a link is never changed";
    }

    // From the environment: the runtime folder first, as every start of this user finds it.
    const InstanceFolders env = InstanceFolders::FromEnvironment();
    EXPECT_EQ(env.runtime, qgetenv("XDG_RUNTIME_DIR").toStdString());
    EXPECT_EQ(env.temporary, "/tmp");
    EXPECT_EQ(GetInstancePaths().lock, env.runtime + "/" + id + ".lock");
}

} // namespace
