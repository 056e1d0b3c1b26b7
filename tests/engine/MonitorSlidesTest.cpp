/*
 * Checks which slides the monitors beside the first one show: the positions that follow in the
 * show's direction, or random ones that avoid given positions.
 */
#include <gtest/gtest.h>

#include "MonitorSlides.h"

#include <algorithm>
#include <set>

TEST(MonitorSlides, TheOtherMonitorsShowTheSlidesThatFollowInTheShowsDirection)
{
    struct Case
    {
        const char* name;
        int position, monitors, count;
        bool reverse;
        std::vector<int> expected;
    };
    // Positions wrap at both ends: with 10 slides, 8 is followed by 9 and 0, and in reverse 1 is
    // followed by 0 and 9. With 2 slides for 4 monitors the list starts over: 1, 0, 1.
    const Case cases[] = {
        {"forward", 2, 3, 10, false, {3, 4}},
        {"forward past the end", 8, 3, 10, false, {9, 0}},
        {"reverse past the start", 1, 3, 10, true, {0, 9}},
        {"a list shorter than the monitors repeats", 0, 4, 2, false, {1, 0, 1}},
        {"one monitor", 5, 1, 10, false, {}},
        {"empty list", 0, 3, 0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MonitorSlides::FollowingPositions(c.position, c.monitors, c.count, c.reverse), c.expected);
    }
}

TEST(MonitorSlides, RandomSlidesOfTheOtherMonitorsAreDistinctAndNotTheExcludedOnes)
{
    // The fixed seed makes every run draw the same numbers, so a failure can be repeated.
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        const std::vector<int> drawn = MonitorSlides::DrawPositions(random, 5, 3, {2});
        ASSERT_EQ(drawn.size(), 3u);
        const std::set<int> distinct(drawn.begin(), drawn.end());
        EXPECT_EQ(distinct.size(), 3u);
        EXPECT_EQ(distinct.count(2), 0u);
        EXPECT_TRUE(std::all_of(drawn.begin(), drawn.end(), [](int p) { return p >= 0 && p < 5; }));
    }
    // Too few slides for distinct ones: every monitor still gets one.
    const std::vector<int> few = MonitorSlides::DrawPositions(random, 2, 3, {0});
    ASSERT_EQ(few.size(), 3u);
    // Only position 1 is left besides the excluded 0, so it must come first; repeats are accepted
    // after that.
    EXPECT_EQ(few.front(), 1);
    EXPECT_TRUE(std::all_of(few.begin(), few.end(), [](int p) { return p >= 0 && p < 2; }));
    EXPECT_TRUE(MonitorSlides::DrawPositions(random, 0, 2, {}).empty());
}
