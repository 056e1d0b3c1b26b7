#pragma once

#include "desktop/WallpaperRoute.h"

#include <QString>

#include <memory>

class CIniFile;

// What CActiveDesktop::InitActiveDesktop found.
enum class DesktopRouteStatus {
    Held,          // a desktop route is held (at once if one already was)
    NotWanted,     // "UseActiveDesktop" is false
    NotRecognised, // the desktop is not recognised: an X11 session, where the root window serves
    Unserved,      // a Wayland session that no route serves: RouteProblem() says so, for the user
};

// The main window's hold on the desktop: the desktop shell's own route (the counterpart of Active
// Desktop), obtained once when "UseActiveDesktop" is true and the desktop is recognised, and the
// system route (the X11 root window) used otherwise.
class CActiveDesktop
{
public:
    CActiveDesktop();
    ~CActiveDesktop();
    CActiveDesktop(const CActiveDesktop&) = delete;
    CActiveDesktop& operator=(const CActiveDesktop&) = delete;

    // Obtains the desktop route; without one the system route serves (which shows nothing in a
    // Wayland session).
    [[nodiscard]] DesktopRouteStatus InitActiveDesktop(const CIniFile& ini);
    QString RouteProblem() const { return m_problem; }
    void ExitActiveDesktop();

    IWallpaperRoute* DesktopRoute() const { return m_desktop.get(); }
    // How the route in use shows several monitors.
    IWallpaperRoute::MonitorPictures Monitors() const
    {
        const IWallpaperRoute* route = m_desktop ? m_desktop.get() : m_system.get();
        return route ? route->Monitors() : IWallpaperRoute::MonitorPictures::Shared;
    }
    IWallpaperRoute* SystemRoute() const { return m_system.get(); }
    // The route in use still shows what it set last (see IWallpaperRoute::KeepsWallpaper).
    bool KeepsWallpaper() const
    {
        const IWallpaperRoute* route = m_desktop ? m_desktop.get() : m_system.get();
        return route == nullptr || route->KeepsWallpaper();
    }

private:
    std::unique_ptr<IWallpaperRoute> m_desktop;
    std::unique_ptr<IWallpaperRoute> m_system;
    QString m_problem;
};
