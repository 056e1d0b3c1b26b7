// The slide show's change timer: when the next change is due, and the tick that makes it.
#include "engine/SlideShow.h"

#include "base/Log.h"
#include "engine/Schedule.h"
#include "store/SlidesDB.h"

bool CSlideShow::IsTimedSchedule() const
{
    return Schedule::IsTimedSchedule(m_scheduleType);
}

void CSlideShow::SlideTimerStart()
{
    LOG_TRACE();
    const unsigned period = Schedule::TimerIntervalMs(m_scheduleType, m_interval);
    LogMessage(LogLevel::Info, "Setting timer with uTimerInterval=%u ms", period);
    m_timerRunning = ArmTimer();
    if (!m_timerRunning)
        LogMessage(LogLevel::Error, "ERROR: Setting slide timer with SetTimer failed.");
}

void CSlideShow::SlideTimerStop()
{
    LOG_TRACE();
    m_timer.Stop();
    m_timerRunning = false;
}

bool CSlideShow::ArmTimer()
{
    const unsigned period = Schedule::TimerIntervalMs(m_scheduleType, m_interval);
    return m_timer.Start(Schedule::TimerDelayMs(NextChangeMs(), m_clock.NowMs(), period));
}

std::int64_t CSlideShow::NextChangeMs() const
{
    return Schedule::NextChangeMs(m_scheduleType, m_interval, m_scheduleFromMs);
}

std::int64_t CSlideShow::GetNextChangeTime() const
{
    return Schedule::MsToSeconds(NextChangeMs());
}

void CSlideShow::OnTimer()
{
    if (!IsTimedSchedule())
        return;
    // A change in progress, or commands waiting for one: not this tick; the change resets the time.
    const bool busy = m_changing || !m_steps.empty();
    // Compared in milliseconds: a tick a little early waits only for the rest, not a whole period.
    if (!busy && !m_paused && m_database && m_database->Count() != 0 && m_clock.NowMs() >= NextChangeMs())
        GoToSlideNext();
    if (m_timerRunning)
        m_timerRunning = ArmTimer();
}
