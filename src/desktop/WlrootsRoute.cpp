#include "desktop/WlrootsRoute.h"

#include "base/Log.h"
#include "core/ProgramRunner.h"
#include "desktop/AlternatingFile.h"

#include <cerrno>

namespace {

bool runHyprctl(const QList<QByteArray>& command, unsigned& error)
{
    QList<QByteArray> argv {"hyprctl", "hyprpaper"};
    argv += command;
    const int status = RunProgram(argv);
    if (status == 0)
        return true;
    LogMessage(LogLevel::Error, "ERROR: hyprctl hyprpaper %s failed (%d)", command.first().constData(), status);
    error = unsigned(status < 0 ? ECHILD : status);
    return false;
}

} // namespace

bool CWlrootsRoute::SetWallpaper(const QByteArray& path, int code, const QImage*, unsigned& error)
{
    LOG_TRACE();
    const QByteArray name = MakeAlternateName(path, m_aliasFolder);
    if (name.isEmpty()) {
        error = EIO;
        return false;
    }
    const QByteArray mode = code == WallpaperTiled ? "tile" : code == WallpaperStretched ? "stretch" : "center";
    // The name is absolute, so swaybg never takes it for an option.
    return m_client.Replace({"swaybg", "-i", name, "-m", mode}, error);
}

bool CHyprpaperRoute::SetWallpaper(const QByteArray& path, int, const QImage*, unsigned& error)
{
    LOG_TRACE();
    const QByteArray name = MakeAlternateName(path, m_aliasFolder);
    if (name.isEmpty()) {
        error = EIO;
        return false;
    }
    // Fails when the name is not loaded, the usual case: not worth a log line.
    RunProgram({"hyprctl", "hyprpaper", "unload", name});
    if (!runHyprctl({"preload", name}, error) || !runHyprctl({"wallpaper", "," + name}, error))
        return false;
    unsigned ignored = 0;
    if (!m_shown.isEmpty() && m_shown != name)
        runHyprctl({"unload", m_shown}, ignored); // memory only: the new picture shows either way
    m_shown = name;
    return true;
}
