#pragma once

#include "engine/SkipRound.h"

#include <QString>

#include <optional>
#include <random>
#include <vector>

// Where a move of the slide show goes: next, previous, first, last, a random draw, the slides of
// the monitors after the primary, and the way past pictures that cannot be shown. Positions in,
// positions out: it reads no slide list and no settings, and changes nothing but its own draws.
class CSlideNavigator
{
public:
    // The show's direction.
    enum class Way { Forward, Reverse, Random };
    // As the settings file holds it: "random", "reverse", anything else forward (compared exactly).
    static Way WayFromText(const QString& direction);

    explicit CSlideNavigator(unsigned seed);

    // Past the end goes to the first slide, before the start to the last (not modulo).
    static int Wrap(int position, int count);
    static int First() { return 0; }
    static int Last(int count) { return count - 1; }

    // A new start of the show: no draw is kept and the generator starts from `seed`.
    void Restart(unsigned seed);
    // Tests fix the draws.
    void Seed(unsigned seed) { m_random.seed(seed); }

    // How far next and previous move: the monitors that show a slide of their own.
    void SetMonitorStep(int step) { m_monitorStep = step; }
    int MonitorStep() const { return m_monitorStep; }

    // The slide "next" shows from `current` in a list of `count`. A random show of two slides or
    // more draws it evenly over every other slide, once: the draw is kept until Changed().
    int ChooseNext(int current, int count, Way way);
    // Where "previous" goes, not yet wrapped: the change wraps it against the list it finds.
    int Previous(int current) const { return current - m_monitorStep; }
    // The slide shown before `current` as the show's order has it: the one before it, in reverse the
    // one after it (wrapped).
    int ShownBefore(int current, int count, Way way) const
    {
        return Wrap(way == Way::Reverse ? current + m_monitorStep : current - m_monitorStep, count);
    }
    // The way a change to the next slide goes past pictures that cannot be shown.
    static CSkipRound::Direction NextDirection(Way way, int count);
    // The slide of each of `monitors` monitors for a change to `position` (the primary's first).
    // Every one shows `position` unless the monitor step is more than one: then the others show
    // the slides that follow it in the show's direction, or a random show draws them, once, kept
    // with the primary's until Changed() (so that a change shows what was composed ahead).
    std::vector<int> MonitorPositions(int position, int monitors, int count, Way way);
    // A change began: the draws kept are used now or never.
    void Changed() { m_drawn.clear(); }

    // The picture of `failed` cannot be shown: the slide to try next in the round that began at the
    // change's first failure (going in `direction`), or none once every slide of the list was tried.
    std::optional<int> SkipFailed(int failed, int count, CSkipRound::Direction direction);
    // The round is over (a slide was shown, or none is left); the slides it skipped.
    int EndSkipRound();
    // From `position` on, the first slide `missing` does not refuse, passing the refused ones over in
    // the round of `direction` as SkipFailed does; none once every slide of the list was tried.
    // Cheap checks (a file that is gone) run here in a loop, where a change per slide would make a
    // list on a disk that is not mounted cost a change for every picture on it.
    template <typename Missing>
    std::optional<int> PassOver(int position, int count, CSkipRound::Direction direction, Missing missing)
    {
        std::optional<int> at = position;
        while (at && missing(*at))
            at = SkipFailed(*at, count, direction);
        return at;
    }

private:
    int drawOther(int current, int count);
    std::vector<int> otherPositions(int position, int monitors, int count, Way way);

    std::mt19937 m_random;
    std::vector<int> m_drawn; // the next random draw, one per monitor showing its own slide
    int m_monitorStep = 1;
    std::optional<CSkipRound> m_skipRound; // while a change passes over unreadable pictures
};
