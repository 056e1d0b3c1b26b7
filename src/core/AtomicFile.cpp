/*
 * Wraps the replacement-file writer for Qt paths and byte arrays, and clears leftovers of earlier
 * runs.
 */
#include "core/AtomicFile.h"

#include "base/ReplacementFile.h"
#include "core/Paths.h"

#include <QFile>

#include <cstring>

namespace {

std::string encoded(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

} // namespace

bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    CReplacementFile file(encoded(path), 0644);
    // Commit runs only after a successful write, so a partly written file never replaces the old
    // one.
    if (file.Write(bytes.constData(), size_t(bytes.size())) && file.Commit(true))
        return true;
    // The system's message is in the locale's encoding, hence the local 8-bit conversion.
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(file.Error()));
    return false;
}

void RemoveStaleTemporaries(const QStringList& ownFiles)
{
    WriterTemp::RemoveStale(encoded(GetUserFolder(false)));
    WriterTemp::RemoveStaleOf(encoded(GetSettingsFilePath()));
    for (const QString& file : ownFiles)
        WriterTemp::RemoveStaleOf(encoded(file));
}
