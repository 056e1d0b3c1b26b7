#include "desktop/WallpaperSetter.h"

#include "base/Log.h"

#include <cerrno>

bool CWallpaperSetter::SetDesktopWallpaper(const QByteArray& path, int code, const QImage* canvas)
{
    return SetDesktopWallpaper({MonitorWallpaper {path, canvas, Rect {}}}, code);
}

bool CWallpaperSetter::SetDesktopWallpaper(const std::vector<MonitorWallpaper>& monitors, int code)
{
    LOG_TRACE();
    unsigned error = 0;
    if (m_bUseActiveDesktop && m_pActiveDesktop) {
        LogMessage(LogLevel::Info, "Setting wallpaper with Active Desktop...");
        if (!m_pActiveDesktop->SetMonitorWallpapers(monitors, code, error)) {
            LogMessage(LogLevel::Error, "ERROR: Setting slide with AD failed with %u", error);
            return false;
        }
        return true;
    }
    LogMessage(LogLevel::Info, "Setting wallpaper without Active Desktop...");
    if (!m_pSystemRoute || !m_pSystemRoute->SetMonitorWallpapers(monitors, code, error)) {
        LogMessage(LogLevel::Error, "ERROR: Setting slide without AD failed with %u",
            m_pSystemRoute ? error : unsigned(ENOSYS));
        return false;
    }
    return true;
}
