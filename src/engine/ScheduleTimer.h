#pragma once

#include <QString>

#include <cstdint>

class IClock;
class ISlideTimer;

// When the show changes by itself: the schedule, the time it counts from, and the change timer,
// armed at each tick for the next due time (at most one period ahead).
class CScheduleTimer
{
public:
    CScheduleTimer(ISlideTimer& timer, const IClock& clock);

    // The schedule as the settings file gives it; the interval as the show keeps it (clamped).
    void SetSchedule(const QString& type, int interval);
    // The schedule counts from `ms`: the last change, or the start of the show while that is unknown.
    void CountFrom(std::int64_t ms) { m_fromMs = ms; }

    bool IsTimed() const;
    QString Type() const { return m_type; }
    int Interval() const { return m_interval; }

    void Start();
    void Stop();
    // Whether a tick changes the slide: a timed schedule whose due time has come, compared in
    // milliseconds, so that a tick a little early waits only for the rest, not a whole period.
    bool IsDue() const;
    // After a tick: armed again for the next due time, while running.
    void Rearm();

    // The next change in milliseconds (0 for an untimed schedule).
    std::int64_t NextChangeMs() const;
    // In seconds; 0 for an untimed schedule.
    std::int64_t NextChangeTime() const;

private:
    bool arm();

    ISlideTimer& m_timer;
    const IClock& m_clock;
    QString m_type;
    int m_interval = 0;
    std::int64_t m_fromMs = 0;
    bool m_running = false;
};
