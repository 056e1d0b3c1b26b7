/*
 * Looks for the cause of a failed write by asking in turn for the file system's read-only flag,
 * its free space and inodes, and the folder's write permission.
 */
#include "core/WriteProblem.h"

#include <QFile>

#include <sys/statvfs.h>
#include <unistd.h>

QString FolderWriteProblem(const QString& folder, qint64 bytesNeeded)
{
    const QByteArray path = QFile::encodeName(folder);
    struct statvfs fs = {};
    if (::statvfs(path.constData(), &fs) == 0) {
        if ((fs.f_flag & ST_RDONLY) != 0)
            return QStringLiteral("the file system is read-only");
        // A little room beyond the file itself: a file system also needs blocks for its records.
        const unsigned long long available = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
        const unsigned long long needed = static_cast<unsigned long long>(qMax<qint64>(bytesNeeded, 0)) + 65536;
        // An f_files of 0 means the file system reports no inode count, so a zero f_favail proves
        // nothing there.
        if (available < needed || (fs.f_files != 0 && fs.f_favail == 0))
            return QStringLiteral("the disk is full");
    }
    if (::access(path.constData(), W_OK) != 0)
        return QStringLiteral("no permission to write there");
    return {};
}
