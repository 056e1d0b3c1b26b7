#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

// Tells its owner, once things settle, that the monitors changed: one plugged in or removed, a
// resolution, arrangement, scale or work area changed, the primary moved. Inert without a
// QGuiApplication. A burst of changes (a docking station brings several at once) is one call.
class CMonitorWatcher : public QObject
{
public:
    static constexpr int SettleMs = 250;

    explicit CMonitorWatcher(std::function<void()> changed);

private:
    void watch(class QScreen* screen);

    std::function<void()> m_changed;
    QTimer m_settle;
};
