/*
 * Sends the picture to the desktop route when one is enabled and otherwise to the system route,
 * with no second try through the other when the chosen one fails.
 */
#include "WallpaperSetter.h"

#include "Log.h"

#include <cerrno>

bool CWallpaperSetter::SetDesktopWallpaper(const QByteArray& path, int code, const QImage* canvas)
{
    LOG_TRACE();
    unsigned error = 0;
    if (m_bUseActiveDesktop && m_pActiveDesktop) {
        LogMessage("Setting wallpaper with Active Desktop...");
        if (!m_pActiveDesktop->SetWallpaper(path, code, canvas, error)) {
            LogMessage("ERROR: Setting slide with AD failed with %u", error);
            return false;
        }
        return true;
    }
    LogMessage("Setting wallpaper without Active Desktop...");
    // A missing route is logged as ENOSYS, since no call was made that could fill in `error`.
    if (!m_pSystemRoute || !m_pSystemRoute->SetWallpaper(path, code, canvas, error)) {
        LogMessage("ERROR: Setting slide without AD failed with %u", m_pSystemRoute ? error : unsigned(ENOSYS));
        return false;
    }
    return true;
}
