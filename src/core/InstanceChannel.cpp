#include "InstanceChannel.h"

#include "AppInfo.h"
#include "CommandLine.h"
#include "Log.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr size_t kMaxSocketPath = sizeof(sockaddr_un::sun_path) - 1;

bool fillAddress(const QByteArray& path, sockaddr_un& address)
{
    if (path.isEmpty() || static_cast<size_t>(path.size()) > kMaxSocketPath)
        return false;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    return true;
}

bool peerIsSameUser(int fd)
{
    ucred cred {};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

qint64 monotonicMs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Descriptors of senders that wait for this process to end; the kernel closes them at exit, which
// is the answer they wait for.
std::vector<int>& heldUntilExit()
{
    static std::vector<int> fds;
    return fds;
}

} // namespace

InstancePaths GetInstancePaths()
{
    const QByteArray id = AppInfo::AppId;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat st
    {
    };
    if (runtime.startsWith('/') && ::stat(runtime.constData(), &st) == 0 && S_ISDIR(st.st_mode)
        && static_cast<size_t>(runtime.size() + id.size() + 6) <= kMaxSocketPath) {
        return {runtime + '/' + id + ".lock", runtime + '/' + id + ".sock"};
    }
    const QByteArray base = "/tmp/" + id + '-' + QByteArray::number(::getuid());
    return {base + ".lock", base + ".sock"};
}

CInstanceLock::~CInstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CInstanceLock::TryAcquire(const QByteArray& path)
{
    if (m_fd >= 0)
        return true;
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat st
    {
    };
    // In a shared folder such as /tmp the file may have been planted by someone else.
    if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid() || !S_ISREG(st.st_mode)
        || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

CInstanceClient::~CInstanceClient()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CInstanceClient::Connect(const QByteArray& path)
{
    sockaddr_un address {};
    if (!fillAddress(path, address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || !peerIsSameUser(fd)) {
        ::close(fd);
        return false;
    }
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
    return true;
}

bool CInstanceClient::Forward(const QByteArray& commandLine)
{
    if (m_fd < 0)
        return false;
    const QByteArray text = CutCommandLine(commandLine, AppInfo::MaxForwardedCommandLine);
    QByteArray frame(CInstanceServer::Magic, 4);
    const quint32 length = static_cast<quint32>(text.size());
    for (int i = 0; i < 4; ++i)
        frame += static_cast<char>((length >> (8 * i)) & 0xFF);
    frame += text;
    if (!writeAll(m_fd, frame.constData(), static_cast<size_t>(frame.size())))
        return false;
    // The answer is one byte once the command line has run, or the end of the stream when the
    // first instance ended (after "-quit", or if it died).
    char answer = 0;
    for (;;) {
        const ssize_t n = ::recv(m_fd, &answer, 1, 0);
        if (n < 0 && errno == EINTR)
            continue;
        return true;
    }
}

InstanceRole AcquireOrConnect(const InstancePaths& paths, CInstanceLock& lock, CInstanceClient& client, int timeoutMs)
{
    const qint64 deadline = monotonicMs() + timeoutMs;
    for (;;) {
        if (lock.TryAcquire(paths.lock))
            return InstanceRole::First;
        if (client.Connect(paths.socket))
            return InstanceRole::Second;
        // The holder is still starting and has not bound its socket yet.
        if (monotonicMs() >= deadline)
            return InstanceRole::NotFound;
        ::usleep(1000);
    }
}

struct CInstanceServer::Connection
{
    int fd = -1;
    QByteArray buffer;
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QTimer> timeout;
};

CInstanceServer::CInstanceServer(QObject* parent)
    : QObject(parent)
{
}

CInstanceServer::~CInstanceServer()
{
    m_notifier.reset();
    for (auto& connection : m_connections) {
        connection->notifier.reset();
        ::close(connection->fd);
    }
    for (auto& [fd, text] : m_queue)
        ::close(fd);
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        ::unlink(m_path.constData());
    }
}

bool CInstanceServer::Listen(const QByteArray& path)
{
    sockaddr_un address {};
    if (!fillAddress(path, address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    // Only the lock holder gets here, so a file left at the path belongs to a dead instance.
    ::unlink(path.constData());
    const mode_t old = ::umask(0177);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::umask(old);
    if (bound != 0 || ::chmod(path.constData(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        LogMessage("ERROR: cannot listen on %s: %s", path.constData(), std::strerror(errno));
        ::close(fd);
        return false;
    }
    m_listenFd = fd;
    m_path = path;
    return true;
}

void CInstanceServer::Start(Handler handler)
{
    m_handler = std::move(handler);
    if (m_listenFd < 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(m_listenFd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &CInstanceServer::onAcceptable);
    // Senders that connected while the program was starting are already waiting.
    QMetaObject::invokeMethod(this, &CInstanceServer::onAcceptable, Qt::QueuedConnection);
}

void CInstanceServer::onAcceptable()
{
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        if (!peerIsSameUser(fd)) {
            LogMessage("WARN: refused a forwarding connection from another user");
            ::close(fd);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        Connection* c = connection.get();
        c->fd = fd;
        c->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(c->notifier.get(), &QSocketNotifier::activated, this, [this, c] { onReadable(c); });
        c->timeout = std::make_unique<QTimer>();
        c->timeout->setSingleShot(true);
        connect(c->timeout.get(), &QTimer::timeout, this, [this, c] {
            LogMessage("WARN: dropped a forwarding connection that sent no command line");
            drop(c);
        });
        c->timeout->start(ReadTimeoutMs);
        m_connections.push_back(std::move(connection));
    }
}

void CInstanceServer::onReadable(Connection* c)
{
    char chunk[512];
    for (;;) {
        const ssize_t n = ::recv(c->fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            c->buffer.append(chunk, static_cast<int>(n));
            if (c->buffer.size() > 8 + AppInfo::MaxForwardedCommandLine)
                break;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        drop(c); // end of stream or error before a whole frame arrived
        return;
    }
    if (c->buffer.size() >= 4 && std::memcmp(c->buffer.constData(), Magic, 4) != 0) {
        LogMessage("WARN: dropped a forwarding connection that sent garbage");
        drop(c);
        return;
    }
    if (c->buffer.size() < 8)
        return;
    quint32 length = 0;
    for (int i = 0; i < 4; ++i)
        length |= quint32(static_cast<unsigned char>(c->buffer[4 + i])) << (8 * i);
    if (length > static_cast<quint32>(AppInfo::MaxForwardedCommandLine)) {
        LogMessage("WARN: dropped a forwarding connection with an oversized length %u", length);
        drop(c);
        return;
    }
    if (static_cast<quint32>(c->buffer.size()) < 8 + length)
        return;
    const QByteArray text = c->buffer.mid(8, static_cast<int>(length));
    const int fd = c->fd;
    c->fd = -1;
    drop(c);
    m_queue.emplace_back(fd, text);
    processQueue();
}

void CInstanceServer::drop(Connection* c)
{
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        if (it->get() != c)
            continue;
        c->notifier->setEnabled(false);
        if (c->fd >= 0)
            ::close(c->fd);
        // Deleting the notifier inside its own signal is not allowed; let the loop do it.
        std::unique_ptr<Connection> owned = std::move(*it);
        m_connections.erase(it);
        owned->notifier.release()->deleteLater();
        owned->timeout->stop();
        owned->timeout.release()->deleteLater();
        return;
    }
}

void CInstanceServer::processQueue()
{
    // One command line at a time, also when a command line opens a modal box whose nested event
    // loop would let the next one in.
    if (m_busy)
        return;
    m_busy = true;
    while (!m_queue.empty()) {
        auto [fd, text] = m_queue.front();
        m_queue.erase(m_queue.begin());
        const bool answerNow = m_handler ? m_handler(text) : true;
        if (answerNow) {
            const char ok = 'K';
            writeAll(fd, &ok, 1);
            ::close(fd);
        } else {
            heldUntilExit().push_back(fd);
        }
    }
    m_busy = false;
}
