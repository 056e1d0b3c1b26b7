#include "QtSlideTimer.h"

CQtSlideTimer::CQtSlideTimer(std::function<void()> onTick)
{
    m_timer.setTimerType(Qt::CoarseTimer);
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
