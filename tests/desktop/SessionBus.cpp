#include "tests/desktop/SessionBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

namespace {

// The bus and the stand-ins end with the test process, also when it is killed or its static bus
// object is never destroyed.
void endWithParent(QProcess& process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

} // namespace

PrivateSessionBus::PrivateSessionBus()
{
    endWithParent(m_daemon);
    m_daemon.start(QStringLiteral("dbus-daemon"),
        {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(10000))
        return;
    for (int i = 0; i < 100 && !m_daemon.canReadLine(); ++i)
        m_daemon.waitForReadyRead(100);
    m_address = QString::fromLocal8Bit(m_daemon.readLine()).trimmed();
    if (!m_address.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toLocal8Bit());
}

PrivateSessionBus::~PrivateSessionBus()
{
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(5000))
        m_daemon.kill();
    m_daemon.waitForFinished(5000);
}

StandInService::StandInService(const QString& service, const QString& objectPath, const QString& recordFile)
{
    endWithParent(m_process);
    m_process.start(QStringLiteral(BACKDRIFT_STANDIN), {service, objectPath, recordFile});
    if (!m_process.waitForStarted(10000))
        return;
    for (int i = 0; i < 200 && !m_running; ++i) {
        m_running = QDBusConnection::sessionBus().interface()->isServiceRegistered(service);
        if (!m_running)
            QThread::msleep(25);
    }
}

StandInService::~StandInService()
{
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished(5000);
}
