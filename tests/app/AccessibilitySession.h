#pragma once

// A private session bus with the accessibility bus on it, as a desktop session has, for the tests
// that read and press the real program's windows; and the waiting and process handling they share.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

// Waits for `done` with a deadline; the test's own event loop (its D-Bus objects) runs meanwhile.
template <typename Pred> bool waitFor(Pred done, int ms = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        if (QCoreApplication::instance() != nullptr)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

// The process ends with the test process, also when that is killed.
void endWithTest(QProcess& process);
// Terminates (then kills) a process that is still running.
void stop(QProcess& process);

// dbus-daemon and at-spi-bus-launcher, for as long as the object lives.
class AccessibilitySession
{
public:
    AccessibilitySession();
    ~AccessibilitySession();
    AccessibilitySession(const AccessibilitySession&) = delete;
    AccessibilitySession& operator=(const AccessibilitySession&) = delete;

    // The bus is up and the accessibility bus answers on it.
    bool IsReady() const { return m_ready; }
    QString Address() const { return m_address; }
    // The test's own connection to the bus.
    QDBusConnection& Connection() { return *m_connection; }

private:
    // The launcher keeps its socket in the runtime folder: one of its own, which outlives each
    // test's private folders.
    QTemporaryDir m_runtime {QStringLiteral("/tmp/bda-XXXXXX")};
    QProcess m_daemon;
    QProcess m_launcher;
    QString m_address;
    QString m_connectionName;
    std::unique_ptr<QDBusConnection> m_connection;
    bool m_ready = false;
};
