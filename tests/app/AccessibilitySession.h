#pragma once

// A private session bus with the accessibility bus on it, as a desktop session has, for the tests
// that read and press the real program's windows; and the accessibility scripts they run
// (tests/app/atspi_*.py, with pyatspi).
#include "tests/common/ChildProcess.h"

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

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

    // `environment` with this bus as the session bus and the program's accessibility on.
    QStringList ProgramEnvironment(const QStringList& environment) const;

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

// Runs the accessibility script tests/app/`script` (for example "atspi_box.py") with the system's
// python (python3-pyatspi is a Debian package) in `environment`, to its end.
ToolRun RunAtspi(const QString& script, const QStringList& arguments, const QStringList& environment,
    int timeoutMs = 30000, QProcess::ProcessChannelMode channels = QProcess::SeparateChannels);
