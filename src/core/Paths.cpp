#include "core/Paths.h"

#include "base/ProgramPaths.h"
#include "core/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

QString decode(const std::string& bytes)
{
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

// Asks for the folder to be created, so that a caller can write the file straight away; the file
// itself is not created.
QString userFile(const QString& name)
{
    return GetUserFolder(true) + QLatin1Char('/') + name;
}

} // namespace

QString GetProgramPath()
{
    return decode(ProgramPaths::ProgramPath());
}

QString GetProgramFolder()
{
    return decode(ProgramPaths::ProgramFolder());
}

QString GetProgramTitle()
{
    return decode(ProgramPaths::ProgramTitle());
}

QString GetUserFolder(bool create)
{
    return decode(ProgramPaths::UserFolder(create));
}

QString GetConfigHome()
{
    const QString xdg = QFile::decodeName(qgetenv("XDG_CONFIG_HOME"));
    // An unset variable decodes to an empty string and fails this test too.
    if (xdg.startsWith(QLatin1Char('/')))
        return xdg;
    return QFile::decodeName(qgetenv("HOME")) + QStringLiteral("/.config");
}

QString GetSettingsFilePath()
{
    return decode(ProgramPaths::SettingsFile());
}

QString GetLogFilePath()
{
    return decode(ProgramPaths::LogFile());
}

QString GetSlideDatabasePath()
{
    return userFile(QStringLiteral("slidesdb"));
}

QString GetSlideFileName()
{
    return QStringLiteral("slide.bmp");
}

QString GetSlideClonePath()
{
    return userFile(GetSlideFileName());
}

QString GetMonitorSlideClonePath(int monitor)
{
    // Negative numbers are treated as the primary monitor as well.
    if (monitor <= 0)
        return GetSlideClonePath();
    // Numbers in file names start at one: monitor 1 gives "slide-2.bmp".
    return userFile(QStringLiteral("slide-%1.bmp").arg(monitor + 1));
}

QString GetDataFolder()
{
    const QString programFolder = GetProgramFolder();
    if (IsExistingFolder(programFolder + QStringLiteral("/layout")))
        return programFolder;
    // cleanPath() resolves the ".." in the text alone: a program in /opt/app/bin titled
    // "backdrift" gets /opt/app/share/backdrift.
    return QDir::cleanPath(programFolder + QStringLiteral("/../share/") + GetProgramTitle());
}

QString GetHelpFilePath()
{
    return GetDataFolder() + QStringLiteral("/backdrift.html");
}

QString GetSkinFolder(const CIniFile& ini)
{
    return GetDataFolder() + QStringLiteral("/skin/") + ini.Get(Settings::Skin);
}

QString GetLayoutFolder(const CIniFile& ini)
{
    return GetDataFolder() + QStringLiteral("/layout/") + ini.Get(Settings::Layout);
}

bool IsExistingFolder(const QString& path)
{
    struct stat st = {};
    // stat() follows links, so a link to a folder counts as a folder, and a dangling link is
    // neither folder nor file.
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsExistingFile(const QString& path)
{
    struct stat st = {};
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

QString MakeAbsPath(const QString& base, const QString& path)
{
    if (path.startsWith(QLatin1Char('/')))
        return path;
    // An empty base fails the test and takes the fallback too. Only the base is tested; the joined
    // path need not exist.
    const QString folder = IsExistingFolder(base) ? base : GetProgramFolder();
    return folder + QLatin1Char('/') + path;
}

QString GetPathLocationDatabase(const CIniFile& ini)
{
    const QString configured = ini.Get(Settings::LocationDatabase);
    // A relative setting is tested against the current working directory and returned unchanged,
    // not joined to the user folder.
    if (IsExistingFile(configured))
        return configured;
    return MakeAbsPath(GetUserFolder(true), QStringLiteral("locationdatabase.dat"));
}
