#pragma once

#include "desktop/WallpaperRoute.h"

#include <QByteArray>
#include <QList>

// The one long-running background client (swaybg) that shows the wallpaper of this user's session.
// It outlives the program, so that the wallpaper stays after Backdrift ends or restarts; its pid and
// start time are kept in a pid file, so that the next change, made by this or a later run, finds the
// one on screen and replaces it.
class CBackgroundClient
{
public:
    explicit CBackgroundClient(QByteArray pidFile)
        : m_pidFile(std::move(pidFile))
    {
    }

    // Starts `argv` and waits until it has drawn (see below) before it ends the client it replaces,
    // so the desktop never shows an empty frame. When the new client dies first, the old one stays
    // and the change fails (ECHILD). Runs of the program that change at the same time take turns (a
    // lock on the pid file).
    RouteResult Replace(const QList<QByteArray>& argv);
    // The client the pid file names is still running (this session's wallpaper is on screen).
    bool IsRunning() const;

    // The pid file: $XDG_RUNTIME_DIR (it lasts as long as the session's processes do), else
    // `fallbackFolder`.
    static QByteArray DefaultPidFile(const QByteArray& name, const QByteArray& fallbackFolder);

private:
    QByteArray m_pidFile;
};
