#include "Paths.h"

#include "IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString homeFolder()
{
    const QByteArray home = qgetenv("HOME");
    if (!home.isEmpty())
        return QFile::decodeName(home);
    if (const passwd* pw = getpwuid(getuid()))
        return QFile::decodeName(pw->pw_dir);
    return QStringLiteral("/");
}

QString dataHome()
{
    const QString xdg = QFile::decodeName(qgetenv("XDG_DATA_HOME"));
    if (xdg.startsWith(QLatin1Char('/')))
        return xdg;
    return homeFolder() + QStringLiteral("/.local/share");
}

// Creates the folder and any missing parents with mode 0700 (the XDG base directories are private).
void makePrivateFolder(const QString& path)
{
    if (IsExistingFolder(path))
        return;
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash > 0)
        makePrivateFolder(path.left(slash));
    ::mkdir(QFile::encodeName(path).constData(), 0700);
}

QString userFile(const QString& name)
{
    return GetUserFolder(true) + QLatin1Char('/') + name;
}

} // namespace

QString GetProgramPath()
{
    static const QString path = [] {
        char buffer[PATH_MAX + 1];
        const ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
        if (n <= 0)
            return QString();
        return QFile::decodeName(QByteArray(buffer, static_cast<int>(n)));
    }();
    return path;
}

QString GetProgramFolder()
{
    const QString path = GetProgramPath();
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash > 0 ? path.left(slash) : QStringLiteral("/");
}

QString GetProgramTitle()
{
    const QString path = GetProgramPath();
    QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        name.truncate(dot);
    return name;
}

QString GetUserFolder(bool create)
{
    const QString folder = dataHome() + QLatin1Char('/') + GetProgramTitle();
    if (create)
        makePrivateFolder(folder);
    return folder;
}

QString GetSettingsFilePath()
{
    return userFile(GetProgramTitle() + QStringLiteral(".ini"));
}

QString GetLogFilePath()
{
    return userFile(GetProgramTitle() + QStringLiteral(".log"));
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

QString GetDataFolder()
{
    const QString programFolder = GetProgramFolder();
    if (IsExistingFolder(programFolder + QStringLiteral("/layout")))
        return programFolder;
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
    struct stat st
    {
    };
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsExistingFile(const QString& path)
{
    struct stat st
    {
    };
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

QString MakeAbsPath(const QString& base, const QString& path)
{
    if (path.startsWith(QLatin1Char('/')))
        return path;
    const QString folder = IsExistingFolder(base) ? base : GetProgramFolder();
    return folder + QLatin1Char('/') + path;
}

QString GetPathLocationDatabase(const CIniFile& ini)
{
    const QString configured = ini.Get(Settings::LocationDatabase);
    if (IsExistingFile(configured))
        return configured;
    return MakeAbsPath(GetUserFolder(true), QStringLiteral("locationdatabase.dat"));
}
