/*
 * Turns the current position, the list length and the show's direction into the positions to show.
 * Random draws are shared state: ChooseNext() keeps the primary's draw, otherPositions() extends
 * it for the other monitors, and asking again gives the same slides until the draws are cleared.
 */
#include "engine/SlideNavigator.h"

#include "engine/MonitorSlides.h"

#include <algorithm>

CSlideNavigator::Way CSlideNavigator::WayFromText(const QString& direction)
{
    if (direction == QLatin1String("random"))
        return Way::Random;
    return direction == QLatin1String("reverse") ? Way::Reverse : Way::Forward;
}

CSlideNavigator::CSlideNavigator(unsigned seed)
    : m_random(seed)
{
}

// With 10 slides and a step of 3, moving on from 8 gives 11 and so 0, not 1.
int CSlideNavigator::Wrap(int position, int count)
{
    if (position > count - 1)
        return 0;
    return position < 0 ? count - 1 : position;
}

void CSlideNavigator::Restart(unsigned seed)
{
    m_drawn.clear();
    m_random.seed(seed);
}

int CSlideNavigator::ChooseNext(int current, int count, Way way)
{
    // With a slide on each monitor, "next" moves past all of them.
    int position = current + m_monitorStep;
    if (way == Way::Random && count > 1) {
        // A kept draw is reused even if `current` differs by now.
        if (m_drawn.empty())
            m_drawn.assign(1, drawOther(current, count));
        position = m_drawn.front();
    } else if (way == Way::Reverse) {
        position = current - m_monitorStep;
    }
    // A draw kept while the list was longer may lie past its end, and then becomes 0.
    return Wrap(position, count);
}

CSkipRound::Direction CSlideNavigator::NextDirection(Way way, int count)
{
    if (way == Way::Random && count > 1)
        return CSkipRound::Direction::Random;
    return way == Way::Reverse ? CSkipRound::Direction::Backward : CSkipRound::Direction::Forward;
}

std::vector<int> CSlideNavigator::MonitorPositions(int position, int monitors, int count, Way way)
{
    std::vector<int> positions(size_t(std::max(monitors, 1)), position);
    if (m_monitorStep > 1) {
        const std::vector<int> others = otherPositions(position, monitors, count, way);
        // The copy checks no bounds, so `others` may hold at most `monitors` - 1 entries.
        std::copy(others.begin(), others.end(), positions.begin() + 1);
    }
    return positions;
}

std::vector<int> CSlideNavigator::otherPositions(int position, int monitors, int count, Way way)
{
    if (way != Way::Random || count <= 1)
        return MonitorSlides::FollowingPositions(position, monitors, count, way == Way::Reverse);
    // After ChooseNext() only one entry is kept, so for three monitors this fails once and two
    // more are drawn; the next call for the same position returns those two.
    if (m_drawn.size() == size_t(monitors) && m_drawn.front() == position)
        return std::vector<int>(m_drawn.begin() + 1, m_drawn.end());
    std::vector<int> drawn = MonitorSlides::DrawPositions(m_random, count, monitors - 1, {position});
    m_drawn.assign(1, position);
    m_drawn.insert(m_drawn.end(), drawn.begin(), drawn.end());
    return drawn;
}

std::optional<int> CSlideNavigator::SkipFailed(int failed, int count, CSkipRound::Direction direction)
{
    // Direction and count are fixed by the round's first failure; later values are ignored until
    // EndSkipRound().
    if (!m_skipRound)
        m_skipRound.emplace(direction, count);
    return m_skipRound->Next(failed, m_random);
}

int CSlideNavigator::EndSkipRound()
{
    const int skipped = m_skipRound ? m_skipRound->Skipped() : 0;
    m_skipRound.reset();
    return skipped;
}

int CSlideNavigator::drawOther(int current, int count)
{
    // Evenly over every position but the current one.
    if (current < 0 || current >= count)
        return std::uniform_int_distribution<int>(0, count - 1)(m_random);
    // Needs at least two slides. With 5 slides and current 2 it draws 0 to 3; 2 and 3 become 3 and
    // 4, so 2 never comes up.
    const int drawn = std::uniform_int_distribution<int>(0, count - 2)(m_random);
    return drawn >= current ? drawn + 1 : drawn;
}
