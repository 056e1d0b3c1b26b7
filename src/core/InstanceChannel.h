#pragma once

#include "InstanceClient.h"

#include <QByteArray>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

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
