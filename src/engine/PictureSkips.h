#pragma once

#include "engine/SkipRound.h"

#include <QByteArray>

#include <functional>
#include <optional>

class CFailureReport;
class CSlideNavigator;

// A change's way past pictures that cannot be shown: each one is logged and skipped in the round of
// the change's direction, at most once round the list. Files that are gone are found here, before a
// change is started for one, so that a list on a disk that is not mounted costs a file check per
// picture rather than a change per picture; pictures that are there but cannot be decoded are
// found by the change itself.
class CPictureSkips
{
public:
    // `pathOf` gives the picture of the slide at a position.
    CPictureSkips(CSlideNavigator& navigator, CFailureReport& failures, std::function<QByteArray(int)> pathOf);

    // From `position` on, the first slide whose picture file is there; none once the round has
    // tried every slide.
    std::optional<int> PassMissing(int position, int count, CSkipRound::Direction direction);
    // The picture at `position` could not be shown: the slide to try next in the round, or none.
    std::optional<int> PassUnreadable(int position, int count, CSkipRound::Direction direction);
    // The round ended without a picture shown: said when none of the `count` can be.
    void EndWithoutPicture(int count);

    // A file is there to be read at `path` (what it holds is the decoder's to find out).
    static bool IsPresent(const QByteArray& path);

private:
    CSlideNavigator& m_navigator;
    CFailureReport& m_failures;
    std::function<QByteArray(int)> m_pathOf;
};
