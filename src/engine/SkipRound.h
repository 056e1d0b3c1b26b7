#pragma once

#include <optional>
#include <random>
#include <vector>

// One change's way past slides whose pictures cannot be shown: on in the direction the change went
// (a random show draws again among the slides not tried yet), at most once round the list.
class CSkipRound
{
public:
    enum class Direction { Forward, Backward, Random };

    CSkipRound(Direction direction, int count);

    // Notes that `failed` cannot be shown; the slide to try next, or none once every slide of the
    // list has been tried.
    std::optional<int> Next(int failed, std::mt19937& random);
    // The slides found unreadable in this change.
    int Skipped() const { return m_skipped; }

private:
    Direction m_direction;
    int m_count;
    int m_skipped = 0;
    std::vector<bool> m_tried;
};
