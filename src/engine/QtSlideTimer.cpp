#include "engine/QtSlideTimer.h"

CQtSlideTimer::CQtSlideTimer(std::function<void()> onTick)
{
    // A coarse timer may fire up to 5 % early, which for a tick armed for a due time means a
    // tick that finds nothing due yet.
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [tick = std::move(onTick)] { tick(); });
}

bool CQtSlideTimer::Start(unsigned periodMs)
{
    m_timer.start(static_cast<int>(periodMs));
    return m_timer.isActive();
}

void CQtSlideTimer::Stop()
{
    m_timer.stop();
}
