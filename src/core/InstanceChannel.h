#pragma once

#include "base/InstanceClient.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

// The first instance's side. Listen() binds the socket at once and takes senders in from the event
// loop; Start() begins executing their command lines, one at a time. Each sender is answered once
// its command line has run, and gets a sign of life every second while it waits (see
// InstanceClient.h). Peers of another user are refused; a peer that sends garbage, an oversized
// length or nothing at all is dropped without disturbing the instance.
class CInstanceServer : public QObject
{
    Q_OBJECT
public:
    // How a command line ended. keepRunning false answers "done, shutting down": the sender then
    // waits until this process has ended. A failure (its text, one line) is passed on to the
    // sender, which reports it and ends with a non-zero status.
    struct Outcome
    {
        bool keepRunning = true;
        QByteArray failure; // empty: it ran without a failure
    };
    // Called once the command line has run (possibly later, from the event loop).
    using Done = std::function<void(const Outcome& outcome)>;
    // Starts running the command line; calls `done` exactly once when it has run. The next command
    // line waits for that.
    using Handler = std::function<void(const QByteArray& commandLine, Done done)>;

    explicit CInstanceServer(QObject* parent = nullptr);
    ~CInstanceServer() override;

    bool Listen(const QByteArray& path);
    void Start(Handler handler);

    static constexpr int ReadTimeoutMs = 2000;
    // Senders being read at once; a connection beyond them is closed at once, so that a flood of
    // connections cannot take every descriptor of the program.
    static constexpr size_t MaxReading = 64;

private:
    struct Connection;
    void onAcceptable();
    void onReadable(Connection* connection);
    void drop(Connection* connection);
    void processQueue();
    void answer(int fd, const Outcome& outcome);
    void sendSignsOfLife();

    int m_listenFd = -1;
    QByteArray m_path;
    Handler m_handler;
    std::unique_ptr<class QSocketNotifier> m_notifier;
    std::vector<std::unique_ptr<Connection>> m_connections;
    std::vector<std::pair<int, QByteArray>> m_queue; // complete messages waiting for the handler
    bool m_busy = false;
    bool m_floodLogged = false;
    int m_current = -1;      // the sender whose command line is running
    std::vector<int> m_held; // senders answered "shutting down", waiting for the process to end
    QTimer m_heartbeat;
};
