/*
 * Deletes files and whole directory trees, working from open directory handles instead of rebuilt
 * paths. RemoveFolder sends each listed path through RemovePath, which refuses protected paths,
 * unlinks what is not a directory, and otherwise has removeTree empty the directory before
 * removing it. Failures go through fail into m_lastError, and the walk carries on with the next
 * entry where it can. RemoveUserFolder checks for a link and a foreign owner before it starts such
 * a removal.
 */
#include "core/FileOperation.h"

#include "base/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Directory handles kept open down the tree; deeper levels give their parent's handle back and
// reopen it through ".." (checked by device and inode), so any depth fits in a few descriptors.
constexpr int kHeldLevels = 32;

// All names are collected before the caller deletes anything, so deletions do not disturb a
// running readdir. A directory that cannot be opened for listing gives an empty list; if it has
// entries, removing it fails later and records the error.
std::vector<std::string> listEntries(int dirFd)
{
    std::vector<std::string> names;
    // closedir also closes the descriptor it works on, so the stream gets a duplicate and dirFd
    // stays open for the caller.
    const int fd = ::dup(dirFd);
    if (fd < 0)
        return names;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

bool isProtected(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    // The length test refuses "/ab" but lets "/tmp" through.
    if (clean.size() < 4 || clean == QLatin1String("/"))
        return true;
    const QString home = QDir::cleanPath(QFile::decodeName(qgetenv("HOME")));
    // Resolved paths are compared too, so a link leading to the home folder is refused like the
    // folder itself.
    const QString real = QFileInfo(clean).canonicalFilePath();
    return !home.isEmpty() && (clean == home || real == QFileInfo(home).canonicalFilePath());
}

} // namespace

void CFileOperation::fail(int code)
{
    // RemovePath reads 0 as success, so a zero code is stored as EIO.
    m_lastError = static_cast<unsigned>(code != 0 ? code : EIO);
}

bool CFileOperation::RemoveFolder()
{
    LOG_TRACE();
    bool ok = true;
    // RemovePath stands before ok, so the remaining paths are still tried after one has failed.
    for (const QString& path : m_paths)
        ok = RemovePath(path) && ok;
    return ok;
}

bool CFileOperation::RemovePath(const QString& path)
{
    LOG_TRACE();
    if (isProtected(path)) {
        LogMessage(LogLevel::Error, "ERROR: refusing to remove %s", qUtf8Printable(path));
        fail(EPERM);
        return m_lastError == 0;
    }
    const QByteArray name = QFile::encodeName(path);
    struct stat st = {};
    if (::lstat(name.constData(), &st) != 0) {
        fail(errno);
        return m_lastError == 0;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (::unlink(name.constData()) != 0)
            fail(errno);
        return m_lastError == 0;
    }
    int dirFd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) {
        fail(errno);
        return false;
    }
    struct stat opened = {};
    // Another directory may have taken the name between lstat and open, so device and inode must
    // match what lstat saw.
    if (::fstat(dirFd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
        ::close(dirFd);
        fail(ESTALE);
        return false;
    }
    removeTree(dirFd, st.st_dev, st.st_ino, 0);
    if (dirFd >= 0)
        ::close(dirFd);
    if (::rmdir(name.constData()) != 0)
        fail(errno);
    return m_lastError == 0;
}

// Empties the directory behind dirFd and leaves its own removal to the caller. dev and ino
// identify that directory when it is reopened. dirFd is a reference because the handle may be
// closed and replaced here; it is -1 on return if reopening failed, so callers test it before
// closing.
void CFileOperation::removeTree(int& dirFd, dev_t dev, ino_t ino, int depth)
{
    for (const std::string& entry : listEntries(dirFd)) {
        struct stat st = {};
        if (::fstatat(dirFd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            fail(errno);
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            if (::unlinkat(dirFd, entry.c_str(), 0) != 0)
                fail(errno);
            continue;
        }
        int childFd = ::openat(dirFd, entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (childFd < 0) {
            fail(errno);
            continue;
        }
        struct stat opened = {};
        if (::fstat(childFd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
            ::close(childFd);
            fail(ESTALE);
            continue;
        }
        // Depths 0 to 31 keep their handle during the recursion; from depth 32 on it is closed
        // first and regained through the child.
        const bool release = depth >= kHeldLevels;
        if (release) {
            ::close(dirFd);
            dirFd = -1;
        }
        removeTree(childFd, st.st_dev, st.st_ino, depth + 1);
        if (release) {
            // A childFd of -1 means the child lost its handle, so this level cannot get back
            // either and stops too.
            dirFd = childFd >= 0 ? ::openat(childFd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
            struct stat parent = {};
            if (dirFd < 0 || ::fstat(dirFd, &parent) != 0 || parent.st_dev != dev || parent.st_ino != ino) {
                // The tree moved under us: stop rather than remove entries of some other folder.
                if (dirFd >= 0)
                    ::close(dirFd);
                dirFd = -1;
                if (childFd >= 0)
                    ::close(childFd);
                fail(ESTALE);
                return;
            }
        }
        if (childFd >= 0)
            ::close(childFd);
        if (::unlinkat(dirFd, entry.c_str(), AT_REMOVEDIR) != 0)
            fail(errno);
    }
}

unsigned RemoveUserFolder(const QString& userFolder)
{
    LOG_TRACE();
    struct stat st = {};
    // When lstat fails, this check is passed over and RemovePath's own lstat records the error.
    if (::lstat(QFile::encodeName(userFolder).constData(), &st) == 0
        && (S_ISLNK(st.st_mode) || st.st_uid != ::getuid())) {
        LogMessage(LogLevel::Error, "ERROR: the user folder %s is a link or not owned by this user",
            qUtf8Printable(userFolder));
        return EPERM;
    }
    CFileOperation operation;
    operation.AddPath(userFolder);
    return operation.RemoveFolder() ? 0 : operation.GetLastError();
}
