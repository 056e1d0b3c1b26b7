/*
 * Turns a schedule and the time it counts from into waits of the change timer. Both are set before
 * Start, which arms the first wait; after a tick IsDue tells whether to change, and Rearm measures
 * the next wait from the clock again.
 */
#include "engine/ScheduleTimer.h"

#include "base/Log.h"
#include "engine/Schedule.h"
#include "engine/SlideShowHost.h"

CScheduleTimer::CScheduleTimer(ISlideTimer& timer, const IClock& clock)
    : m_timer(timer)
    , m_clock(clock)
{
}

void CScheduleTimer::SetSchedule(const QString& type, int interval)
{
    m_type = type;
    m_interval = Schedule::ClampInterval(type, interval);
}

bool CScheduleTimer::IsTimed() const
{
    return Schedule::IsTimedSchedule(m_type);
}

void CScheduleTimer::Start()
{
    const unsigned period = Schedule::TimerIntervalMs(m_type, m_interval);
    LogMessage(LogLevel::Info, "Setting timer with uTimerInterval=%u ms", period);
    m_running = arm();
    if (!m_running)
        LogMessage(LogLevel::Error, "ERROR: Setting slide timer with SetTimer failed.");
}

void CScheduleTimer::Stop()
{
    m_timer.Stop();
    m_running = false;
}

bool CScheduleTimer::IsDue() const
{
    // An untimed schedule gives 0 as its next change, which any present-day clock time has passed,
    // so the type is asked first.
    return IsTimed() && m_clock.NowMs() >= NextChangeMs();
}

void CScheduleTimer::Rearm()
{
    if (m_running)
        m_running = arm();
}

std::int64_t CScheduleTimer::NextChangeMs() const
{
    return Schedule::NextChangeMs(m_type, m_interval, m_fromMs);
}

std::int64_t CScheduleTimer::NextChangeTime() const
{
    return Schedule::MsToSeconds(NextChangeMs());
}

bool CScheduleTimer::arm()
{
    const unsigned period = Schedule::TimerIntervalMs(m_type, m_interval);
    // Five minutes counted from 0, at 270000 ms: 30000 remain, less than the period of 60000, so
    // the wait is 30000.
    return m_timer.Start(Schedule::TimerDelayMs(NextChangeMs(), m_clock.NowMs(), period));
}
