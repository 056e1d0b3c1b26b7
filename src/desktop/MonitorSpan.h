#pragma once

#include "desktop/WallpaperRoute.h"

#include <QImage>

// One picture across all monitors, for desktops that span a single picture over them: the
// monitors' bounding box, each monitor's picture where the monitor lies (its canvas, else its file
// read back), black between them. Null when a picture cannot be read.
QImage SpanMonitorPictures(const std::vector<MonitorWallpaper>& monitors);
