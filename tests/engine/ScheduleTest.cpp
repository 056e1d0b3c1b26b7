#include "Schedule.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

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

TEST(Schedule, TickPeriod)
{
    const struct
    {
        const char* type;
        int interval;
        unsigned ms;
        int kept;
    } cases[] = {
        {"Seconds", 5, 10000, 10},
        {"Seconds", 600, 60000, 60},
        {"Seconds", 25, 25000, 25},
        {"Seconds", -3, 10000, 10},
        {"Minutes", 5, 60000, 5},
        {"Hours", 0, 60000, 0},
        {"Days", 2, 60000, 2},
    };
    for (const auto& c : cases) {
        int interval = c.interval;
        EXPECT_EQ(Schedule::TimerIntervalMs(QString::fromLatin1(c.type), interval), c.ms) << c.type << c.interval;
        EXPECT_EQ(interval, c.kept) << c.type << c.interval;
    }
}

TEST(Schedule, NextChangeIsTheLastChangePlusTheInterval)
{
    const std::int64_t last = 1'700'000'000;
    const struct
    {
        const char* type;
        int interval;
        std::int64_t next;
    } cases[] = {
        {"Seconds", 10, last + 10},
        {"Minutes", 5, last + 300},
        {"Minutes", 0, last},
        {"Hours", 3, last + 3 * 3600},
        {"Days", 1, last + 86400},
        {"Days", 999, last + 999LL * 86400},
        {"Manual", 5, 0},
        {"Logon", 5, 0},
    };
    for (const auto& c : cases) {
        std::int64_t lastChange = last;
        EXPECT_EQ(Schedule::GetNextChangeTime(QString::fromLatin1(c.type), c.interval, lastChange, last + 7), c.next)
            << c.type;
        EXPECT_EQ(lastChange, last);
    }
    // No last change yet: it becomes now, and the first change comes one interval later.
    std::int64_t none = 0;
    EXPECT_EQ(Schedule::GetNextChangeTime(QStringLiteral("Hours"), 1, none, last), last + 3600);
    EXPECT_EQ(none, last);
    std::int64_t untimed = 0;
    EXPECT_EQ(Schedule::GetNextChangeTime(QStringLiteral("Manual"), 1, untimed, last), 0);
    EXPECT_EQ(untimed, 0) << "an untimed schedule sets nothing";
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

} // namespace
