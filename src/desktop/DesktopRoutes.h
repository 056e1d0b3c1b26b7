#pragma once

#include "desktop/WallpaperRoute.h"

// The check a route that talks over the session bus makes before it connects: without a known
// session bus it logs why and fails (ENOTCONN) rather than have a bus daemon autolaunched.
RouteResult SessionBusReady(const char* route);

// Desktop routes that cache the wallpaper by its path: each is handed an alternating name in the
// user folder (`aliasFolder`) so that every change shows.

// KDE Plasma: org.kde.plasmashell /PlasmaShell evaluateScript, image plugin org.kde.image with
// FillMode Pad (centred), Tile or Stretch, on every desktop.
class CPlasmaRoute : public IWallpaperRoute
{
public:
    explicit CPlasmaRoute(QByteArray aliasFolder)
        : m_aliasFolder(std::move(aliasFolder))
    {
    }
    const char* Name() const override { return "kde"; }
    RouteResult SetWallpaper(const QByteArray& path, int code, const QImage* canvas) override;
    // The script sent to plasmashell for a file URI (already percent-encoded) and style code.
    static QString Script(const QByteArray& uri, int code);

private:
    QByteArray m_aliasFolder;
};

// XFCE: xfconf over D-Bus, channel xfce4-desktop: last-image and image-style of every
// /backdrop/screen*/monitor*/workspace* found, or of every screen Qt knows on each workspace.
class CXfceRoute : public IWallpaperRoute
{
public:
    explicit CXfceRoute(QByteArray aliasFolder)
        : m_aliasFolder(std::move(aliasFolder))
    {
    }
    const char* Name() const override { return "xfce"; }
    RouteResult SetWallpaper(const QByteArray& path, int code, const QImage* canvas) override;

private:
    QByteArray m_aliasFolder;
};

// LXQt: pcmanfm-qt --set-wallpaper <path> --wallpaper-mode center|tile|stretch.
class CLxqtRoute : public IWallpaperRoute
{
public:
    explicit CLxqtRoute(QByteArray aliasFolder)
        : m_aliasFolder(std::move(aliasFolder))
    {
    }
    const char* Name() const override { return "lxqt"; }
    RouteResult SetWallpaper(const QByteArray& path, int code, const QImage* canvas) override;

private:
    QByteArray m_aliasFolder;
};

// sway: swaymsg output * bg <path> center|tile|stretch. sway parses the joined arguments as a
// command and expands the path like a shell word, so only paths of plain characters are handed
// over (the alternating name in the user folder normally is one).
class CSwayRoute : public IWallpaperRoute
{
public:
    explicit CSwayRoute(QByteArray aliasFolder)
        : m_aliasFolder(std::move(aliasFolder))
    {
    }
    const char* Name() const override { return "sway"; }
    RouteResult SetWallpaper(const QByteArray& path, int code, const QImage* canvas) override;
    // sway keeps the picture for its session only (a new one shows its configuration's): it still
    // shows ours while the swaybg it started for us runs.
    bool KeepsWallpaper() const override;
    static bool IsPlainPath(const QByteArray& path);

private:
    QByteArray m_aliasFolder;
};

// Sets nothing and succeeds: for tests and for runs that must leave the desktop alone.
class CNullRoute : public IWallpaperRoute
{
public:
    const char* Name() const override { return "none"; }
    RouteResult SetWallpaper(const QByteArray& path, int code, const QImage* canvas) override;
};
