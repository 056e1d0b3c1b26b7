#include "engine/Schedule.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

// The local time zone for one scope; the one before comes back afterwards.
class ZoneScope
{
public:
    explicit ZoneScope(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            m_saved = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneScope()
    {
        if (m_saved)
            setenv("TZ", m_saved->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;

private:
    std::optional<std::string> m_saved;
};

TEST(Schedule, OnlyTheFourTimedTypesRunATimer)
{
    const struct
    {
        const char* type;
        bool timed;
    } cases[] = {{"Seconds", true}, {"Minutes", true}, {"Hours", true}, {"Days", true}, {"Logon", false},
        {"Manual", false}, {"Task Scheduler", false}, {"minutes", false}, {"", false}, {"Weeks", false}};
    for (const auto& c : cases)
        EXPECT_EQ(Schedule::IsTimedSchedule(QString::fromLatin1(c.type)), c.timed) << c.type;
}

TEST(Schedule, IntervalIsClampedForSecondsOnlyAndGivesTheTickPeriod)
{
    const struct
    {
        const char* type;
        int interval;
        int kept;
        unsigned ms;
    } cases[] = {
        {"Seconds", 5, 10, 10000},
        {"Seconds", 600, 60, 60000},
        {"Seconds", 25, 25, 25000},
        {"Seconds", -3, 10, 10000},
        {"Minutes", 5, 5, 60000},
        {"Hours", 0, 0, 60000},
        {"Days", 2, 2, 60000},
        {"Manual", 2, 2, 60000},
    };
    for (const auto& c : cases) {
        const QString type = QString::fromLatin1(c.type);
        EXPECT_EQ(Schedule::ClampInterval(type, c.interval), c.kept) << c.type << c.interval;
        EXPECT_EQ(Schedule::TimerIntervalMs(type, c.interval), c.ms) << c.type << c.interval;
    }
}

TEST(Schedule, NextChangeIsTheLastChangePlusTheInterval)
{
    const std::int64_t last = 1'700'000'000'250;
    const struct
    {
        const char* type;
        int interval;
        std::int64_t next;
    } cases[] = {
        {"Seconds", 10, last + 10'000},
        {"Minutes", 5, last + 300'000},
        {"Minutes", 0, last},
        {"Hours", 3, last + 3 * 3'600'000LL},
        {"Days", 1, last + 86'400'000LL},
        {"Days", 999, last + 999LL * 86'400'000},
        {"Days", 2'000'000'000, last + 2'000'000'000LL * 86'400'000},
        {"Manual", 5, 0},
        {"Logon", 5, 0},
        {"Task Scheduler", 5, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Schedule::NextChangeMs(QString::fromLatin1(c.type), c.interval, last), c.next)
            << c.type << c.interval;
}

// The timer waits for the due time when it comes within a period, and a whole period otherwise:
// never 0 (an overdue change or an interval of 0 would spin), never longer than a period.
TEST(Schedule, TimerWaitsForTheDueTimeWithinOnePeriod)
{
    const std::int64_t now = 1'700'000'000'000;
    const struct
    {
        std::int64_t due;
        unsigned period;
        unsigned delay;
    } cases[] = {
        {now + 10'000, 10'000, 10'000},
        {now + 300, 10'000, 300},
        {now + 1, 60'000, 1},
        {now + 59'999, 60'000, 59'999},
        {now + 60'001, 60'000, 60'000},
        {now + 86'400'000LL * 500, 60'000, 60'000},
        {now, 10'000, 10'000},
        {now - 3'600'000, 60'000, 60'000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Schedule::TimerDelayMs(c.due, now, c.period), c.delay) << c.due - now;
}

TEST(Schedule, MillisecondsRoundDownToSeconds)
{
    const struct
    {
        std::int64_t ms;
        std::int64_t seconds;
    } cases[] = {{0, 0}, {999, 0}, {1000, 1}, {1'800'000'000'999, 1'800'000'000}, {-1, -1}, {-1000, -1}, {-1001, -2}};
    for (const auto& c : cases)
        EXPECT_EQ(Schedule::MsToSeconds(c.ms), c.seconds) << c.ms;
}

TEST(Schedule, LastChangeTextReadsByPositionAsLocalTime)
{
    std::tm expected = {};
    expected.tm_year = 2026 - 1900;
    expected.tm_mon = 2;
    expected.tm_mday = 7;
    expected.tm_hour = 14;
    expected.tm_min = 5;
    expected.tm_sec = 9;
    expected.tm_isdst = -1;
    const std::int64_t t = std::mktime(&expected);
    EXPECT_EQ(Schedule::MakeTime(QStringLiteral("03/07/2026 14:05:09")), t);
    EXPECT_EQ(Schedule::FormatChangeTime(t), QStringLiteral("03/07/2026 14:05:09"));
    EXPECT_EQ(Schedule::MakeTime(Schedule::FormatChangeTime(1'800'000'000)), 1'800'000'000) << "round trip";

    const struct
    {
        const char* text;
        std::int64_t expected;
    } invalid[] = {{"", 0}, {"garbage", 0}, {"12/31/1969 23:59:59", 0}, {"01/01/1900 00:00:00", 0}};
    for (const auto& c : invalid)
        EXPECT_EQ(Schedule::MakeTime(QString::fromLatin1(c.text)), c.expected) << c.text;

    // Out-of-range fields are normalised: the 32nd of January is the 1st of February.
    EXPECT_EQ(Schedule::MakeTime(QStringLiteral("01/32/2026 00:00:00")),
        Schedule::MakeTime(QStringLiteral("02/01/2026 00:00:00")));
    // A date in the future is taken as it stands.
    EXPECT_GT(Schedule::MakeTime(QStringLiteral("01/01/2100 00:00:00")), 4'000'000'000LL);
}

// "Before 1970" is the date's year, whatever the epoch value: east of UTC the first hours of 1970
// lie before the epoch (down to mktime's -1, a real time there), west of it the last ones of 1969
// after it.
TEST(Schedule, BeforeNineteenSeventyIsJudgedByTheDateInEveryZone)
{
    const struct
    {
        const char* zone;
        const char* epochText; // the epoch as local time: shows the zone really applies
        const char* text;
        std::int64_t expected;
    } cases[] = {
        {"UTC", "01/01/1970 00:00:00", "01/01/1970 00:00:01", 1},
        {"UTC", "01/01/1970 00:00:00", "12/31/1969 23:59:59", 0},
        {"Asia/Tokyo", "01/01/1970 09:00:00", "01/01/1970 05:00:00", -4 * 3600},
        {"Asia/Tokyo", "01/01/1970 09:00:00", "01/01/1970 08:59:59", -1},
        {"Asia/Tokyo", "01/01/1970 09:00:00", "01/01/1970 09:00:00", 0},
        {"Asia/Tokyo", "01/01/1970 09:00:00", "12/31/1969 23:00:00", 0},
        {"America/New_York", "12/31/1969 19:00:00", "12/31/1969 23:00:00", 0},
        {"America/New_York", "12/31/1969 19:00:00", "12/31/1969 19:00:01", 0},
        {"America/New_York", "12/31/1969 19:00:00", "01/01/1970 00:00:00", 5 * 3600},
        // Out-of-range fields are normalised first: the 32nd of December 1969 is in 1970.
        {"America/New_York", "12/31/1969 19:00:00", "12/32/1969 00:00:00", 5 * 3600},
        {"Asia/Tokyo", "01/01/1970 09:00:00", "01/00/1970 12:00:00", 0},
    };
    for (const auto& c : cases) {
        const ZoneScope zone(c.zone);
        ASSERT_EQ(Schedule::FormatChangeTime(0), QString::fromLatin1(c.epochText)) << c.zone << " is not installed";
        EXPECT_EQ(Schedule::MakeTime(QString::fromLatin1(c.text)), c.expected) << c.zone << " " << c.text;
    }
}

} // namespace
