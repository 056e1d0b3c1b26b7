#pragma once

#include "desktop/WallpaperRoute.h"

#include <QRect>

// The X11 root window, as feh, hsetroot and xwallpaper set it: a root-sized pixmap holding the
// picture (uploaded in bands that fit the maximum request length), published through
// _XROOTPMAP_ID and ESETROOT_PMAP_ID and kept alive with close-down mode RetainPermanent on a
// connection of its own. The previous setter's pixmap is killed only when both atoms name it.
// Each monitor shows its own picture (a single one: the primary screen); the rest of the root is
// background black.
class CX11RootRoute : public IWallpaperRoute
{
public:
    const char* Name() const override { return "x11"; }
    RouteResult SetWallpaper(const QByteArray& path, int code, const QImage* canvas) override;
    MonitorPictures Monitors() const override { return MonitorPictures::Each; }
    RouteResult SetMonitorWallpapers(const std::vector<MonitorWallpaper>& monitors, int code) override;
    // The root's picture is still the pixmap this route set last (named by its own root property):
    // the X server has not been restarted nor the root set by another program since.
    bool KeepsWallpaper() const override;

    // The root property naming the pixmap this route set.
    static constexpr const char* OwnPixmapProperty = "_BACKDRIFT_PMAP_ID";

    // Where the primary screen lies in the root window; empty: ask Qt (or take the whole root).
    void SetPrimaryScreenForTests(const QRect& screen) { m_primaryOverride = screen; }

private:
    QRect m_primaryOverride;
};
