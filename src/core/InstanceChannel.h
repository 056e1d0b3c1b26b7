#pragma once

#include <QByteArray>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

// One running instance per user. The first instance holds an flock() on
// $XDG_RUNTIME_DIR/<app id>.lock for its whole life (the kernel drops it if the process dies, so a
// lock is never stale) and listens on $XDG_RUNTIME_DIR/<app id>.sock (mode 0600). A later start
// connects there, hands over its command line and blocks until the first instance has executed it.
// Without a usable runtime folder both live in /tmp as <app id>-<uid>.lock/.sock.
struct InstancePaths
{
    QByteArray lock;
    QByteArray socket;
};
InstancePaths GetInstancePaths();

class CInstanceLock
{
public:
    CInstanceLock() = default;
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;
    ~CInstanceLock();

    // Takes the lock without waiting; true when this process now holds it.
    bool TryAcquire(const QByteArray& path);
    bool IsHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// The second instance's side: plain POSIX, no Qt event loop and no display connection.
class CInstanceClient
{
public:
    CInstanceClient() = default;
    CInstanceClient(const CInstanceClient&) = delete;
    CInstanceClient& operator=(const CInstanceClient&) = delete;
    ~CInstanceClient();

    // Connects when a first instance of the same user listens at `path`.
    bool Connect(const QByteArray& path);
    bool IsConnected() const { return m_fd >= 0; }

    // Sends the command line (cut to the forwarding limit) and waits until the first instance has
    // executed it or has ended. False when the message could not be sent.
    bool Forward(const QByteArray& commandLine);

private:
    int m_fd = -1;
};

enum class InstanceRole { First, Second, NotFound };

// Decides the role: the lock holder is the first instance; otherwise connect to it, retrying while
// the holder is still setting up its socket. A holder that dies meanwhile hands the lock on to us.
InstanceRole AcquireOrConnect(
    const InstancePaths& paths, CInstanceLock& lock, CInstanceClient& client, int timeoutMs = 10000);

// The first instance's side. Listen() binds the socket at once, so that later starts can connect
// and wait in the backlog; Start() begins serving them from the event loop, one command line at a
// time. Peers of another user are refused; a peer that sends garbage, an oversized length or
// nothing at all is dropped without disturbing the instance.
class CInstanceServer : public QObject
{
    Q_OBJECT
public:
    // Returns true to answer the sender at once; false to keep it waiting until this process
    // ends (a command line that shut the program down answers only when the program is gone).
    using Handler = std::function<bool(const QByteArray& commandLine)>;

    explicit CInstanceServer(QObject* parent = nullptr);
    ~CInstanceServer() override;

    bool Listen(const QByteArray& path);
    void Start(Handler handler);

    // Frame: 4 magic bytes, a little-endian 32-bit length, the text. Exposed for tests.
    static constexpr char Magic[4] = {'B', 'D', 'F', 'W'};
    static constexpr int ReadTimeoutMs = 2000;

private:
    struct Connection;
    void onAcceptable();
    void onReadable(Connection* connection);
    void drop(Connection* connection);
    void processQueue();

    int m_listenFd = -1;
    QByteArray m_path;
    Handler m_handler;
    std::unique_ptr<class QSocketNotifier> m_notifier;
    std::vector<std::unique_ptr<Connection>> m_connections;
    std::vector<std::pair<int, QByteArray>> m_queue; // complete messages waiting for the handler
    bool m_busy = false;
};
