/*
 * Walks folders depth first and reports the files whose names match the filters through
 * OnFileFound, and each subfolder it enters through OnFolderFound. A folder is listed and sorted
 * in one go into a Level, and the stack of Levels takes the place of recursion. A subfolder is
 * walked as soon as its turn comes among its siblings, then the parent goes on where it stopped.
 * Device and inode numbers keep a folder from being walked twice within one source. Sources and
 * filters have to be added before Search, which asks StopRequested between entries.
 */
#include "store/FileSearch.h"

#include "base/Log.h"
#include "store/NaturalOrder.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// What one getdents64 call may return (as much as readdir asks for).
constexpr size_t ListingBufferBytes = 32768;

// Only the letters A to Z change, whatever the locale, so the bytes of a UTF-8 sequence pass
// through as they are.
char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// A name is kept as an offset into Level::names, not as a pointer, because that string may move in
// memory while it grows.
struct Entry
{
    quint32 offset;
    quint32 length;
    unsigned char type;
    quint32 key = 0; // while sorting: the index of its sort key
};

// One directory on the walk's stack: its entries are read at once, so the descriptor is needed
// only to open subfolders and may be closed while a deep subtree is walked.
struct Level
{
    // The value is -1 while the descriptor is given up; the entries stay usable as names, but
    // opening one needs the descriptor back.
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    // For a folder reached through a link, ".." leads to the parent of the link's target, not to
    // the folder that holds the link.
    bool enteredByLink = false;
    QByteArray path;
    std::string names;
    std::vector<Entry> entries;
    size_t next = 0;

    void closeFd()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

QByteArray joinPath(const QByteArray& folder, const char* name, size_t length)
{
    QByteArray path;
    path.reserve(folder.size() + static_cast<qsizetype>(length) + 1);
    path += folder;
    if (!folder.endsWith('/'))
        path += '/';
    path.append(name, static_cast<qsizetype>(length));
    return path;
}

// The entries in a file manager's order (files and subfolders alike), so that the walk, and with it
// the slide list, goes through a folder as a person sees it, not in the order the file system
// happens to keep.
void sortEntries(Level& level)
{
    if (level.entries.size() < 2)
        return;
    auto name = [&level](const Entry& e) { return QByteArrayView(level.names.data() + e.offset, e.length); };
    if (NaturalOrder::IsAscii(QByteArrayView(level.names.data(), qsizetype(level.names.size())))) {
        // The common case, without a key per name.
        std::sort(level.entries.begin(), level.entries.end(), [&](const Entry& a, const Entry& b) {
            const int order = NaturalOrder::CompareAscii(name(a), name(b));
            // Names that the natural order holds equal fall back to byte order, so the result does
            // not depend on the order of the listing.
            return order != 0 ? order < 0 : name(a) < name(b);
        });
        return;
    }
    std::vector<QString> keys;
    keys.reserve(level.entries.size());
    for (Entry& entry : level.entries) {
        keys.push_back(NaturalOrder::Key(name(entry)));
        // Sorting moves the entries but not the keys, so each entry carries the index of its own
        // key.
        entry.key = quint32(keys.size() - 1);
    }
    std::sort(level.entries.begin(), level.entries.end(), [&](const Entry& a, const Entry& b) {
        const int order = NaturalOrder::Compare(keys[a.key], keys[b.key]);
        return order != 0 ? order < 0 : name(a) < name(b);
    });
}

// Reads every entry of the directory open on `fd` (taking the descriptor over), straight from the
// kernel into `buffer`, which is reused for every folder of the walk.
void readEntries(int fd, Level& level, std::vector<char>& buffer)
{
    level.fd = fd;
    for (;;) {
        const ssize_t got = ::getdents64(fd, buffer.data(), buffer.size());
        if (got == 0)
            break;
        if (got < 0) {
            // A signal broke in before anything was read, so the same call is made again.
            if (errno == EINTR)
                continue;
            // A folder removed while it is read ends like any other (as readdir treats it).
            if (errno == ENOENT)
                break;
            // Any other error keeps the entries read so far, and the walk goes on with those.
            LogMessage(LogLevel::Warning, "WARN: CFileSearch::Search: reading %s stopped early: %s",
                level.path.constData(), std::strerror(errno));
            break;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* e = reinterpret_cast<const dirent64*>(buffer.data() + at);
            // Records differ in length, so the step to the next one comes from the record itself.
            at += e->d_reclen;
            const char* name = e->d_name;
            // Only "." and ".." are left out; other names that begin with a dot are kept.
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            const size_t length = std::strlen(name);
            level.entries.push_back(
                {static_cast<quint32>(level.names.size()), static_cast<quint32>(length), e->d_type, 0});
            // The closing zero is stored as well, so that a name can be handed to fstatat and
            // openat straight from this buffer.
            level.names.append(name, length + 1);
        }
    }
    sortEntries(level);
}

} // namespace

CFileSearch::CFileSearch() = default;

CFileSearch::~CFileSearch() = default;

void CFileSearch::AddSource(const QByteArray& folder)
{
    LOG_TRACE();
    m_sources.append(folder);
}

void CFileSearch::ClearSource()
{
    LOG_TRACE();
    m_sources.clear();
}

void CFileSearch::AddFilter(const QByteArray& pattern)
{
    LOG_TRACE();
    m_filters.append(pattern);
    // The prepared filter is made once here, so that matching a name need not parse the pattern
    // again; both lists are filled and cleared together.
    m_ready.push_back(MakeFilter(pattern));
}

void CFileSearch::ClearFilter()
{
    LOG_TRACE();
    m_filters.clear();
    m_ready.clear();
}

bool CFileSearch::MatchSpec(const char* name, size_t nameLength, const QByteArray& pattern)
{
    // "*.*" also takes names without a dot, which the matching below would refuse.
    if (pattern == "*.*" || pattern == "*")
        return true;
    const char* p = pattern.constData();
    const size_t pLength = static_cast<size_t>(pattern.size());
    size_t n = 0;
    size_t i = 0;
    size_t starAt = SIZE_MAX;
    size_t resumeAt = 0;
    // Greedy match with one back-track point: linear in practice, never exponential.
    while (n < nameLength) {
        if (i < pLength && (p[i] == '?' || lowerAscii(p[i]) == lowerAscii(name[n]))) {
            ++i;
            ++n;
        } else if (i < pLength && p[i] == '*') {
            starAt = i++;
            resumeAt = n;
        } else if (starAt != SIZE_MAX) {
            // The star takes one more character and matching resumes behind it. With "*ab" against
            // "aab", the first "a" matches but "b" fails on the second "a"; resumeAt goes from 0
            // to 1, and "ab" then matches to the end.
            i = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    // Stars left over may stand for nothing, so "a*" matches "a".
    while (i < pLength && p[i] == '*')
        ++i;
    return i == pLength;
}

CFileSearch::Filter CFileSearch::MakeFilter(const QByteArray& pattern)
{
    if (pattern == "*.*" || pattern == "*")
        return {Filter::Kind::Any, {}};
    const QByteArray ending = pattern.mid(1);
    // "*.JPG" becomes the ending ".jpg", a plain comparison of the tail, while "*.jp?" has a
    // second wildcard and stays a full pattern.
    if (pattern.startsWith('*') && !ending.contains('*') && !ending.contains('?')) {
        QByteArray lower = ending;
        for (char& c : lower)
            c = lowerAscii(c);
        return {Filter::Kind::Ending, lower};
    }
    return {Filter::Kind::Spec, pattern};
}

// One matching filter is enough; with no filters at all, no name matches.
bool CFileSearch::MatchesFilters(const char* name, size_t length) const
{
    for (const Filter& filter : m_ready) {
        switch (filter.kind) {
        case Filter::Kind::Any:
            return true;
        case Filter::Kind::Ending: {
            const auto size = static_cast<size_t>(filter.text.size());
            // A shorter name cannot have this ending, and the unsigned subtraction below would
            // wrap around. The break leaves the switch only, so the next filter is tried.
            if (length < size)
                break;
            const char* tail = name + (length - size);
            size_t i = 0;
            while (i < size && lowerAscii(tail[i]) == filter.text[static_cast<qsizetype>(i)])
                ++i;
            if (i == size)
                return true;
            break;
        }
        case Filter::Kind::Spec:
            if (MatchSpec(name, length, filter.text))
                return true;
            break;
        }
    }
    return false;
}

void CFileSearch::Search()
{
    LOG_TRACE();
    // The loop runs over a copy, so a change to m_sources by a callback does not disturb it.
    const QList<QByteArray> sources = m_sources;
    for (const QByteArray& source : sources) {
        if (StopRequested())
            return;
        Search(source);
    }
}

void CFileSearch::Search(const QByteArray& folder)
{
    LOG_TRACE();
    LogMessage(LogLevel::Info, "CFileSearch::Search(%s) m_bSearchSubFolder=%s", folder.constData(),
        m_bSearchSubFolder ? "TRUE" : "FALSE");
    QByteArray root = folder;
    // Trailing slashes go, but a root of "/" keeps its only character.
    while (root.size() > 1 && root.endsWith('/'))
        root.chop(1);
    if (root.isEmpty())
        return;

    const int rootFd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) {
        // A source that does not exist or is not a folder is passed over without a warning.
        if (errno != ENOENT && errno != ENOTDIR)
            LogMessage(
                LogLevel::Warning, "WARN: CFileSearch::Search: skipped %s: %s", root.constData(), std::strerror(errno));
        return;
    }
    // Holds the folders entered so far by device and inode, which stay the same whatever path or
    // link leads there.
    std::set<std::pair<dev_t, ino_t>> searched;
    std::vector<char> buffer(ListingBufferBytes);
    std::vector<Level> stack;
    stack.reserve(64);
    {
        struct stat st
        {
        };
        if (::fstat(rootFd, &st) != 0) {
            ::close(rootFd);
            return;
        }
        Level level;
        level.dev = st.st_dev;
        level.ino = st.st_ino;
        // The path has to be set before readEntries, which names it in its warning.
        level.path = root;
        searched.insert({st.st_dev, st.st_ino});
        readEntries(rootFd, level, buffer);
        stack.push_back(std::move(level));
    }

    while (!stack.empty()) {
        Level& level = stack.back();
        // After a stop request each turn pops one level and closes its descriptor, without
        // reopening the parents, until the stack is empty.
        if (level.next >= level.entries.size() || StopRequested()) {
            // Back to the parent: reopen it if its descriptor was given up on the way down.
            Level done = std::move(stack.back());
            stack.pop_back();
            if (!stack.empty() && stack.back().fd < 0 && !StopRequested()) {
                Level& parent = stack.back();
                int fd = -1;
                struct stat st
                {
                };
                // Going up through ".." does not depend on the length of the path. If the finished
                // level has no descriptor itself, this call fails and the full path is tried.
                if (!done.enteredByLink)
                    fd = ::openat(done.fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                // The folder may have been moved meanwhile, so what was opened counts only if it
                // is the same device and inode as the parent that was listed.
                if (fd >= 0 && (::fstat(fd, &st) != 0 || st.st_dev != parent.dev || st.st_ino != parent.ino)) {
                    ::close(fd);
                    fd = -1;
                }
                // The system refuses a path of PATH_MAX bytes or more, so such a parent can be
                // reached only through "..".
                if (fd < 0 && parent.path.size() < PATH_MAX) {
                    fd = ::open(parent.path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                    if (fd >= 0 && (::fstat(fd, &st) != 0 || st.st_dev != parent.dev || st.st_ino != parent.ino)) {
                        ::close(fd);
                        fd = -1;
                    }
                }
                if (fd < 0) {
                    LogMessage(LogLevel::Warning,
                        "WARN: CFileSearch::Search: skipped the rest of %s: it moved during the search",
                        parent.path.constData());
                    // Without a descriptor the remaining entries cannot be looked up, so the
                    // parent is marked as finished and is popped on the next turn.
                    parent.next = parent.entries.size();
                }
                parent.fd = fd;
            }
            // Closed only now, because the step to ".." above starts from this descriptor.
            done.closeFd();
            continue;
        }

        // The index moves on before the entry is handled, so each continue below leads to the next
        // entry.
        const Entry entry = level.entries[level.next++];
        const char* name = level.names.data() + entry.offset;
        const size_t length = entry.length;
        bool isDir = entry.type == DT_DIR;
        bool isFile = entry.type == DT_REG;
        const bool isLink = entry.type == DT_LNK;
        // The listing already tells the type of most entries, which saves a stat call for each;
        // links and entries of unknown type still need one.
        if (isLink || entry.type == DT_UNKNOWN) {
            // When subfolders are searched, such an entry may be a folder, whose name need not
            // match a filter, so it has to be looked at.
            const bool wanted = m_bSearchSubFolder || MatchesFilters(name, length);
            if (!wanted)
                continue;
            struct stat st
            {
            };
            // Flag 0 follows links, so a link is then treated as the file or folder it points to.
            if (::fstatat(level.fd, name, &st, 0) != 0) {
                LogMessage(LogLevel::Warning, "WARN: CFileSearch::Search: skipped %s: %s",
                    joinPath(level.path, name, length).constData(),
                    errno == ENOENT && isLink ? "a dangling link" : std::strerror(errno));
                continue;
            }
            isDir = S_ISDIR(st.st_mode);
            isFile = S_ISREG(st.st_mode);
        }
        if (isFile) {
            // The name is a view into the level's buffer, which is freed when the level is popped,
            // so a receiver that keeps it longer needs a copy.
            if (MatchesFilters(name, length))
                OnFileFound(level.path, QByteArrayView(name, static_cast<qsizetype>(length)));
            continue;
        }
        if (!isDir) {
            // Sockets, pipes and devices are worth a warning only when their name would have been
            // taken.
            if (MatchesFilters(name, length)) {
                LogMessage(LogLevel::Warning, "WARN: CFileSearch::Search: skipped %s: not a regular file",
                    joinPath(level.path, name, length).constData());
            }
            continue;
        }
        if (!m_bSearchSubFolder)
            continue;

        const QByteArray path = joinPath(level.path, name, length);
        LogMessage(LogLevel::Info, "CFileSearch::Search: searching subfolder");
        const int fd = ::openat(level.fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            LogMessage(
                LogLevel::Warning, "WARN: CFileSearch::Search: skipped %s: %s", path.constData(), std::strerror(errno));
            continue;
        }
        struct stat st
        {
        };
        // The check is made on the opened descriptor, so it concerns the very folder that will be
        // read. A link back to a folder above finds its pair already in the set and is not
        // entered.
        if (::fstat(fd, &st) != 0 || !searched.insert({st.st_dev, st.st_ino}).second) {
            LogMessage(LogLevel::Warning,
                "WARN: CFileSearch::Search: skipped %s: already searched (a link loop or a second link)",
                path.constData());
            ::close(fd);
            continue;
        }
        // The folder is reported before it is read, and so before any file in it.
        OnFolderFound(path);
        Level child;
        child.dev = st.st_dev;
        child.ino = st.st_ino;
        child.enteredByLink = isLink;
        child.path = path;
        readEntries(fd, child, buffer);
        // This may move the stack's storage, so `level` must not be used after it. At a depth of
        // MaxOpenLevels + 1 the root, at index 0, is the first to give up its descriptor.
        stack.push_back(std::move(child));
        // Bound the open descriptors: the level MaxOpenLevels above is reopened on the way back.
        if (stack.size() > static_cast<size_t>(MaxOpenLevels))
            stack[stack.size() - 1 - MaxOpenLevels].closeFd();
    }
}
