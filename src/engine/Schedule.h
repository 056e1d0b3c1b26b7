#pragma once

#include <QString>

#include <cstdint>

// When the wallpaper changes by itself. Four schedule types are timed (a timer is armed for the
// last change plus the interval, and its tick changes the slide once that time has come); "Logon" changes once per
// logon, "Manual" never, "Task Scheduler" whenever the scheduled job runs the program.
namespace Schedule {

inline constexpr const char* TypeList = "Seconds;Minutes;Hours;Days;Logon;Manual;Task Scheduler";
inline constexpr const char* Logon = "Logon";
inline constexpr const char* TaskScheduler = "Task Scheduler";
inline constexpr unsigned DefaultTickMs = 60000;

// "Seconds", "Minutes", "Hours" or "Days", compared exactly.
bool IsTimedSchedule(const QString& type);

// The interval as the show keeps it: "Seconds" raised to 10 or lowered to 60, the others as they are.
int ClampInterval(const QString& type, int interval);

// The regular tick period: 60000 ms, or for "Seconds" the (clamped) interval in seconds.
unsigned TimerIntervalMs(const QString& type, int interval);

// The time between two changes in milliseconds: the interval in the type's unit (as given, not
// clamped); 0 for an untimed type.
std::int64_t ChangeIntervalMs(const QString& type, int interval);

// The time of the next change in milliseconds: 0 for an untimed type; otherwise `sinceMs` (the
// last change, or the start of the show when none is known) plus the interval.
std::int64_t NextChangeMs(const QString& type, int interval, std::int64_t sinceMs);

// How long the timer waits for its next tick: until the due time when that lies within a period,
// else one period (an overdue change, or a long interval whose due time is checked again every
// period so that a changed system clock or a suspend is noticed).
unsigned TimerDelayMs(std::int64_t dueMs, std::int64_t nowMs, unsigned periodMs);

// Milliseconds to whole seconds, rounded down (also before 1970).
std::int64_t MsToSeconds(std::int64_t ms);

// "MM/DD/YYYY hh:mm:ss" read by character position as local time (daylight saving decided by the
// system); empty text, a date the system cannot convert and any date before 1970 (by its year,
// after out-of-range fields are normalised, whatever the time zone) give 0.
std::int64_t MakeTime(const QString& text);

// The inverse: local time as "%m/%d/%Y %H:%M:%S".
QString FormatChangeTime(std::int64_t time);

} // namespace Schedule
