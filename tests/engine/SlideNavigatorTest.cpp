// Where the slide show's moves go, in plain values: no slide list, no settings, no event loop.
#include "engine/SlideNavigator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using Way = CSlideNavigator::Way;

// Next and previous move by the monitor step; past the end is the first slide and before the start
// the last, not the position modulo the count.
TEST(SlideNavigator, NextAndPreviousMoveByTheMonitorStepAndWrapToTheEnds)
{
    struct Case
    {
        const char* name;
        int current, count, step;
        Way way;
        int next, previous;
    };
    const Case cases[] = {
        {"forward", 2, 5, 1, Way::Forward, 3, 1},
        {"forward from the last", 4, 5, 1, Way::Forward, 0, 3},
        {"reverse from the first", 0, 5, 1, Way::Reverse, 4, 4},
        {"each of 3 monitors", 1, 10, 3, Way::Forward, 4, 9},
        {"each of 3, past the end: the first, not 1", 8, 10, 3, Way::Forward, 0, 5},
        {"each of 2, reverse", 5, 10, 2, Way::Reverse, 3, 3},
        {"random of one slide goes forward", 0, 1, 1, Way::Random, 0, 0},
        {"a current slide past the list", 7, 5, 1, Way::Forward, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSlideNavigator navigator(1);
        navigator.SetMonitorStep(c.step);
        EXPECT_EQ(navigator.ChooseNext(c.current, c.count, c.way), c.next);
        EXPECT_EQ(CSlideNavigator::Wrap(navigator.Previous(c.current), c.count), c.previous);
    }
    EXPECT_EQ(CSlideNavigator::Last(5), 4);
}

TEST(SlideNavigator, TheDirectionAsTheSettingsHoldIt)
{
    struct Case
    {
        const char* text;
        int count;
        CSkipRound::Direction skip;
    };
    const Case cases[] = {
        {"forward", 5, CSkipRound::Direction::Forward},
        {"reverse", 5, CSkipRound::Direction::Backward},
        {"random", 2, CSkipRound::Direction::Random},
        {"random", 1, CSkipRound::Direction::Forward},
        {"Random", 5, CSkipRound::Direction::Forward},
        {"", 5, CSkipRound::Direction::Forward},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Way way = CSlideNavigator::WayFromText(QString::fromLatin1(c.text));
        EXPECT_EQ(CSlideNavigator::NextDirection(way, c.count), c.skip);
    }
}

// A random "next" is drawn once and kept (so that what was composed ahead is what the change
// shows), never the current slide; a change makes the next draw a new one.
TEST(SlideNavigator, ARandomDrawIsKeptUntilAChange)
{
    CSlideNavigator navigator(5);
    std::set<int> seen;
    for (int round = 0; round < 200; ++round) {
        const int drawn = navigator.ChooseNext(2, 6, Way::Random);
        EXPECT_NE(drawn, 2);
        EXPECT_EQ(navigator.ChooseNext(2, 6, Way::Random), drawn) << "kept";
        seen.insert(drawn);
        navigator.Changed();
    }
    EXPECT_EQ(seen, (std::set<int> {0, 1, 3, 4, 5})) << "every other slide comes up";

    // A restart forgets the draw kept; the same seed draws the same.
    navigator.ChooseNext(2, 6, Way::Random);
    CSlideNavigator other(9);
    navigator.Restart(9);
    EXPECT_EQ(navigator.ChooseNext(0, 100, Way::Random), other.ChooseNext(0, 100, Way::Random));
}

// With one slide per monitor ("MonitorSlides" each) the others show the slides that follow the
// primary's in the show's direction; with the same slide everywhere every monitor shows it.
TEST(SlideNavigator, EachMonitorShowsTheSlidesThatFollow)
{
    struct Case
    {
        const char* name;
        int position, monitors, step, count;
        Way way;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"the same slide on 3 monitors", 4, 3, 1, 10, Way::Forward, {4, 4, 4}},
        {"each of 3", 4, 3, 3, 10, Way::Forward, {4, 5, 6}},
        {"each of 3, round the end", 9, 3, 3, 10, Way::Forward, {9, 0, 1}},
        {"each of 3, reverse", 1, 3, 3, 10, Way::Reverse, {1, 0, 9}},
        {"one monitor", 4, 1, 1, 10, Way::Random, {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSlideNavigator navigator(1);
        navigator.SetMonitorStep(c.step);
        EXPECT_EQ(navigator.MonitorPositions(c.position, c.monitors, c.count, c.way), c.expected);
    }
}

// A random show with a slide on each monitor draws the others once with the primary's: composing
// ahead and the change that follows see the same slides; a change to another slide draws anew.
TEST(SlideNavigator, RandomSlidesOfEachMonitorAreDrawnOnceWithThePrimarys)
{
    CSlideNavigator navigator(3);
    navigator.SetMonitorStep(3);
    const int next = navigator.ChooseNext(0, 20, Way::Random);
    const std::vector<int> ahead = navigator.MonitorPositions(next, 3, 20, Way::Random);
    ASSERT_EQ(ahead.size(), 3u);
    EXPECT_EQ(ahead.front(), next);
    EXPECT_EQ(std::set<int>(ahead.begin(), ahead.end()).size(), 3u) << "three different slides";

    EXPECT_EQ(navigator.ChooseNext(0, 20, Way::Random), next);
    EXPECT_EQ(navigator.MonitorPositions(next, 3, 20, Way::Random), ahead) << "the change shows what was composed";

    const int other = (next + 1) % 20;
    const std::vector<int> elsewhere = navigator.MonitorPositions(other, 3, 20, Way::Random);
    EXPECT_EQ(elsewhere.front(), other);
    EXPECT_EQ(std::count(elsewhere.begin(), elsewhere.end(), other), 1) << "drawn anew, without the primary's";
}

// One round per change: it goes on in the change's direction past every slide found unreadable so
// far, ends once each was tried, and the next change starts a round of its own.
TEST(SlideNavigator, ASkipRoundLastsOneChange)
{
    using Direction = CSkipRound::Direction;
    CSlideNavigator navigator(1);
    EXPECT_EQ(navigator.SkipFailed(3, 5, Direction::Forward), 4);
    EXPECT_EQ(navigator.SkipFailed(4, 5, Direction::Forward), 0);
    EXPECT_EQ(navigator.EndSkipRound(), 2);
    EXPECT_EQ(navigator.EndSkipRound(), 0) << "no round";

    EXPECT_EQ(navigator.SkipFailed(4, 5, Direction::Backward), 3) << "a new round tries 3 again";
    EXPECT_EQ(navigator.SkipFailed(3, 5, Direction::Backward), 2);
    EXPECT_EQ(navigator.SkipFailed(2, 5, Direction::Backward), 1);
    EXPECT_EQ(navigator.SkipFailed(1, 5, Direction::Backward), 0);
    EXPECT_EQ(navigator.SkipFailed(0, 5, Direction::Backward), std::nullopt) << "every slide tried";
    EXPECT_EQ(navigator.EndSkipRound(), 5);

    std::set<int> tried {2};
    std::optional<int> next = navigator.SkipFailed(2, 6, Direction::Random);
    while (next) {
        EXPECT_TRUE(tried.insert(*next).second) << "slide " << *next << " tried twice";
        next = navigator.SkipFailed(*next, 6, Direction::Random);
    }
    EXPECT_EQ(tried.size(), 6u);
    EXPECT_EQ(navigator.EndSkipRound(), 6);
}

} // namespace
