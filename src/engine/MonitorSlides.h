#pragma once

#include "desktop/WallpaperRoute.h"

#include <random>
#include <vector>

class CIniFile;

// Which slides the monitors show: with "MonitorSlides" "same" every monitor shows the current
// slide; with "each" every monitor shows one of its own, and one change advances them all.
namespace MonitorSlides {

bool EachMonitor(const CIniFile& ini);

// How many of the desktop's `monitors` get a slide composed for them: those the route shows one by
// one (a spanned picture is made of theirs only when each shows a slide of its own).
int ComposedMonitors(IWallpaperRoute::MonitorPictures pictures, bool eachMonitor, int monitors);
// How many of the `composed` monitors show a slide of their own (1 unless `eachMonitor`).
int OwnSlideMonitors(int composed, bool eachMonitor);

// The slides of the monitors after the primary's, which shows `position`: those that follow it in
// the show's direction, wrapped to the list of `count` slides.
std::vector<int> FollowingPositions(int position, int monitors, int count, bool reverse);

// `n` random positions out of `count`, none in `exclude` and no two alike while the list allows
// (a list too short for that repeats slides rather than leaving a monitor out).
std::vector<int> DrawPositions(std::mt19937& random, int count, int n, const std::vector<int>& exclude);

} // namespace MonitorSlides
