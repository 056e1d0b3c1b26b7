#include "tests/app/AccessibilitySession.h"

#include <QDBusConnectionInterface>

#include <csignal>
#include <sys/prctl.h>

void endWithTest(QProcess& process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

void stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

AccessibilitySession::AccessibilitySession()
{
    static int sessions = 0;
    m_connectionName = QStringLiteral("accessibility-session-%1").arg(++sessions);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    m_daemon.setProcessEnvironment(env);
    endWithTest(m_daemon);
    m_daemon.start(QStringLiteral("dbus-daemon"),
        {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(10000))
        return;
    waitFor([this] {
        m_daemon.waitForReadyRead(50);
        return m_daemon.canReadLine();
    });
    m_address = QString::fromLocal8Bit(m_daemon.readLine()).trimmed();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    m_launcher.setProcessEnvironment(env);
    endWithTest(m_launcher);
    m_launcher.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"), {QStringLiteral("--launch-immediately")});
    m_connection = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_address, m_connectionName));
    m_ready = !m_address.isEmpty() && m_connection->isConnected() && waitFor([this] {
        return m_connection->interface()->isServiceRegistered(QStringLiteral("org.a11y.Bus")).value();
    });
}

AccessibilitySession::~AccessibilitySession()
{
    m_connection.reset();
    QDBusConnection::disconnectFromBus(m_connectionName);
    stop(m_launcher);
    stop(m_daemon);
}
