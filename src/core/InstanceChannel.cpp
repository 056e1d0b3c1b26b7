#include "core/InstanceChannel.h"

#include "base/AppInfo.h"
#include "base/Log.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr size_t kMaxSocketPath = sizeof(sockaddr_un::sun_path) - 1;

bool sendBytes(int fd, const QByteArray& bytes)
{
    for (qsizetype sent = 0; sent < bytes.size();) {
        const ssize_t n
            = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

bool sendByte(int fd, char c)
{
    return sendBytes(fd, QByteArray(1, c));
}

// The failure answer: its byte, then the text on one line.
QByteArray failureAnswer(const QByteArray& failure, bool quitting)
{
    QByteArray text = failure.left(qsizetype(MaxFailureText));
    text.replace('\n', ' ');
    return (quitting ? AnswerFailedQuitting : AnswerFailed) + text + '\n';
}

// Descriptors of senders that wait for this process to end; the kernel closes them at exit, which
// is the end of the stream they wait for.
std::vector<int>& heldUntilExit()
{
    static std::vector<int> fds;
    return fds;
}

} // namespace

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
    m_heartbeat.setInterval(HeartbeatMs);
    connect(&m_heartbeat, &QTimer::timeout, this, &CInstanceServer::sendSignsOfLife);
}

CInstanceServer::~CInstanceServer()
{
    m_notifier.reset();
    for (auto& connection : m_connections) {
        connection->notifier.reset();
        ::close(connection->fd);
    }
    // Senders whose command line never ran see the end of the stream without an answer.
    for (auto& [fd, text] : m_queue)
        ::close(fd);
    heldUntilExit().insert(heldUntilExit().end(), m_held.begin(), m_held.end());
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        ::unlink(m_path.constData());
    }
}

bool CInstanceServer::Listen(const QByteArray& path)
{
    sockaddr_un address {};
    if (path.isEmpty() || static_cast<size_t>(path.size()) > kMaxSocketPath) {
        LogMessage(LogLevel::Error, "ERROR: cannot listen on \"%s\": the path is empty or too long for a socket",
            path.constData());
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        LogMessage(LogLevel::Error, "ERROR: cannot listen on %s: socket: %s", path.constData(), std::strerror(errno));
        return false;
    }
    // Only the lock holder gets here, so a file left at the path belongs to a dead instance.
    ::unlink(path.constData());
    const mode_t old = ::umask(0177);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::umask(old);
    if (bound != 0 || ::chmod(path.constData(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        LogMessage(LogLevel::Error, "ERROR: cannot listen on %s: %s", path.constData(), std::strerror(errno));
        ::close(fd);
        return false;
    }
    m_listenFd = fd;
    m_path = path;
    // Take senders in from now on, so that they get signs of life while the program starts; their
    // command lines run once Start() is called.
    m_notifier = std::make_unique<QSocketNotifier>(m_listenFd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &CInstanceServer::onAcceptable);
    return true;
}

void CInstanceServer::Start(Handler handler)
{
    m_handler = std::move(handler);
    if (m_listenFd < 0)
        return;
    // Senders that connected while the program was starting are already waiting.
    QMetaObject::invokeMethod(this, &CInstanceServer::onAcceptable, Qt::QueuedConnection);
    QMetaObject::invokeMethod(this, &CInstanceServer::processQueue, Qt::QueuedConnection);
}

void CInstanceServer::onAcceptable()
{
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        if (!PeerIsSameUser(fd)) {
            LogMessage(LogLevel::Warning, "WARN: refused a forwarding connection from another user");
            ::close(fd);
            continue;
        }
        if (m_connections.size() >= MaxReading) {
            if (!m_floodLogged)
                LogMessage(LogLevel::Warning, "WARN: more than %d forwarding connections at once: the rest are closed",
                    int(MaxReading));
            m_floodLogged = true;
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
            LogMessage(LogLevel::Warning, "WARN: dropped a forwarding connection that sent no command line");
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
    if (c->buffer.size() >= 4 && std::memcmp(c->buffer.constData(), ForwardMagic, 4) != 0) {
        LogMessage(LogLevel::Warning, "WARN: dropped a forwarding connection that sent garbage");
        drop(c);
        return;
    }
    if (c->buffer.size() < 8)
        return;
    quint32 length = 0;
    for (int i = 0; i < 4; ++i)
        length |= quint32(static_cast<unsigned char>(c->buffer[4 + i])) << (8 * i);
    if (length > static_cast<quint32>(AppInfo::MaxForwardedCommandLine)) {
        LogMessage(LogLevel::Warning, "WARN: dropped a forwarding connection with an oversized length %u", length);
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
    if (!m_heartbeat.isActive())
        m_heartbeat.start();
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
    // loop would let the next one in, or runs on after the handler has returned.
    if (m_busy || !m_handler || m_queue.empty())
        return;
    m_busy = true;
    auto [fd, text] = m_queue.front();
    m_queue.erase(m_queue.begin());
    m_current = fd;
    m_handler(text, [server = QPointer<CInstanceServer>(this), fd](const Outcome& outcome) {
        if (server)
            server->answer(fd, outcome);
    });
}

void CInstanceServer::answer(int fd, const Outcome& outcome)
{
    if (fd != m_current)
        return;
    m_current = -1;
    if (!outcome.failure.isEmpty())
        sendBytes(fd, failureAnswer(outcome.failure, !outcome.keepRunning));
    else
        sendByte(fd, outcome.keepRunning ? AnswerDone : AnswerDoneQuitting);
    if (outcome.keepRunning)
        ::close(fd);
    else
        m_held.push_back(fd);
    m_busy = false;
    // The next one from the event loop, so that the heartbeat keeps ticking between them.
    if (!m_queue.empty())
        QMetaObject::invokeMethod(this, &CInstanceServer::processQueue, Qt::QueuedConnection);
}

void CInstanceServer::sendSignsOfLife()
{
    // Runs in the nested event loop of a modal box too: the sender of the command line being
    // executed and those queued behind it keep waiting as long as this process is alive.
    if (m_current >= 0)
        sendByte(m_current, AnswerAlive);
    for (const auto& [fd, text] : m_queue)
        sendByte(fd, AnswerAlive);
    for (const int fd : m_held)
        sendByte(fd, AnswerAlive);
    if (m_current < 0 && m_queue.empty() && m_held.empty())
        m_heartbeat.stop();
}
