#include <gtest/gtest.h>

#include "engine/MonitorSlides.h"
#include "engine/SkipRound.h"

#include <algorithm>
#include <map>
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

// A slide is composed for each monitor only where the route shows them one by one, or spans one
// picture made of theirs; each monitor shows a slide of its own only with "each".
TEST(MonitorSlides, WhichMonitorsGetASlideOfTheirOwn)
{
    using Pictures = IWallpaperRoute::MonitorPictures;
    struct Case
    {
        const char* name;
        Pictures pictures;
        bool each;
        int monitors, composed, own;
    };
    const Case cases[] = {
        {"shared, each", Pictures::Shared, true, 3, 1, 1},
        {"one by one, same", Pictures::Each, false, 3, 3, 1},
        {"one by one, each", Pictures::Each, true, 3, 3, 3},
        {"spanned, same", Pictures::Spanned, false, 2, 1, 1},
        {"spanned, each", Pictures::Spanned, true, 2, 2, 2},
        {"one monitor, each", Pictures::Each, true, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int composed = MonitorSlides::ComposedMonitors(c.pictures, c.each, c.monitors);
        EXPECT_EQ(composed, c.composed);
        EXPECT_EQ(MonitorSlides::OwnSlideMonitors(composed, c.each), c.own);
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

// The way past unreadable slides: on in the change's direction, round the ends, every slide at most
// once; a random show draws among the slides not tried.
TEST(SkipRound, GoesOnInItsDirectionAndTriesEachSlideOnce)
{
    using Direction = CSkipRound::Direction;
    struct Case
    {
        const char* name;
        Direction direction;
        int count;
        std::vector<int> failures; // each failure in turn, fed the position the round gave before
        std::vector<int> expected; // what the round gives after each; -1: none left
    };
    const Case cases[] = {
        {"forward", Direction::Forward, 5, {1, 2}, {2, 3}},
        {"forward past the end", Direction::Forward, 5, {4}, {0}},
        {"backward past the start", Direction::Backward, 5, {0, 4}, {4, 3}},
        {"every slide once, then none", Direction::Forward, 3, {2, 0, 1}, {0, 1, -1}},
        {"a slide tried already is passed over", Direction::Forward, 4, {3, 0, 1}, {0, 1, 2}},
        {"one slide", Direction::Backward, 1, {0}, {-1}},
    };
    std::mt19937 random(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSkipRound round(c.direction, c.count);
        for (size_t i = 0; i < c.failures.size(); ++i)
            EXPECT_EQ(round.Next(c.failures[i], random).value_or(-1), c.expected[i]) << "after failure " << i;
        EXPECT_EQ(round.Skipped(), int(c.failures.size()));
    }

    // Random: never a slide tried, each untried one drawn about as often.
    std::map<int, int> drawn;
    for (int i = 0; i < 3000; ++i) {
        CSkipRound round(Direction::Random, 5);
        ASSERT_TRUE(round.Next(1, random).has_value());
        const std::optional<int> next = round.Next(3, random);
        ASSERT_TRUE(next.has_value());
        ASSERT_NE(*next, 1);
        ASSERT_NE(*next, 3);
        ++drawn[*next];
    }
    ASSERT_EQ(drawn.size(), 3u);
    for (const auto& [position, times] : drawn)
        EXPECT_NEAR(times, 1000, 150) << position;
}
