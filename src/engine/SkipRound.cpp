#include "engine/SkipRound.h"

CSkipRound::CSkipRound(Direction direction, int count)
    : m_direction(direction)
    , m_count(count > 0 ? count : 0)
    , m_tried(static_cast<size_t>(m_count), false)
{
}

std::optional<int> CSkipRound::Next(int failed, std::mt19937& random)
{
    if (failed >= 0 && failed < m_count && !m_tried[size_t(failed)]) {
        m_tried[size_t(failed)] = true;
        ++m_skipped;
    }
    if (m_skipped >= m_count)
        return std::nullopt;
    if (m_direction != Direction::Random) {
        // As a change does: past the end to the first slide, before the first to the last.
        const int step = m_direction == Direction::Forward ? 1 : -1;
        int position = failed;
        do {
            position += step;
            if (position > m_count - 1)
                position = 0;
            else if (position < 0)
                position = m_count - 1;
        } while (m_tried[size_t(position)]);
        return position;
    }
    // Evenly over the slides not tried: the n-th untried one for a draw among them.
    const int untried = m_count - m_skipped;
    int n = std::uniform_int_distribution<int>(0, untried - 1)(random);
    for (int position = 0; position < m_count; ++position) {
        if (!m_tried[size_t(position)] && n-- == 0)
            return position;
    }
    return std::nullopt;
}
