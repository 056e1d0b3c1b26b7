#pragma once

#include "core/Rect.h"

#include <QByteArray>
#include <QImage>

#include <cerrno>
#include <vector>

// Wallpaper style codes, the system's own three.
enum WallpaperStyleCode { WallpaperCentered = 0, WallpaperTiled = 1, WallpaperStretched = 2 };

// One monitor's picture: the file, its pixels when the caller has them (the composed slide), and
// where the monitor lies in the root window (empty: the primary screen, wherever the route finds it).
struct MonitorWallpaper
{
    QByteArray path;
    const QImage* canvas = nullptr;
    Rect inRoot;
};

// What putting a picture on the desktop came to: 0 when the desktop shows it, else the reason for
// the log (an errno value, an X error code, or the exit status of the program the route ran).
struct [[nodiscard]] RouteResult
{
    unsigned error = 0;

    static RouteResult Shown() { return {}; }
    // Never 0: a failure without a code of its own is EIO.
    static RouteResult Failed(unsigned error) { return {error != 0 ? error : unsigned(EIO)}; }
    // A program the route ran: its exit status, or ECHILD when it could not run to its end.
    static RouteResult OfExitStatus(int status)
    {
        return status == 0 ? Shown() : Failed(status < 0 ? unsigned(ECHILD) : unsigned(status));
    }
    explicit operator bool() const { return error == 0; }
    bool operator==(const RouteResult&) const = default;
};

// One way of putting a picture file on the desktop: the X11 root window, or a desktop shell's own
// interface. `canvas`, when given, holds the file's pixels already (the composed slide), so a
// route that draws them itself need not read the file back.
class IWallpaperRoute
{
public:
    virtual ~IWallpaperRoute() = default;
    virtual const char* Name() const = 0;
    // Shown when the desktop shows `path` in style `code` afterwards.
    virtual RouteResult SetWallpaper(const QByteArray& path, int code, const QImage* canvas) = 0;
    // Every monitor its own picture, the primary's first (never empty). A route whose desktop shows
    // one picture on every monitor in its own way takes the primary's.
    // How the route shows several monitors, and so which of their slides are worth composing.
    enum class MonitorPictures {
        Shared,  // one picture, which the desktop shows on every monitor in its own way
        Each,    // every monitor its own picture
        Spanned, // one picture across all monitors, made of theirs: only when each has a slide of its own
    };
    virtual MonitorPictures Monitors() const { return MonitorPictures::Shared; }
    // Whether the desktop still shows what this route set last: false where nothing keeps it across
    // sessions (the X11 root of a new X server, a background client that ended with its session),
    // so the program shows the current slide again when it starts. Desktops that store the
    // wallpaper themselves keep it.
    virtual bool KeepsWallpaper() const { return true; }
    virtual RouteResult SetMonitorWallpapers(const std::vector<MonitorWallpaper>& monitors, int code)
    {
        return SetWallpaper(monitors.front().path, code, monitors.front().canvas);
    }
};
