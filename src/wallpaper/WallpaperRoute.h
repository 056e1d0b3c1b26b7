#pragma once

#include <QByteArray>
#include <QImage>

// Wallpaper style codes, the system's own three.
enum WallpaperStyleCode { WallpaperCentered = 0, WallpaperTiled = 1, WallpaperStretched = 2 };

// One way of putting a picture file on the desktop: the X11 root window, or a desktop shell's own
// interface. `canvas`, when given, holds the file's pixels already (the composed slide), so a
// route that draws them itself need not read the file back.
class IWallpaperRoute
{
public:
    virtual ~IWallpaperRoute() = default;
    virtual const char* Name() const = 0;
    // True when the desktop shows `path` in style `code` afterwards; `error` receives a code for the
    // log on failure.
    virtual bool SetWallpaper(const QByteArray& path, int code, const QImage* canvas, unsigned& error) = 0;
};
