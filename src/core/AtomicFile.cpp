#include "AtomicFile.h"

#include "Autostart.h"
#include "Paths.h"
#include "ReplacementFile.h"

#include <QFile>

#include <cstring>

namespace {

std::string encoded(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// The folder of the systemd user units, as the scheduled job writes them.
QString unitFolder()
{
    const QString xdg = QFile::decodeName(qgetenv("XDG_CONFIG_HOME"));
    const QString config = xdg.startsWith(QLatin1Char('/')) ? xdg : QFile::decodeName(qgetenv("HOME")) + "/.config";
    return config + QStringLiteral("/systemd/user/");
}

} // namespace

bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    CReplacementFile file(encoded(path), 0644);
    if (file.Write(bytes.constData(), size_t(bytes.size())) && file.Commit(true))
        return true;
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(file.Error()));
    return false;
}

void RemoveStaleTemporaries()
{
    WriterTemp::RemoveStale(encoded(GetUserFolder(false)));
    const QString title = GetProgramTitle();
    for (const QString& file : {GetSettingsFilePath(), GetAutostartFilePath(), unitFolder() + title + ".service",
             unitFolder() + title + ".timer"})
        WriterTemp::RemoveStaleOf(encoded(file));
}
