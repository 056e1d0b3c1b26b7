#include "engine/Schedule.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace Schedule {

bool IsTimedSchedule(const QString& type)
{
    return type == QLatin1String("Seconds") || type == QLatin1String("Minutes") || type == QLatin1String("Hours")
        || type == QLatin1String("Days");
}

int ClampInterval(const QString& type, int interval)
{
    if (type != QLatin1String("Seconds"))
        return interval;
    return std::clamp(interval, 10, 60);
}

unsigned TimerIntervalMs(const QString& type, int interval)
{
    if (type != QLatin1String("Seconds"))
        return DefaultTickMs;
    return static_cast<unsigned>(ClampInterval(type, interval)) * 1000u;
}

std::int64_t ChangeIntervalMs(const QString& type, int interval)
{
    std::int64_t unitSeconds = 0;
    if (type == QLatin1String("Seconds"))
        unitSeconds = 1;
    else if (type == QLatin1String("Minutes"))
        unitSeconds = 60;
    else if (type == QLatin1String("Hours"))
        unitSeconds = 3600;
    else if (type == QLatin1String("Days"))
        unitSeconds = 86400;
    return unitSeconds * interval * 1000;
}

std::int64_t NextChangeMs(const QString& type, int interval, std::int64_t sinceMs)
{
    if (!IsTimedSchedule(type))
        return 0;
    return sinceMs + ChangeIntervalMs(type, interval);
}

unsigned TimerDelayMs(std::int64_t dueMs, std::int64_t nowMs, unsigned periodMs)
{
    if (dueMs <= nowMs || dueMs - nowMs >= static_cast<std::int64_t>(periodMs))
        return periodMs;
    return static_cast<unsigned>(dueMs - nowMs);
}

std::int64_t MsToSeconds(std::int64_t ms)
{
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

std::int64_t MakeTime(const QString& text)
{
    if (text.isEmpty())
        return 0;
    const QByteArray bytes = text.toLatin1();
    auto field
        = [&](int at, int length) { return at < bytes.size() ? std::atoi(bytes.mid(at, length).constData()) : 0; };
    std::tm local = {};
    local.tm_mon = field(0, 2) - 1;
    local.tm_mday = field(3, 2);
    local.tm_year = field(6, 4) - 1900;
    local.tm_hour = field(11, 2);
    local.tm_min = field(14, 2);
    local.tm_sec = field(17, 2);
    local.tm_isdst = -1;
    // mktime's -1 is also a real time (one second before 1970 UTC, or a time of 1970 in a zone
    // east of UTC), so success is seen from tm_wday, which only a successful call sets.
    local.tm_wday = -1;
    const std::time_t t = std::mktime(&local);
    if (local.tm_wday < 0)
        return 0;
    // Before 1970 is judged from the (normalised) date, not the epoch value: in a zone east of
    // UTC the first hours of 1970 come before the epoch, west of it the last ones of 1969 after.
    if (local.tm_year < 70)
        return 0;
    return static_cast<std::int64_t>(t);
}

QString FormatChangeTime(std::int64_t time)
{
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm local = {};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%m/%d/%Y %H:%M:%S", &local);
    return QString::fromLatin1(text);
}

} // namespace Schedule
