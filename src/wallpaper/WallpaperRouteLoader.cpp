/*
 * Chooses which wallpaper route object the program uses. The desktop route comes from a forced
 * name or, without one, from the first recognised entry of XDG_CURRENT_DESKTOP, which
 * RouteNameForDesktop turns into a name and CreateRoute into an object. A null desktop route is a
 * normal result and leaves the system route to do the work.
 */
#include "WallpaperRouteLoader.h"

#include "DesktopRoutes.h"
#include "GSettingsRoute.h"
#include "Log.h"
#include "X11RootRoute.h"

namespace {

QByteArray forcedRoute()
{
    return qgetenv("BACKDRIFT_WALLPAPER_ROUTE").trimmed().toLower();
}

} // namespace

QByteArray RouteNameForDesktop(const QByteArray& currentDesktop)
{
    // Entries are tried in order and the first known one wins: "ubuntu:GNOME" skips "ubuntu" and
    // gives "gnome".
    for (const QByteArray& entry : currentDesktop.split(':')) {
        const QByteArray d = entry.trimmed().toLower();
        if (d == "gnome" || d == "unity" || d == "budgie" || d == "gnome-classic" || d == "gnome-flashback")
            return "gnome";
        if (d == "x-cinnamon" || d == "cinnamon")
            return "cinnamon";
        if (d == "mate")
            return "mate";
        if (d == "kde")
            return "kde";
        if (d == "xfce")
            return "xfce";
        if (d == "lxqt")
            return "lxqt";
        if (d == "sway")
            return "sway";
    }
    return {};
}

// Names are matched exactly in lower case, which both sources of names in this code deliver; an
// unknown name gives null.
std::unique_ptr<IWallpaperRoute> CreateRoute(const QByteArray& name, const QByteArray& aliasFolder)
{
    if (name == "gnome")
        return std::make_unique<CGSettingsRoute>(CGSettingsRoute::Family::Gnome, aliasFolder);
    if (name == "cinnamon")
        return std::make_unique<CGSettingsRoute>(CGSettingsRoute::Family::Cinnamon, aliasFolder);
    if (name == "mate")
        return std::make_unique<CGSettingsRoute>(CGSettingsRoute::Family::Mate, aliasFolder);
    if (name == "kde")
        return std::make_unique<CPlasmaRoute>(aliasFolder);
    if (name == "xfce")
        return std::make_unique<CXfceRoute>(aliasFolder);
    if (name == "lxqt")
        return std::make_unique<CLxqtRoute>(aliasFolder);
    if (name == "sway")
        return std::make_unique<CSwayRoute>(aliasFolder);
    if (name == "x11")
        return std::make_unique<CX11RootRoute>();
    if (name == "none")
        return std::make_unique<CNullRoute>();
    return nullptr;
}

std::unique_ptr<IWallpaperRoute> CreateDesktopRoute(const QByteArray& aliasFolder)
{
    LOG_TRACE();
    const QByteArray forced = forcedRoute();
    if (!forced.isEmpty()) {
        // Tested before CreateRoute, which would build an object for these two names, whereas here
        // they mean that only the system route is used.
        if (forced == "x11" || forced == "none")
            return nullptr;
        // A forced name that is unknown gives null as well; the desktop's own name is not
        // consulted instead.
        auto route = CreateRoute(forced, aliasFolder);
        if (!route)
            LogMessage("WARN: unknown wallpaper route %s", forced.constData());
        return route;
    }
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
    const QByteArray name = RouteNameForDesktop(desktop);
    if (name.isEmpty()) {
        LogMessage("DEBUG: desktop not recognised: %s", desktop.constData());
        return nullptr;
    }
    return CreateRoute(name, aliasFolder);
}

std::unique_ptr<IWallpaperRoute> CreateSystemRoute()
{
    // Only "none" matters here: with any other forced name, such as "kde", the system route is
    // still the X11 root window.
    if (forcedRoute() == "none")
        return std::make_unique<CNullRoute>();
    return std::make_unique<CX11RootRoute>();
}
