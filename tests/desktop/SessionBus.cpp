#include "tests/desktop/SessionBus.h"

#include "tests/common/ChildProcess.h"
#include "tests/common/WaitFor.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

using namespace std::chrono_literals;

PrivateSessionBus::PrivateSessionBus()
{
    // The bus and the stand-ins end with the test process, also when it is killed or its static
    // bus object is never destroyed.
    EndWithTest(m_daemon);
    m_daemon.start(QStringLiteral("dbus-daemon"),
        {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(10000))
        return;
    // Each look waits for the daemon's output itself.
    WaitFor([this] { return m_daemon.canReadLine() || (m_daemon.waitForReadyRead(100) && m_daemon.canReadLine()); },
        10s, 0ms);
    m_address = QString::fromLocal8Bit(m_daemon.readLine()).trimmed();
    if (!m_address.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toLocal8Bit());
}

PrivateSessionBus::~PrivateSessionBus()
{
    StopProcess(m_daemon);
}

StandInService::StandInService(const QString& service, const QString& objectPath, const QString& recordFile)
{
    EndWithTest(m_process);
    m_process.start(QStringLiteral(BACKDRIFT_STANDIN), {service, objectPath, recordFile});
    if (!m_process.waitForStarted(10000))
        return;
    m_running = WaitFor(
        [&] { return QDBusConnection::sessionBus().interface()->isServiceRegistered(service).value(); }, 5s, 25ms);
}

StandInService::~StandInService()
{
    StopProcess(m_process);
}
