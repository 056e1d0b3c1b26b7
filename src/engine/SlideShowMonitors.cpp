// Which monitors a change composes for, and the slide each of them shows.
#include "engine/SlideShow.h"

#include "core/Paths.h"
#include "desktop/DesktopSource.h"
#include "desktop/SlideApplier.h"
#include "engine/MonitorSlides.h"
#include "store/SlidesDB.h"

// A route that takes a picture for each monitor gets as many as there are monitors. A spanned one
// gets that many only with the each-monitor setting on, else a single picture, and other routes
// get one.
int CSlideShow::composedMonitorCount(const LiveDesktop& live) const
{
    switch (m_activeDesktop.Monitors()) {
    case IWallpaperRoute::MonitorPictures::Each:
        return int(live.monitors.size());
    case IWallpaperRoute::MonitorPictures::Spanned:
        return MonitorSlides::EachMonitor(m_ini) ? int(live.monitors.size()) : 1;
    default:
        return 1;
    }
}

// Counts different slides, not pictures: with the setting off, three monitors on an Each route are
// composed three times, yet this gives 1 because they all show the same slide. changeInput keeps
// the result in m_monitorStep.
int CSlideShow::eachMonitorCount(const LiveDesktop& live) const
{
    const int monitors = composedMonitorCount(live);
    return monitors > 1 && MonitorSlides::EachMonitor(m_ini) ? monitors : 1;
}

// For a position out of range, or without a database, GetSlideInfo leaves the path and the style
// empty.
ApplySlideInput CSlideShow::monitorInput(int position, const MonitorDesktop& monitor, const QString& clonePath)
{
    ApplySlideInput input;
    GetSlideInfo(position, input.sourcePath, input.storedStyle);
    input.clonePath = clonePath;
    input.horizontalAlign = m_horizontalAlign;
    input.verticalAlign = m_verticalAlign;
    input.desktop = monitor.rects;
    input.inRoot = monitor.inRoot;
    input.prefs = m_prefs;
    input.defaultStyle = m_composer.DefaultStyle(m_ini);
    return input;
}

std::vector<int> CSlideShow::otherPositions(int position, int monitors)
{
    const int count = m_database ? m_database->Count() : 0;
    const QString direction = GetSlideDirection();
    if (direction != QLatin1String("random") || count <= 1)
        return MonitorSlides::FollowingPositions(position, monitors, count, direction == QLatin1String("reverse"));
    // Drawn once: the change shows what was composed ahead.
    if (m_drawnAhead.size() == size_t(monitors) && m_drawnAhead.front() == position)
        return std::vector<int>(m_drawnAhead.begin() + 1, m_drawnAhead.end());
    std::vector<int> drawn = MonitorSlides::DrawPositions(m_random, count, monitors - 1, {position});
    // The first slide stays in front as the mark of this draw: with {7, 2, 9} kept, asking again
    // for position 7 on three monitors gives {2, 9}, while another position or monitor count draws
    // anew.
    m_drawnAhead.assign(1, position);
    m_drawnAhead.insert(m_drawnAhead.end(), drawn.begin(), drawn.end());
    return drawn;
}

ApplySlideInput CSlideShow::changeInput(int position)
{
    const LiveDesktop live = QueryDesktop();
    const int monitors = composedMonitorCount(live);
    m_monitorStep = eachMonitorCount(live);
    // Each monitor starts with the same slide, which stands when m_monitorStep is 1.
    std::vector<int> positions(size_t(monitors), position);
    if (m_monitorStep > 1) {
        const std::vector<int> others = otherPositions(position, monitors);
        std::copy(others.begin(), others.end(), positions.begin() + 1);
    }
    // The first monitor's input carries the rest in `others`, so the desktop must list at least
    // one monitor.
    ApplySlideInput input = monitorInput(position, live.monitors.front(), GetSlideClonePath());
    for (int i = 1; i < monitors; ++i)
        input.others.push_back(
            monitorInput(positions[size_t(i)], live.monitors[size_t(i)], GetMonitorSlideClonePath(i)));
    return input;
}
