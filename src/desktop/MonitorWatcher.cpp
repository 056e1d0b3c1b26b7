/*
 * Turns Qt's screen signals into one delayed call to the owner. Each signal restarts a single-shot
 * timer, so signals at 0, 100 and 300 ms lead to one call at about 550 ms.
 */
#include "desktop/MonitorWatcher.h"

#include "base/Log.h"

#include <QGuiApplication>
#include <QScreen>

CMonitorWatcher::CMonitorWatcher(std::function<void()> changed)
    : m_changed(std::move(changed))
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(SettleMs);
    connect(&m_settle, &QTimer::timeout, this, [this] {
        LogMessage(LogLevel::Info, "Monitors changed");
        m_changed();
    });
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    const auto settle = [this] { m_settle.start(); };
    // A screen added later needs its own connections, or its later changes of resolution or work
    // area would go unnoticed.
    connect(app, &QGuiApplication::screenAdded, this, [this, settle](QScreen* screen) {
        watch(screen);
        settle();
    });
    connect(app, &QGuiApplication::screenRemoved, this, settle);
    connect(app, &QGuiApplication::primaryScreenChanged, this, settle);
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
}

// Nothing has to be disconnected on removal: Qt drops the connections when the QScreen is
// destroyed.
void CMonitorWatcher::watch(QScreen* screen)
{
    const auto settle = [this] { m_settle.start(); };
    connect(screen, &QScreen::geometryChanged, this, settle);
    connect(screen, &QScreen::availableGeometryChanged, this, settle);
    connect(screen, &QScreen::physicalDotsPerInchChanged, this, settle);
}
