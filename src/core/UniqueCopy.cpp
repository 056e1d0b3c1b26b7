/*
 * Copies a file into a folder under the first free name, trying numbered variants in turn.
 * CopyIntoFolder opens the source first, makes the folder, then lets NumberedName propose names
 * until one can be created exclusively, and copyAll moves the bytes between the two descriptors.
 * Copied is reported after sync and close have succeeded; a failure on the way deletes the partial
 * file.
 */
#include "core/UniqueCopy.h"

#include "base/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMaxAttempts = 10000;

// Copies all of `from` into `to`; errno of the failure, or 0.
int copyAll(int from, int to)
{
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return 0;
        // write may take fewer bytes than asked, so the rest of the buffer is offered again from
        // where it stopped.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(to, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return w < 0 ? errno : EIO;
            done += w;
        }
    }
}

} // namespace

QByteArray NumberedName(const QByteArray& fileName, int attempt)
{
    if (attempt <= 1)
        return fileName;
    const qsizetype dot = fileName.lastIndexOf('.');
    const QByteArray number = " (" + QByteArray::number(attempt) + ")";
    // A dot at position 0, or none at all, means no extension: ".profile" becomes ".profile (2)",
    // while "a.tar.gz" is split at its last dot into "a.tar (2).gz".
    return dot <= 0 ? fileName + number : fileName.left(dot) + number + fileName.mid(dot);
}

CopyOutcome CopyIntoFolder(const QByteArray& file, const QString& folder)
{
    LOG_TRACE();
    CopyOutcome outcome;
    const int from = ::open(file.constData(), O_RDONLY | O_CLOEXEC);
    if (from < 0) {
        outcome.error = errno;
        return outcome;
    }
    struct stat source = {};
    ::fstat(from, &source);
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        ::close(from);
        outcome.status = CopyOutcome::Status::NoFolder;
        outcome.error = EACCES;
        return outcome;
    }
    const QByteArray fileName = file.mid(file.lastIndexOf('/') + 1);
    const QByteArray base = QFile::encodeName(folder);
    for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
        const QByteArray name = base + '/' + NumberedName(fileName, attempt);
        // O_EXCL: the name must be free at the moment the copy takes it.
        const int to = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (to < 0 && errno == EEXIST)
            continue;
        if (to < 0) {
            outcome.status = CopyOutcome::Status::CannotWrite;
            outcome.error = errno;
            break;
        }
        // From here both outcomes leave the loop: `from` has been read, so another try would not
        // start at its beginning.
        int failure = copyAll(from, to);
        if (failure == 0 && ::fsync(to) != 0)
            failure = errno;
        // Set after the last write, since writing would change the modification time again.
        const struct timespec times[2] = {source.st_atim, source.st_mtim};
        ::futimens(to, times);
        // close can still report a delayed write error; an earlier failure keeps its own errno.
        if (::close(to) != 0 && failure == 0)
            failure = errno;
        if (failure != 0) {
            ::unlink(name.constData());
            outcome.status = CopyOutcome::Status::CannotWrite;
            outcome.error = failure;
            break;
        }
        outcome.status = CopyOutcome::Status::Copied;
        outcome.copyPath = name;
        LogMessage(LogLevel::Info, "Copied to the favourites: %s -> %s", file.constData(), name.constData());
        break;
    }
    // Missing is the initial status and the source did open, so finding it here means the loop ran
    // out of attempts.
    if (outcome.status == CopyOutcome::Status::Missing) {
        outcome.status = CopyOutcome::Status::CannotWrite; // every name was taken
        outcome.error = EEXIST;
    }
    ::close(from);
    return outcome;
}
