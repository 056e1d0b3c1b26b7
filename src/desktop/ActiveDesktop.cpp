/*
 * Keeps the desktop's own wallpaper route beside the system route, which is created with the
 * object and lives as long as it does.
 */
#include "desktop/ActiveDesktop.h"

#include "base/Log.h"
#include "base/Settings.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "desktop/WallpaperRouteLoader.h"

#include <QFile>

CActiveDesktop::CActiveDesktop()
    : m_system(CreateSystemRoute())
{
}

CActiveDesktop::~CActiveDesktop() = default;

DesktopRouteStatus CActiveDesktop::InitActiveDesktop(const CIniFile& ini)
{
    LOG_TRACE();
    if (m_desktop)
        return DesktopRouteStatus::Held;
    if (!ini.Get(Settings::UseActiveDesktop))
        return DesktopRouteStatus::NotWanted;
    // CreateDesktopRoute() fills this only when it has a reason to report, so text left from an
    // earlier attempt would turn NotRecognised into Unserved.
    m_problem.clear();
    m_desktop = CreateDesktopRoute(QFile::encodeName(GetUserFolder(true)), &m_problem);
    if (!m_desktop)
        return m_problem.isEmpty() ? DesktopRouteStatus::NotRecognised : DesktopRouteStatus::Unserved;
    LogMessage(LogLevel::Info, "DEBUG: wallpaper route %s", m_desktop->Name());
    return DesktopRouteStatus::Held;
}

void CActiveDesktop::ExitActiveDesktop()
{
    LOG_TRACE();
    m_desktop.reset();
}
