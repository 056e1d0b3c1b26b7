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

int CActiveDesktop::InitActiveDesktop(const CIniFile& ini)
{
    LOG_TRACE();
    if (m_desktop)
        return 0;
    if (!ini.Get(Settings::UseActiveDesktop))
        return 1;
    m_problem.clear();
    m_desktop = CreateDesktopRoute(QFile::encodeName(GetUserFolder(true)), &m_problem);
    if (!m_desktop)
        return m_problem.isEmpty() ? 2 : 3;
    LogMessage(LogLevel::Info, "DEBUG: wallpaper route %s", m_desktop->Name());
    return 0;
}

void CActiveDesktop::ExitActiveDesktop()
{
    LOG_TRACE();
    m_desktop.reset();
}
