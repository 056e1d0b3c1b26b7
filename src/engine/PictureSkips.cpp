/*
 * Moves a change past slides it cannot show, telling the failure report of each while the
 * navigator keeps the skip round. Missing files are passed in one call, a picture that could not
 * be shown one per call, and the round is closed here when it ends without a picture.
 */
#include "engine/PictureSkips.h"

#include "engine/FailureReport.h"
#include "engine/SlideNavigator.h"

#include <sys/stat.h>

CPictureSkips::CPictureSkips(
    CSlideNavigator& navigator, CFailureReport& failures, std::function<QByteArray(int)> pathOf)
    : m_navigator(navigator)
    , m_failures(failures)
    , m_pathOf(std::move(pathOf))
{
}

bool CPictureSkips::IsPresent(const QByteArray& path)
{
    struct stat st = {};
    return !path.isEmpty() && ::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<int> CPictureSkips::PassMissing(int position, int count, CSkipRound::Direction direction)
{
    return m_navigator.PassOver(position, count, direction, [this](int at) {
        const QByteArray path = m_pathOf(at);
        if (IsPresent(path))
            return false;
        m_failures.PictureSkipped(at, path);
        return true;
    });
}

std::optional<int> CPictureSkips::PassUnreadable(int position, int count, CSkipRound::Direction direction)
{
    m_failures.PictureSkipped(position, m_pathOf(position));
    return m_navigator.SkipFailed(position, count, direction);
}

void CPictureSkips::EndWithoutPicture(int count)
{
    // The round is ended even for an empty list; only the report needs a `count` above 0.
    if (m_navigator.EndSkipRound() >= count && count > 0)
        m_failures.NoPictureShown(count);
}
