#pragma once

#include "desktop/BackgroundClient.h"
#include "desktop/WallpaperRoute.h"

// wlroots compositors (labwc, wayfire, river, niri, ...) and any Wayland compositor with the layer
// shell: swaybg -i <path> -m center|tile|stretch, a client that keeps running and shows the picture
// on every output. Each change starts a new swaybg and ends the previous one once the new one has
// drawn (CBackgroundClient). swaybg is handed an alternating name in the user folder, so the file it
// reads is never the one the next change rewrites.
class CWlrootsRoute : public IWallpaperRoute
{
public:
    CWlrootsRoute(QByteArray aliasFolder, QByteArray pidFile)
        : m_aliasFolder(std::move(aliasFolder))
        , m_client(std::move(pidFile))
    {
    }
    const char* Name() const override { return "wlroots"; }
    RouteResult SetWallpaper(const QByteArray& path, int code, const QImage* canvas) override;
    bool KeepsWallpaper() const override { return m_client.IsRunning(); }

private:
    QByteArray m_aliasFolder;
    CBackgroundClient m_client;
};

// Hyprland with hyprpaper, through hyprctl: preload the picture, show it on every monitor (the
// empty monitor name), unload the one shown before. hyprpaper caches pictures by path, so it is
// handed an alternating name, and that name is unloaded first: a run before this one may have left
// it loaded with older contents.
class CHyprpaperRoute : public IWallpaperRoute
{
public:
    explicit CHyprpaperRoute(QByteArray aliasFolder)
        : m_aliasFolder(std::move(aliasFolder))
    {
    }
    const char* Name() const override { return "hyprland"; }
    RouteResult SetWallpaper(const QByteArray& path, int code, const QImage* canvas) override;

private:
    QByteArray m_aliasFolder;
    QByteArray m_shown; // the name shown by the last change of this run
};
