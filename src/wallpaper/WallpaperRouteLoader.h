#pragma once

#include "WallpaperRoute.h"

#include <memory>

// Picks the desktop's own route from XDG_CURRENT_DESKTOP (a colon-separated list, compared without
// regard to case). BACKDRIFT_WALLPAPER_ROUTE forces one: x11, gnome, cinnamon, mate, kde, xfce,
// lxqt, sway or none; x11 and none mean no desktop route.
std::unique_ptr<IWallpaperRoute> CreateDesktopRoute(const QByteArray& aliasFolder);
// The route used when there is no desktop route: the X11 root window (none when forced to none).
std::unique_ptr<IWallpaperRoute> CreateSystemRoute();

// The route name for an XDG_CURRENT_DESKTOP value, empty when not recognised.
QByteArray RouteNameForDesktop(const QByteArray& currentDesktop);
std::unique_ptr<IWallpaperRoute> CreateRoute(const QByteArray& name, const QByteArray& aliasFolder);
