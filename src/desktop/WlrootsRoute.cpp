#include "desktop/WlrootsRoute.h"

#include "base/Log.h"
#include "core/ProgramRunner.h"
#include "desktop/AlternatingFile.h"

#include <cerrno>

namespace {

RouteResult runHyprctl(const QList<QByteArray>& command)
{
    QList<QByteArray> argv {"hyprctl", "hyprpaper"};
    argv += command;
    const int status = RunProgram(argv);
    if (status != 0)
        LogMessage(LogLevel::Error, "ERROR: hyprctl hyprpaper %s failed (%d)", command.first().constData(), status);
    return RouteResult::OfExitStatus(status);
}

} // namespace

RouteResult CWlrootsRoute::SetWallpaper(const QByteArray& path, int code, const QImage*)
{
    LOG_TRACE();
    const QByteArray name = MakeAlternateName(path, m_aliasFolder);
    if (name.isEmpty())
        return RouteResult::Failed(EIO);
    const QByteArray mode = code == WallpaperTiled ? "tile" : code == WallpaperStretched ? "stretch" : "center";
    // The name is absolute, so swaybg never takes it for an option.
    return m_client.Replace({"swaybg", "-i", name, "-m", mode});
}

RouteResult CHyprpaperRoute::SetWallpaper(const QByteArray& path, int, const QImage*)
{
    LOG_TRACE();
    const QByteArray name = MakeAlternateName(path, m_aliasFolder);
    if (name.isEmpty())
        return RouteResult::Failed(EIO);
    // Fails when the name is not loaded, the usual case: not worth a log line.
    RunProgram({"hyprctl", "hyprpaper", "unload", name});
    if (const RouteResult preload = runHyprctl({"preload", name}); !preload)
        return preload;
    if (const RouteResult shown = runHyprctl({"wallpaper", "," + name}); !shown)
        return shown;
    // Memory only: the new picture shows either way (a failure is logged).
    if (!m_shown.isEmpty() && m_shown != name)
        static_cast<void>(runHyprctl({"unload", m_shown}));
    m_shown = name;
    return RouteResult::Shown();
}
