/*
 * Keeps two wallpaper routes: the system one lives as long as the object, the desktop one only
 * from a successful InitActiveDesktop to ExitActiveDesktop.
 */
#include "ActiveDesktop.h"

#include "IniFile.h"
#include "Log.h"
#include "Paths.h"
#include "Settings.h"
#include "WallpaperRouteLoader.h"

#include <QFile>

CActiveDesktop::CActiveDesktop()
    : m_system(CreateSystemRoute())
{
}

CActiveDesktop::~CActiveDesktop() = default;

int CActiveDesktop::InitActiveDesktop(const CIniFile& ini)
{
    LOG_TRACE();
    if (m_desktop)
        return 0;
    if (!ini.Get(Settings::UseActiveDesktop))
        return 1;
    // Text left from an earlier failed try would turn a 2 into a 3 below.
    m_problem.clear();
    m_desktop = CreateDesktopRoute(QFile::encodeName(GetUserFolder(true)), &m_problem);
    if (!m_desktop)
        return m_problem.isEmpty() ? 2 : 3;
    LogMessage("DEBUG: wallpaper route %s", m_desktop->Name());
    return 0;
}

void CActiveDesktop::ExitActiveDesktop()
{
    LOG_TRACE();
    m_desktop.reset();
}
