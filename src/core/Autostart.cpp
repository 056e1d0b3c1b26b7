/*
 * Keeps the desktop's start-at-logon file in step with the setting: UpdateAutostartEntry either
 * writes the entry anew or deletes it. Writing and removing take the path from the same function,
 * so they act on the same file.
 */
#include "core/Autostart.h"

#include "base/AppInfo.h"
#include "base/Log.h"
#include "core/AtomicFile.h"
#include "core/IniFile.h"
#include "core/Paths.h"

#include <QDir>
#include <QFile>

QString GetAutostartFilePath()
{
    return GetConfigHome() + QStringLiteral("/autostart/") + GetProgramTitle() + QStringLiteral(".desktop");
}

QString QuoteDesktopExecArgument(const QString& argument)
{
    // Within double quotes '"', '`', '$' and '\' take a backslash; '%' is doubled as it would
    // otherwise start a field code. The Exec value is then a string value, whose own escapes turn
    // each backslash into two and line breaks and tabs into \n, \r and \t.
    QString quoted = QStringLiteral("\"");
    // The first pass quotes for the command line, the second escapes the result as a desktop-file
    // string, and the order matters. The path /a$b becomes "/a\$b" and then "/a\\$b"; a backslash
    // in the path ends up as four.
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    QString value;
    for (const QChar c : quoted) {
        if (c == QLatin1Char('\\'))
            value += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            value += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            value += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            value += QStringLiteral("\\t");
        else
            value += c;
    }
    return value;
}

bool WriteAutostartEntry(const QString& programPath)
{
    LOG_TRACE();
    const QString path = GetAutostartFilePath();
    // The autostart folder may not exist yet. The result is not checked here, as a folder that
    // could not be made shows up as a failed write below.
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    // The two switches stand outside the quoted program path, so they arrive as separate
    // arguments. All values go in with one arg call, which leaves a "%1" in the program path
    // alone.
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=%1\n"
                                        "Comment=Desktop wallpaper slideshow\n"
                                        "Exec=%2 -logon -hide\n"
                                        "Icon=%3\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(QString::fromLatin1(AppInfo::ProductName), QuoteDesktopExecArgument(programPath),
                                 QString::fromLatin1(AppInfo::DesktopId));
    QString error;
    if (!WriteFileAtomically(path, text.toUtf8(), &error)) {
        LogMessage(LogLevel::Error, "ERROR: cannot write the autostart entry %s: %s", qUtf8Printable(path),
            qUtf8Printable(error));
        return false;
    }
    return true;
}

bool RemoveAutostartEntry()
{
    LOG_TRACE();
    const QString path = GetAutostartFilePath();
    // An entry that is already absent counts as success, so the call can be repeated.
    return !QFile::exists(path) || QFile::remove(path);
}

void UpdateAutostartEntry(const CIniFile& ini)
{
    // The entry is rewritten on each call while the setting is on, so it picks up a changed
    // program path.
    if (ini.Get(Settings::StartWithWindows))
        WriteAutostartEntry(GetProgramPath());
    else
        RemoveAutostartEntry();
}
