#pragma once

#include "desktop/WallpaperRoute.h"

#include <QString>

#include <memory>

struct DesktopRouteChoice
{
    QByteArray name; // empty: no desktop route
    QString problem; // for the user, when this is a Wayland session that no route serves
};

// The desktop's own route for this session:
// - a desktop XDG_CURRENT_DESKTOP (a colon-separated list, compared without regard to case) names
//   that has a route of its own (RouteNameForDesktop), on X11 and Wayland alike;
// - hyprland when Hyprland's socket $XDG_RUNTIME_DIR/hypr/$HYPRLAND_INSTANCE_SIGNATURE/.socket.sock
//   and hyprpaper's .hyprpaper.sock beside it are there and hyprctl is installed;
// - wlroots (swaybg) for any other Wayland session: WAYLAND_DISPLAY's socket is there, Hyprland
//   runs, or the desktop is one of labwc, wayfire, river, niri, Hyprland; when swaybg is not
//   installed, no route and a problem to tell the user;
// - none on X11, where the root window is the route.
DesktopRouteChoice ChooseDesktopRoute();

// The chosen route (ChooseDesktopRoute). BACKDRIFT_WALLPAPER_ROUTE forces one: x11, gnome,
// cinnamon, mate, kde, xfce, lxqt, sway, hyprland, wlroots or none; x11 and none mean no desktop
// route. `problem`, when given, receives the choice's problem.
std::unique_ptr<IWallpaperRoute> CreateDesktopRoute(const QByteArray& aliasFolder, QString* problem = nullptr);
// The route used when there is no desktop route: the X11 root window (none when forced to none).
std::unique_ptr<IWallpaperRoute> CreateSystemRoute();

// The route name for an XDG_CURRENT_DESKTOP value, empty when not recognised.
QByteArray RouteNameForDesktop(const QByteArray& currentDesktop);
std::unique_ptr<IWallpaperRoute> CreateRoute(const QByteArray& name, const QByteArray& aliasFolder);
