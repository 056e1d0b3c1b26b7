#pragma once

#include <QProcess>
#include <QString>

// A private D-Bus session bus for the life of the object (dbus-daemon with the session
// configuration, so services such as dconf and xfconfd are started on demand). Sets
// DBUS_SESSION_BUS_ADDRESS for this process and its children; create it before the first use of
// the session bus.
class PrivateSessionBus
{
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    bool IsRunning() const { return !m_address.isEmpty(); }
    QString Address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};

// Starts the stand-in service (a test program that answers every call on `objectPath` and records
// it) and waits until `service` is on the bus.
class StandInService
{
public:
    StandInService(const QString& service, const QString& objectPath, const QString& recordFile);
    ~StandInService();
    bool IsRunning() const { return m_running; }

private:
    QProcess m_process;
    bool m_running = false;
};
