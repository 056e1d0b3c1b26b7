#pragma once

// What the tray process tests share: a private session bus with the accessibility bus on it, a
// stand-in StatusNotifierItem watcher, and the X11 tray read back.
#include "tests/app/AccessibilitySession.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// A StatusNotifierItem host's watcher, as a desktop offers it: it takes registrations and forgets
// an item whose service leaves the bus.
class StandInWatcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ IsStatusNotifierHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ RegisteredStatusNotifierItems)
public:
    explicit StandInWatcher(QDBusConnection& connection)
        : m_connection(connection)
        , m_gone(QString(), connection, QDBusServiceWatcher::WatchForUnregistration)
    {
        connect(&m_gone, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString& service) {
            m_items.removeAll(service);
            emit StatusNotifierItemUnregistered(service);
        });
        m_registered = m_connection.registerObject(
                           QStringLiteral("/StatusNotifierWatcher"), this, QDBusConnection::ExportAllContents)
            && m_connection.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    }
    ~StandInWatcher() override
    {
        m_connection.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        m_connection.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    }
    bool IsRegistered() const { return m_registered; }
    bool IsStatusNotifierHostRegistered() const { return true; }
    int ProtocolVersion() const { return 0; }
    QStringList RegisteredStatusNotifierItems() const { return m_items; }
    int Registrations() const { return m_registrations; }

public slots:
    void RegisterStatusNotifierItem(const QString& service)
    {
        ++m_registrations;
        m_items.append(service);
        m_gone.addWatchedService(service);
        emit StatusNotifierItemRegistered(service);
    }
    void RegisterStatusNotifierHost(const QString&) { }

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    QDBusConnection& m_connection;
    QDBusServiceWatcher m_gone;
    QStringList m_items;
    int m_registrations = 0;
    bool m_registered = false;
};

// One entry of a dbusmenu layout: its id, its label ("-" for a separator).
struct MenuEntry
{
    int id = 0;
    QString label;
};

// The largest picture of a StatusNotifierItem pixmap list (a(iiay), ARGB32 in network byte order).
QImage PixmapFromDBus(const QDBusArgument& pixmaps);
// Mean difference per channel of two pictures of one size, alpha included (1e9 for other sizes).
double Difference(const QImage& a, const QImage& b);
// The icons embedded in the X11 system tray, in root coordinates.
std::vector<QRect> EmbeddedIcons();
// Whether a system tray owns _NET_SYSTEM_TRAY_S0.
bool TrayOwned();
