#include "core/Trash.h"

#include "base/Log.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMaxAttempts = 10000;

QByteArray parentOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

QByteArray fileNameOf(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// A folder of this user that no one else may enter, made when missing; never through a link.
bool ownFolder(const QByteArray& path)
{
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st = {};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()
        && (st.st_mode & 0077) == 0;
}

// A trash folder with its "files" and "info" inside, all of this user.
bool usableTrash(const QByteArray& trash)
{
    return ownFolder(trash) && ownFolder(trash + "/files") && ownFolder(trash + "/info");
}

// The device of `path`, or of its nearest existing parent (the home trash may not exist yet).
dev_t deviceOf(QByteArray path)
{
    struct stat st = {};
    for (;;) {
        if (::stat(path.constData(), &st) == 0)
            return st.st_dev;
        if (path == "/")
            return 0;
        path = parentOf(path);
    }
}

// The top folder of the file system that holds `folder`: its highest ancestor on the same device.
QByteArray topFolderOf(const QByteArray& folder)
{
    struct stat st = {};
    if (::stat(folder.constData(), &st) != 0)
        return {};
    QByteArray top = folder;
    while (top != "/") {
        const QByteArray parent = parentOf(top);
        struct stat up = {};
        if (::stat(parent.constData(), &up) != 0 || up.st_dev != st.st_dev)
            break;
        top = parent;
    }
    return top;
}

struct TrashFolder
{
    QByteArray folder;
    QByteArray pathBase; // the .trashinfo's Path is relative to it; empty: absolute
};

// The trash of the file system whose top folder is `top`.
TrashFolder topTrash(const QByteArray& top)
{
    const QByteArray uid = QByteArray::number(::getuid());
    // An administrator's shared ".Trash": a real folder, sticky, so users cannot remove each other's.
    const QByteArray shared = top + "/.Trash";
    struct stat st = {};
    if (::lstat(shared.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0) {
        const QByteArray own = shared + '/' + uid;
        if (usableTrash(own))
            return {own, top};
    }
    const QByteArray own = top + "/.Trash-" + uid;
    if (usableTrash(own))
        return {own, top};
    return {};
}

bool writeAll(int fd, const QByteArray& data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

QByteArray trashInfo(const QByteArray& original, const QByteArray& pathBase, const QDateTime& now)
{
    QByteArray shown = original;
    if (!pathBase.isEmpty() && pathBase != "/" && original.startsWith(pathBase + '/'))
        shown = original.mid(pathBase.size() + 1);
    // Escaped from the name's own bytes: a name that is not UTF-8 comes back unchanged.
    return "[Trash Info]\nPath=" + shown.toPercentEncoding("/")
        + "\nDeletionDate=" + now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + "\n";
}

// Renames without replacing what is at `to`; errno, or 0.
int renameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: look first (a name that appears in between is the only risk,
    // and the .trashinfo already reserves the name for trash-aware programs).
    struct stat st = {};
    if (::lstat(to.constData(), &st) == 0)
        return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

QByteArray absolute(const QByteArray& path)
{
    if (path.startsWith('/'))
        return path;
    return QFile::encodeName(QDir::currentPath()) + '/' + path;
}

} // namespace

TrashPlaces TrashPlaces::FromEnvironment()
{
    QByteArray data = qgetenv("XDG_DATA_HOME");
    if (data.isEmpty() || !data.startsWith('/'))
        data = QFile::encodeName(QDir::homePath()) + "/.local/share";
    return {data + "/Trash"};
}

QByteArray TrashName(const QByteArray& fileName, int attempt)
{
    if (attempt <= 1)
        return fileName;
    const qsizetype dot = fileName.lastIndexOf('.');
    if (dot <= 0)
        return fileName + '.' + QByteArray::number(attempt);
    return fileName.left(dot) + '.' + QByteArray::number(attempt) + fileName.mid(dot);
}

TrashOutcome MoveToTrash(const QByteArray& path, const TrashPlaces& places, const QDateTime& now)
{
    LOG_TRACE();
    TrashOutcome outcome;
    const QByteArray original = absolute(path);
    struct stat st = {};
    if (::lstat(original.constData(), &st) != 0) {
        outcome.error = errno;
        return outcome;
    }
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        outcome.status = TrashOutcome::Status::NotAFile;
        return outcome;
    }

    TrashFolder trash;
    if (deviceOf(places.homeTrash) == st.st_dev) {
        // Its parent is the user's data folder, made as any program makes it.
        QDir().mkpath(QFile::decodeName(parentOf(places.homeTrash)));
        if (usableTrash(places.homeTrash))
            trash = {places.homeTrash, {}};
    } else if (const QByteArray top = topFolderOf(parentOf(original)); !top.isEmpty()) {
        trash = topTrash(top);
    }
    if (trash.folder.isEmpty()) {
        outcome.status = TrashOutcome::Status::NoTrash;
        LogMessage(LogLevel::Error, "ERROR: no trash folder can take %s", original.constData());
        return outcome;
    }

    const QByteArray info = trashInfo(original, trash.pathBase, now);
    const QByteArray fileName = fileNameOf(original);
    for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
        const QByteArray name = TrashName(fileName, attempt);
        const QByteArray infoPath = trash.folder + "/info/" + name + ".trashinfo";
        // The .trashinfo comes first and reserves the name: it is made only where none is.
        const int fd = ::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            outcome.status = TrashOutcome::Status::CannotRecord;
            outcome.error = errno;
            return outcome;
        }
        const bool written = writeAll(fd, info) && ::fsync(fd) == 0;
        const int writeError = errno;
        ::close(fd);
        if (!written) {
            ::unlink(infoPath.constData());
            outcome.status = TrashOutcome::Status::CannotRecord;
            outcome.error = writeError;
            return outcome;
        }
        const QByteArray target = trash.folder + "/files/" + name;
        const int moved = renameNoReplace(original, target);
        if (moved == EEXIST) {
            // A file without its .trashinfo holds the name: leave both, take the next name.
            ::unlink(infoPath.constData());
            continue;
        }
        if (moved != 0) {
            ::unlink(infoPath.constData());
            outcome.status = TrashOutcome::Status::CannotMove;
            outcome.error = moved;
            return outcome;
        }
        outcome.status = TrashOutcome::Status::Trashed;
        outcome.trashedPath = target;
        outcome.infoPath = infoPath;
        LogMessage(LogLevel::Info, "Moved to the trash: %s -> %s", original.constData(), target.constData());
        return outcome;
    }
    outcome.status = TrashOutcome::Status::CannotRecord;
    outcome.error = EEXIST;
    return outcome;
}
