/*
 * Works out which route can put pictures on the desktop in this session and builds it. The
 * desktop's name is tried first, then sockets and installed programs are probed; the result is a
 * short route name that CreateRoute turns into an object. A null from CreateDesktopRoute is an
 * ordinary answer, for which CreateSystemRoute supplies the route to use instead. The environment
 * is read anew on each call, so nothing is remembered between them.
 */
#include "desktop/WallpaperRouteLoader.h"

#include "base/Log.h"
#include "core/ProgramRunner.h"
#include "desktop/DesktopRoutes.h"
#include "desktop/GSettingsRoute.h"
#include "desktop/WlrootsRoute.h"
#include "desktop/X11RootRoute.h"

#include <sys/stat.h>

namespace {

// Folded to lower case because CreateRoute compares exactly: " GNOME " becomes "gnome". Unset and
// blank both come out empty, meaning nothing is forced.
QByteArray forcedRoute()
{
    return qgetenv("BACKDRIFT_WALLPAPER_ROUTE").trimmed().toLower();
}

// Looks at the file type only and makes no connection; stat follows links, so a link to a socket
// counts.
bool isSocket(const QByteArray& path)
{
    struct stat info = {};
    return ::stat(path.constData(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// `names` must be given in lower case, as only the list's entries are folded.
bool listsDesktop(const QByteArray& currentDesktop, std::initializer_list<const char*> names)
{
    for (const QByteArray& entry : currentDesktop.split(':')) {
        const QByteArray d = entry.trimmed().toLower();
        for (const char* name : names)
            if (d == name)
                return true;
    }
    return false;
}

// A Wayland session: WAYLAND_DISPLAY names a socket that is there (a bare name lives in the
// runtime folder, as libwayland finds it).
bool waylandSession(const QByteArray& runtime)
{
    const QByteArray display = qgetenv("WAYLAND_DISPLAY");
    if (display.isEmpty())
        return false;
    // With runtime folder /run/user/1000, "wayland-0" becomes /run/user/1000/wayland-0, while
    // "/tmp/wl" is used as it stands.
    return isSocket(display.startsWith('/') ? display : runtime + '/' + display);
}

// Hyprland's instance folder when its socket is there; empty otherwise. The signature is only a
// folder name, never a path of its own.
QByteArray hyprlandInstance(const QByteArray& runtime)
{
    const QByteArray signature = qgetenv("HYPRLAND_INSTANCE_SIGNATURE");
    // ".." holds no slash, so it needs its own test: it would lead out of the hypr folder.
    if (signature.isEmpty() || signature.contains('/') || signature == ".." || !runtime.startsWith('/'))
        return {};
    const QByteArray folder = runtime + "/hypr/" + signature;
    return isSocket(folder + "/.socket.sock") ? folder : QByteArray();
}

QString noRouteMessage(const QByteArray& desktop)
{
    return QStringLiteral("The wallpaper cannot be changed in this Wayland session (XDG_CURRENT_DESKTOP=%1): "
                          "no wallpaper route works here. Backdrift sets the wallpaper of GNOME, Cinnamon, MATE, "
                          "KDE Plasma, XFCE, LXQt and sway, of Hyprland through hyprpaper, and of other Wayland "
                          "compositors (labwc, wayfire, river, niri, ...) through swaybg, which is not installed "
                          "(not found in PATH).")
        .arg(QString::fromLocal8Bit(desktop));
}

} // namespace

DesktopRouteChoice ChooseDesktopRoute()
{
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
    const QByteArray named = RouteNameForDesktop(desktop);
    // A recognised name ends the search before any socket is looked at, so a sway session gets
    // "sway" and not "wlroots", although it has a Wayland socket too.
    if (!named.isEmpty())
        return {named, {}};
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray hyprland = hyprlandInstance(runtime);
    // Needs hyprpaper's socket as well as hyprctl, which CHyprpaperRoute runs for every change; if
    // either is absent, the choice falls through to swaybg below.
    if (!hyprland.isEmpty() && isSocket(hyprland + "/.hyprpaper.sock") && !FindProgram("hyprctl").isEmpty())
        return {"hyprland", {}};
    // Hyprland without hyprpaper draws swaybg's surface like any layer-shell compositor.
    const bool wayland = waylandSession(runtime) || !hyprland.isEmpty()
        || listsDesktop(desktop, {"hyprland", "labwc", "wayfire", "river", "niri", "wlroots"});
    if (!wayland)
        return {}; // X11: the root window
    if (!FindProgram("swaybg").isEmpty())
        return {"wlroots", {}};
    // An empty name with a problem text tells this case from X11, where both fields stay empty.
    return {{}, noRouteMessage(desktop)};
}

QByteArray RouteNameForDesktop(const QByteArray& currentDesktop)
{
    // The first recognised entry in list order wins and unknown ones are skipped: "ubuntu:GNOME"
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

// Matches the name exactly, in lower case, and gives null for an unknown or empty one.
// ChooseDesktopRoute never yields "x11" or "none", and CreateDesktopRoute returns before passing a
// forced one on.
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
    if (name == "wlroots")
        return std::make_unique<CWlrootsRoute>(
            aliasFolder, CBackgroundClient::DefaultPidFile("backdrift-swaybg.pid", aliasFolder));
    if (name == "hyprland")
        return std::make_unique<CHyprpaperRoute>(aliasFolder);
    if (name == "x11")
        return std::make_unique<CX11RootRoute>();
    if (name == "none")
        return std::make_unique<CNullRoute>();
    return nullptr;
}

std::unique_ptr<IWallpaperRoute> CreateDesktopRoute(const QByteArray& aliasFolder, QString* problem)
{
    LOG_TRACE();
    const QByteArray forced = forcedRoute();
    // A forced name skips detection altogether, so "wlroots" is built without looking for swaybg.
    if (!forced.isEmpty()) {
        // Null sends both to the system route, where CreateSystemRoute reads the variable again to
        // tell "none" from "x11".
        if (forced == "x11" || forced == "none")
            return nullptr;
        auto route = CreateRoute(forced, aliasFolder);
        // An unknown name does not fall back to detection: the result is null and `problem` is
        // left untouched.
        if (!route)
            LogMessage(LogLevel::Warning, "WARN: unknown wallpaper route %s", forced.constData());
        return route;
    }
    const DesktopRouteChoice choice = ChooseDesktopRoute();
    if (choice.name.isEmpty()) {
        if (choice.problem.isEmpty())
            LogMessage(LogLevel::Info, "DEBUG: desktop not recognised: %s", qgetenv("XDG_CURRENT_DESKTOP").constData());
        else
            LogMessage(LogLevel::Error, "ERROR: %s", qUtf8Printable(choice.problem));
        // Also written when empty, which clears the caller's string on X11; a chosen route leaves
        // it as it was.
        if (problem)
            *problem = choice.problem;
        return nullptr;
    }
    return CreateRoute(choice.name, aliasFolder);
}

// Never null, whatever route is forced.
std::unique_ptr<IWallpaperRoute> CreateSystemRoute()
{
    if (forcedRoute() == "none")
        return std::make_unique<CNullRoute>();
    return std::make_unique<CX11RootRoute>();
}
