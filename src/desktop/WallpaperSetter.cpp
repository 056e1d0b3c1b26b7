/*
 * Hands a slide's pictures to one of two routes, the desktop's own or the system's, and logs which
 * was taken and any failure.
 */
#include "desktop/WallpaperSetter.h"

#include "base/Log.h"

#include <cerrno>

RouteResult CWallpaperSetter::SetDesktopWallpaper(const QByteArray& path, int code, const QImage* canvas)
{
    // The empty Rect stands for the primary screen, so one file travels the same path as a list of
    // monitors.
    return SetDesktopWallpaper({MonitorWallpaper {path, canvas, Rect {}}}, code);
}

RouteResult CWallpaperSetter::SetDesktopWallpaper(const std::vector<MonitorWallpaper>& monitors, int code)
{
    LOG_TRACE();
    // Both the flag and the pointer are needed; a failure here is returned without trying the
    // system route.
    if (m_bUseActiveDesktop && m_pActiveDesktop) {
        LogMessage(LogLevel::Info, "Setting wallpaper with Active Desktop...");
        const RouteResult result = m_pActiveDesktop->SetMonitorWallpapers(monitors, code);
        if (!result)
            LogMessage(LogLevel::Error, "ERROR: Setting slide with AD failed with %u", result.error);
        return result;
    }
    LogMessage(LogLevel::Info, "Setting wallpaper without Active Desktop...");
    const RouteResult result
        = m_pSystemRoute ? m_pSystemRoute->SetMonitorWallpapers(monitors, code) : RouteResult::Failed(ENOSYS);
    if (!result)
        LogMessage(LogLevel::Error, "ERROR: Setting slide without AD failed with %u", result.error);
    return result;
}
