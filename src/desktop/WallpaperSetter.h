#pragma once

#include "desktop/WallpaperRoute.h"

#include <QByteArray>
#include <QImage>

// Puts one file on the desktop, made anew for each slide change. With a desktop route it goes
// there ("with Active Desktop"), otherwise through the system route. The two flag words are read
// from the settings as before but have no counterpart on this platform.
class CWallpaperSetter
{
public:
    bool m_bUseActiveDesktop = false;
    IWallpaperRoute* m_pActiveDesktop = nullptr; // not owned
    IWallpaperRoute* m_pSystemRoute = nullptr;   // not owned
    unsigned long m_dwSystemFlags = 1;           // SPIF_UPDATEINIFILE
    unsigned long m_dwActiveDesktopFlags = 7;    // save, HTML generation, refresh

    // `canvas`: the file's pixels when the caller has them (the composed slide). A failure is logged
    // with its code; without a system route it is ENOSYS.
    RouteResult SetDesktopWallpaper(const QByteArray& path, int code, const QImage* canvas = nullptr);
    // Every monitor its own picture, the primary's first.
    RouteResult SetDesktopWallpaper(const std::vector<MonitorWallpaper>& monitors, int code);
};
