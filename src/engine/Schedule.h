#pragma once

#include <QString>

#include <cstdint>

// When the wallpaper changes by itself. Four schedule types are timed (a timer ticks and each tick
// compares the time with the last change plus the interval); "Logon" changes once per logon,
// "Manual" never, "Task Scheduler" whenever the scheduled job runs the program.
namespace Schedule {

inline constexpr const char* TypeList = "Seconds;Minutes;Hours;Days;Logon;Manual;Task Scheduler";
inline constexpr const char* Logon = "Logon";
inline constexpr const char* TaskScheduler = "Task Scheduler";
inline constexpr unsigned DefaultTickMs = 60000;

// "Seconds", "Minutes", "Hours" or "Days", compared exactly.
bool IsTimedSchedule(const QString& type);

// The tick period: 60000 ms, or for "Seconds" the interval in seconds after raising it to 10 or
// lowering it to 60 (the clamped interval is written back to `interval`).
unsigned TimerIntervalMs(const QString& type, int& interval);

// The time of the next change: 0 for an untimed type; otherwise the last change plus the
// interval in the type's unit. A last change of 0 (none) becomes `now` first.
std::int64_t GetNextChangeTime(const QString& type, int interval, std::int64_t& lastChange, std::int64_t now);

// "MM/DD/YYYY hh:mm:ss" read by character position as local time (daylight saving decided by the
// system); empty text, a date the system cannot convert and any date before 1970 (by its year,
// after out-of-range fields are normalised, whatever the time zone) give 0.
std::int64_t MakeTime(const QString& text);

// The inverse: local time as "%m/%d/%Y %H:%M:%S".
QString FormatChangeTime(std::int64_t time);

} // namespace Schedule
