/*
 * Fills a hidden temporary beside the target and moves it into the target's place in one step, so
 * that a reader finds either the old or the new contents. The constructor resolves links and
 * creates the temporary, Write fills it, Commit closes and moves it, and the destructor removes
 * one that was not moved. The first error stays in m_error and stops later writes and the move, so
 * Commit's result covers the whole sequence. The WriterTemp functions build the temporaries' names
 * and recognise them again for the removal of leftovers.
 */
#include "base/ReplacementFile.h"

#include "base/Log.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Template, RandomName and IsTemporaryName share these two values; after a change, leftovers with
// the old pattern are no longer recognised. mkostemp needs at least six X at the end.
constexpr std::string_view kMarker = ".bdtmp-";
constexpr size_t kRandomLength = 6;
constexpr int kMaxLinkHops = 40;

bool isAsciiAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Folder part with its trailing slash ("" for a bare name), and the name part.
std::pair<std::string, std::string> splitPath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {std::string(), path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

} // namespace

namespace WriterTemp {

std::string ResolveLinks(const std::string& path)
{
    std::string current = path;
    // One round more than the hop limit: after 40 links the last round still checks that the name
    // reached is no link.
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat st = {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current; // missing (a dangling link's target) or not a link: this is the file
        char target[PATH_MAX];
        const ssize_t n = ::readlink(current.c_str(), target, sizeof target);
        // readlink cuts a long target without an error, so a full buffer counts as too long.
        if (n <= 0 || size_t(n) >= sizeof target) {
            errno = n <= 0 ? errno : ENAMETOOLONG;
            return {};
        }
        const std::string link(target, size_t(n));
        // A relative target starts at the link's own folder: "/a/l" pointing to "b/f" gives
        // "/a/b/f".
        current = link.front() == '/' ? link : splitPath(current).first + link;
    }
    errno = ELOOP;
    return {};
}

// The temporary shares the final file's folder because rename cannot cross file systems.
std::string Template(const std::string& finalPath)
{
    const auto [folder, name] = splitPath(finalPath);
    return folder + '.' + name + std::string(kMarker) + std::string(kRandomLength, 'X');
}

// Nothing here checks that the name is free. The generator is per thread, so threads need no lock.
std::string RandomName(const std::string& finalPath)
{
    static const char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 random(std::random_device {}());
    std::string name = Template(finalPath);
    // sizeof counts the terminating zero: 63 bytes, so the last valid index is 61.
    std::uniform_int_distribution<size_t> pick(0, sizeof chars - 2);
    for (size_t i = name.size() - kRandomLength; i < name.size(); ++i)
        name[i] = chars[pick(random)];
    return name;
}

bool IsTemporaryName(std::string_view fileName, std::string* finalName)
{
    const size_t suffix = kMarker.size() + kRandomLength;
    // The shortest match has the dot, a name of one character and the 13 characters of the suffix:
    // ".a.bdtmp-AbC123", whose final name is "a".
    if (fileName.size() < 2 + suffix || fileName.front() != '.')
        return false;
    const std::string_view tail = fileName.substr(fileName.size() - suffix);
    if (tail.substr(0, kMarker.size()) != kMarker)
        return false;
    for (const char c : tail.substr(kMarker.size())) {
        if (!isAsciiAlnum(c))
            return false;
    }
    if (finalName)
        *finalName = std::string(fileName.substr(1, fileName.size() - 1 - suffix));
    return true;
}

std::vector<std::string> RemoveStale(const std::string& folder, const std::vector<std::string>& finalNames)
{
    std::vector<std::string> removed;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return removed;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        std::string finalName;
        if (!IsTemporaryName(entry->d_name, &finalName))
            continue;
        bool wanted = finalNames.empty();
        for (const std::string& name : finalNames)
            wanted = wanted || name == finalName;
        struct stat st = {};
        // The entry itself is examined, not what a link points to. Going through dirFd keeps the
        // check and the removal in the folder that was opened.
        if (!wanted || ::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        // Built before unlinkat, so that errno still holds unlinkat's error when the warning is
        // written.
        const std::string path = folder + '/' + entry->d_name;
        if (::unlinkat(dirFd, entry->d_name, 0) == 0) {
            LogMessage(LogLevel::Info, "Removed a stale temporary file: %s", path.c_str());
            removed.push_back(path);
        } else {
            LogMessage(LogLevel::Warning, "WARN: cannot remove the stale temporary file %s: %s", path.c_str(),
                std::strerror(errno));
        }
    }
    ::closedir(dir);
    return removed;
}

// Links are resolved as in CReplacementFile's constructor, which puts the temporary beside the
// link's target.
std::vector<std::string> RemoveStaleOf(const std::string& path)
{
    const std::string target = ResolveLinks(path);
    if (target.empty())
        return {};
    auto [folder, name] = splitPath(target);
    if (folder.size() > 1)
        folder.pop_back(); // no trailing slash, except for the root
    return RemoveStale(folder.empty() ? std::string(".") : folder, {name});
}

} // namespace WriterTemp

CReplacementFile::CReplacementFile(const std::string& path, mode_t newMode)
    : m_target(WriterTemp::ResolveLinks(path))
{
    if (m_target.empty()) {
        m_error = errno;
        return;
    }
    struct stat st = {};
    // An existing file passes on its permission bits, setuid, setgid and sticky included.
    const mode_t mode = ::stat(m_target.c_str(), &st) == 0 ? (st.st_mode & 07777) : newMode;
    m_temp = WriterTemp::Template(m_target);
    // Replaces the X characters within m_temp, which then holds the real name.
    m_fd = ::mkostemp(m_temp.data(), O_CLOEXEC);
    if (m_fd < 0) {
        m_error = errno;
        // No file was made, so the destructor must find nothing to remove.
        m_temp.clear();
        return;
    }
    // Sets the mode exactly, since fchmod ignores the umask that applies when a file is created.
    if (::fchmod(m_fd, mode) != 0)
        Fail(errno);
}

CReplacementFile::~CReplacementFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_temp.empty())
        ::unlink(m_temp.c_str());
}

// Later errors do not replace the first. An error of 0 is stored as EIO, because 0 in m_error
// means no failure.
void CReplacementFile::Fail(int error)
{
    if (m_error == 0)
        m_error = error != 0 ? error : EIO;
}

// write may take fewer bytes than asked, so the loop goes on with the rest. With size 0 the result
// only tells whether the file is open and free of errors.
bool CReplacementFile::Write(const void* data, size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0 && m_error == 0 && m_fd >= 0) {
        const ssize_t n = ::write(m_fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            Fail(n < 0 ? errno : ENOSPC);
            break;
        }
        bytes += n;
        size -= size_t(n);
    }
    return m_error == 0 && m_fd >= 0;
}

bool CReplacementFile::Commit(bool sync)
{
    if (m_fd < 0)
        return false;
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    if (sync && ::fsync(m_fd) != 0)
        Fail(errno);
    // Closed before the move because close can still report a write error.
    if (::close(m_fd) != 0)
        Fail(errno);
    // Reset even after a failed close: Linux has released the descriptor, and a second close could
    // hit another file.
    m_fd = -1;
    if (m_error != 0)
        return false;
    const bool moved = sync ? ::rename(m_temp.c_str(), m_target.c_str()) == 0 : MoveOverUnsynced(m_temp, m_target);
    if (!moved) {
        Fail(errno);
        return false;
    }
    // The temporary's name is gone; the destructor must not unlink it.
    m_temp.clear();
    return true;
}

bool MoveOverUnsynced(const std::string& from, const std::string& to)
{
    struct stat st
    {
    };
    // An exchange needs both names to exist. If it fails, nothing has moved and the plain rename
    // below takes over.
    if (::lstat(to.c_str(), &st) == 0 && S_ISREG(st.st_mode)
        && ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
        // `from` names the replaced file now.
        ::unlink(from.c_str());
        return true;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}
