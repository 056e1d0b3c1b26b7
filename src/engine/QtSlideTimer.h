#pragma once

#include "engine/SlideShowHost.h"

#include <QTimer>

#include <functional>

// The change timer of the main window: a precise periodic QTimer whose ticks call `onTick`.
class CQtSlideTimer : public ISlideTimer
{
public:
    explicit CQtSlideTimer(std::function<void()> onTick);
    bool Start(unsigned periodMs) override;
    void Stop() override;
    bool IsActive() const { return m_timer.isActive(); }
    int Interval() const { return m_timer.interval(); }

private:
    QTimer m_timer;
};
