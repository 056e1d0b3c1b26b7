/*
 * Settles two things for a change: how many monitors get a composed slide or one of their own, and
 * which list positions they show. The functions keep no state; the caller passes in the list
 * length, the monitor count and the random generator. Both position functions return an empty
 * vector for an empty list.
 */
#include "engine/MonitorSlides.h"

#include "base/Settings.h"
#include "core/IniFile.h"

#include <algorithm>

namespace MonitorSlides {

bool EachMonitor(const CIniFile& ini)
{
    return ini.Get(Settings::MonitorSlides).compare(QLatin1String("each"), Qt::CaseInsensitive) == 0;
}

int ComposedMonitors(IWallpaperRoute::MonitorPictures pictures, bool eachMonitor, int monitors)
{
    switch (pictures) {
    case IWallpaperRoute::MonitorPictures::Each:
        return monitors;
    case IWallpaperRoute::MonitorPictures::Spanned:
        return eachMonitor ? monitors : 1;
    default:
        return 1;
    }
}

int OwnSlideMonitors(int composed, bool eachMonitor)
{
    return composed > 1 && eachMonitor ? composed : 1;
}

std::vector<int> FollowingPositions(int position, int monitors, int count, bool reverse)
{
    std::vector<int> positions;
    if (count <= 0)
        return positions;
    for (int i = 1; i < monitors; ++i) {
        const int step = reverse ? -i : i;
        // The second modulo brings a negative remainder back into the list: from position 0 of 5
        // slides, three monitors in reverse give 4 and 3.
        positions.push_back(((position + step) % count + count) % count);
    }
    return positions;
}

std::vector<int> DrawPositions(std::mt19937& random, int count, int n, const std::vector<int>& exclude)
{
    std::vector<int> drawn;
    if (count <= 0)
        return drawn;
    // Only distinct positions within the list count as taken, because the size is compared with
    // `count` to tell whether a free one is left.
    std::vector<int> taken;
    for (const int p : exclude) {
        if (p >= 0 && p < count && std::find(taken.begin(), taken.end(), p) == taken.end())
            taken.push_back(p);
    }
    std::uniform_int_distribution<int> any(0, count - 1);
    for (int i = 0; i < n; ++i) {
        int p = any(random);
        // Few positions are taken (one per monitor), so drawing again until one is free ends soon.
        if (int(taken.size()) < count) {
            while (std::find(taken.begin(), taken.end(), p) != taken.end())
                p = any(random);
            taken.push_back(p);
        }
        drawn.push_back(p);
    }
    return drawn;
}

} // namespace MonitorSlides
