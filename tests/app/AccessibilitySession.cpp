/*
 * Starts a private dbus-daemon, reads the address it prints, and starts the accessibility launcher
 * on that bus. The constructor does this in order and reports failure only through IsReady(),
 * which must be true before Connection() is used. ProgramEnvironment() points a program or script
 * at the same bus, and RunAtspi() runs a script in the environment it is given.
 */
#include "tests/app/AccessibilitySession.h"

#include "tests/common/WaitFor.h"

#include <QDBusConnectionInterface>

AccessibilitySession::AccessibilitySession()
{
    // connectToBus() returns the existing connection for a name already in use, so each session
    // takes a new number, starting with accessibility-session-1.
    static int sessions = 0;
    m_connectionName = QStringLiteral("accessibility-session-%1").arg(++sessions);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    m_daemon.setProcessEnvironment(env);
    EndWithTest(m_daemon);
    m_daemon.start(QStringLiteral("dbus-daemon"),
        {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(10000))
        return;
    // Output can arrive in pieces, so this waits for a whole line before the address is read.
    WaitForEvents(
        [this] {
            m_daemon.waitForReadyRead(50);
            return m_daemon.canReadLine();
        },
        kWaitDeadline, std::chrono::milliseconds(5));
    m_address = QString::fromLocal8Bit(m_daemon.readLine()).trimmed();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    m_launcher.setProcessEnvironment(env);
    EndWithTest(m_launcher);
    m_launcher.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"), {QStringLiteral("--launch-immediately")});
    m_connection = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_address, m_connectionName));
    // The checks short-circuit: without an address or a connection, the service is not queried and
    // no deadline is waited out.
    m_ready = !m_address.isEmpty() && m_connection->isConnected()
        && WaitForEvents(
            [this] { return m_connection->interface()->isServiceRegistered(QStringLiteral("org.a11y.Bus")).value(); },
            kWaitDeadline, std::chrono::milliseconds(5));
}

AccessibilitySession::~AccessibilitySession()
{
    // The launcher is a client of the daemon's bus, so the daemon stops last.
    m_connection.reset();
    QDBusConnection::disconnectFromBus(m_connectionName);
    StopProcess(m_launcher);
    StopProcess(m_daemon);
}

QStringList AccessibilitySession::ProgramEnvironment(const QStringList& environment) const
{
    // A later entry of a name takes the place of an earlier one.
    return environment
        + QStringList {QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + m_address,
            QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1")};
}

ToolRun RunAtspi(const QString& script, const QStringList& arguments, const QStringList& environment, int timeoutMs,
    QProcess::ProcessChannelMode channels)
{
    return RunTool(QStringLiteral("/usr/bin/python3"),
        QStringList {QStringLiteral(BACKDRIFT_SOURCE_DIR "/tests/app/") + script} + arguments, environment, timeoutMs,
        channels);
}
