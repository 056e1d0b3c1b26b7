/*
 * Turns raw inotify events into FolderEdits while keeping the table of watched folders up to date.
 * Take sends each event through take to folderEvent or fileEvent, but a departure (IN_MOVED_FROM)
 * is held in m_pending until the next event shows whether it was a rename or a move out. Take
 * stops early when the caller must search a folder or start again, and is then called again with
 * the same `at`. Once no event is waiting, Settle must be called, or a last departure stays
 * undecided. Files still being written wait in m_writing until a close in their folder.
 */
#include "store/FolderEvents.h"

#include "base/Log.h"
#include "store/FileSearch.h"

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray join(const QByteArray& folder, const QByteArray& name)
{
    QByteArray path;
    path.reserve(folder.size() + 1 + name.size());
    return path.append(folder).append('/').append(name);
}

// A path directly below the root, or one without a '/', has the empty folder as its parent.
QByteArray parentOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("") : path.left(slash);
}

FolderEdit edit(FolderEdit::Kind kind, const QByteArray& path, const QByteArray& to = {})
{
    return {kind, path, to};
}

} // namespace

// `watch` and `folders` are kept as references and must outlive this object; the filter is split
// once here.
CFolderEvents::CFolderEvents(
    const CInotifyWatch& watch, CWatchedFolders& folders, const QByteArray& filter, const QByteArray& excluded)
    : m_watch(watch)
    , m_folders(folders)
    , m_patterns(FilterPatterns(filter))
    , m_excluded(excluded)
{
}

QList<QByteArray> CFolderEvents::FilterPatterns(const QByteArray& filter)
{
    QList<QByteArray> patterns;
    // Blank pieces are dropped, so "*.jpg; *.png;" gives the two patterns "*.jpg" and "*.png". A
    // filter with no pattern left matches no name.
    for (const QByteArray& pattern : filter.split(';')) {
        if (!pattern.trimmed().isEmpty())
            patterns.append(pattern.trimmed());
    }
    return patterns;
}

bool CFolderEvents::MatchesFilter(const QList<QByteArray>& patterns, const QByteArray& name)
{
    for (const QByteArray& pattern : patterns) {
        if (CFileSearch::MatchSpec(name.constData(), static_cast<size_t>(name.size()), pattern))
            return true;
    }
    return false;
}

CFolderEvents::Next CFolderEvents::Take(
    const std::vector<FolderEvent>& events, size_t& at, std::vector<FolderEdit>& edits)
{
    while (at < events.size()) {
        // `at` moves on before the event is handled, so after Walk or Rescan the next call goes on
        // behind the event that caused it.
        const FolderEvent& event = events[at++];
        if ((event.mask & IN_Q_OVERFLOW) != 0) {
            // The other half of the move may be among the lost events, and the new search finds
            // the file wherever it is now.
            m_pending.reset();
            return Next::Rescan;
        }
        // The two halves of one rename come one after the other.
        if (m_pending) {
            // Emptied before anything else, as the event at hand may itself be a departure that
            // fills m_pending again.
            const Departure from = *std::exchange(m_pending, std::nullopt);
            if ((event.mask & IN_MOVED_TO) != 0 && event.cookie == from.cookie) {
                if (const Next next = arrived(from, event, edits); next != Next::Done)
                    return next;
                continue;
            }
            // Any other event means the move went out. Its edits are written first, then the event
            // itself is taken below: a departure with cookie 7 followed by an arrival with cookie
            // 9 gives a removal and then a plain arrival.
            left(from, edits);
        }
        if (const Next next = take(event, edits); next != Next::Done)
            return next;
    }
    return Next::Done;
}

void CFolderEvents::Settle(std::vector<FolderEdit>& edits)
{
    if (m_pending)
        left(*std::exchange(m_pending, std::nullopt), edits);
}

QList<QByteArray> CFolderEvents::TakeLostLocations()
{
    return std::exchange(m_lost, {});
}

CFolderEvents::Next CFolderEvents::take(const FolderEvent& event, std::vector<FolderEdit>& edits)
{
    // The kernel's last word on a watch. What is kept under its number must go, since it describes
    // a folder that is no longer watched.
    if ((event.mask & IN_IGNORED) != 0) {
        m_folders.Forget(event.watch);
        m_writing.remove(event.watch);
        return Next::Done;
    }
    const CWatchedFolders::Folder* folder = m_folders.Find(event.watch);
    // Events queued before a watch was given up still arrive; with the folder forgotten they are
    // dropped here.
    if (folder == nullptr)
        return Next::Done;
    if ((event.mask & IN_MOVE_SELF) != 0) {
        // A folder below another watched one moved with its parent's events; a location itself
        // moved away cannot be followed (its new place is not told).
        if (folder->location && !m_folders.WatchOf(parentOf(folder->path))) {
            // Noted before unwatchTree, which drops the entry `folder` points to; the path is
            // copied for the same reason.
            m_lost.append(folder->path);
            unwatchTree(QByteArray(folder->path));
        }
        return Next::Done;
    }
    if (event.name.isEmpty())
        return Next::Done; // IN_DELETE_SELF: the folder's own IN_IGNORED follows
    const QByteArray path = join(folder->path, event.name);
    if ((event.mask & IN_ISDIR) != 0)
        return folderEvent(*folder, event, path, edits);
    fileEvent(event, *folder, path, edits);
    return Next::Done;
}

CFolderEvents::Next CFolderEvents::folderEvent(const CWatchedFolders::Folder& parent, const FolderEvent& event,
    const QByteArray& path, std::vector<FolderEdit>& edits)
{
    if ((event.mask & IN_MOVED_FROM) != 0) {
        // No edit yet: the next event decides between a rename and a move out.
        m_pending = Departure {path, true, event.cookie};
    } else if ((event.mask & IN_DELETE) != 0) {
        edits.push_back(edit(FolderEdit::Kind::DropFolder, path));
        m_folders.ForgetTree(path); // the kernel has dropped their watches
    } else if ((event.mask & (IN_CREATE | IN_MOVED_TO)) != 0 && walkable(parent, path)) {
        // An arrival that reaches this point has no matching departure, so what the folder holds
        // is unknown and must be searched.
        m_walk = path;
        return Next::Walk;
    }
    return Next::Done;
}

void CFolderEvents::fileEvent(const FolderEvent& event, const CWatchedFolders::Folder& folder, const QByteArray& path,
    std::vector<FolderEdit>& edits)
{
    if ((event.mask & IN_MOVED_FROM) != 0) {
        m_pending = Departure {path, false, event.cookie};
    } else if ((event.mask & IN_DELETE) != 0) {
        // Not checked against the filter, since removing a path the list does not hold changes
        // nothing.
        edits.push_back(edit(FolderEdit::Kind::Remove, path));
    } else if ((event.mask & IN_MOVED_TO) != 0) {
        if (isPicture(event.name))
            edits.push_back(edit(FolderEdit::Kind::Add, path));
    } else if ((event.mask & IN_CLOSE_WRITE) != 0) {
        if (isPicture(event.name))
            edits.push_back(edit(FolderEdit::Kind::Add, path));
        // Runs for a close of any name, picture or not. A waiting file that was just closed can
        // get a second Add this way, which applyAdds drops.
        closed(event.watch, folder, edits);
    } else if ((event.mask & IN_CREATE) != 0 && isPicture(event.name)) {
        // A name made for a file nobody writes is complete: a link, or a file written unnamed and
        // linked in; one open for writing is added when it is closed.
        // A file whose state cannot be told waits for a close too, unless it is a second name.
        struct stat made = {};
        // stat follows links, so a new link counts by its target, and a dangling one is passed
        // over.
        if (::stat(path.constData(), &made) != 0 || !S_ISREG(made.st_mode))
            return;
        const WriteState state = WriteStateOf(path);
        if (state == WriteState::Closed || (state == WriteState::Unknown && made.st_nlink > 1))
            edits.push_back(edit(FolderEdit::Kind::Add, path));
        else
            m_writing[event.watch].insert(event.name);
    }
}

void CFolderEvents::closed(int watch, const CWatchedFolders::Folder& folder, std::vector<FolderEdit>& edits)
{
    const auto writing = m_writing.find(watch);
    if (writing == m_writing.end())
        return;
    for (auto name = writing->begin(); name != writing->end();) {
        // Only names are stored, so the path follows a folder that was renamed in the meantime.
        const QByteArray path = join(folder.path, *name);
        struct stat made = {};
        const bool there = ::stat(path.constData(), &made) == 0 && S_ISREG(made.st_mode);
        // An Unknown state counts as finished here, while at IN_CREATE a file with a single name
        // waits.
        if (there && IsBeingWritten(path)) {
            ++name;
            continue;
        }
        if (there)
            edits.push_back(edit(FolderEdit::Kind::Add, path));
        // Reached for finished files and for those that are gone; the latter leave without an
        // edit.
        name = writing->erase(name);
    }
    if (writing->isEmpty())
        m_writing.erase(writing);
}

CFolderEvents::Next CFolderEvents::arrived(
    const Departure& from, const FolderEvent& event, std::vector<FolderEdit>& edits)
{
    const CWatchedFolders::Folder* parent = m_folders.Find(event.watch);
    // The target folder has been forgotten since, so the move counts as one out of the watched
    // folders.
    if (parent == nullptr) {
        left(from, edits);
        return Next::Done;
    }
    const QByteArray to = join(parent->path, event.name);
    if (!from.folder) {
        // The old name need not have been a picture: for "a.part" renamed to "a.jpg", applyRenames
        // finds no row and adds the new name.
        if (isPicture(event.name))
            edits.push_back(edit(FolderEdit::Kind::Rename, from.path, to));
        else
            edits.push_back(edit(FolderEdit::Kind::Remove, from.path));
        return Next::Done;
    }
    // Whether the old place was watched and the new one may be decides: both, the slides and
    // watches move along; only the old, it left; only the new, it is searched like a new folder;
    // neither, nothing happens.
    const bool watched = m_folders.WatchOf(from.path).has_value();
    const bool inScope = walkable(*parent, to);
    if (watched && inScope) {
        edits.push_back(edit(FolderEdit::Kind::MoveFolder, from.path, to));
        // An inotify watch stays with the directory itself, so the watches remain valid and only
        // the recorded paths change.
        m_folders.MoveTree(from.path, to);
    } else if (watched) {
        left(from, edits);
    } else if (inScope) {
        m_walk = to;
        return Next::Walk;
    }
    return Next::Done;
}

void CFolderEvents::left(const Departure& from, std::vector<FolderEdit>& edits)
{
    if (!from.folder) {
        edits.push_back(edit(FolderEdit::Kind::Remove, from.path));
        return;
    }
    edits.push_back(edit(FolderEdit::Kind::DropFolder, from.path));
    // Its watches would go on reporting from wherever it went.
    unwatchTree(from.path);
}

void CFolderEvents::unwatchTree(const QByteArray& path)
{
    for (const int watch : m_folders.ForgetTree(path))
        m_watch.Remove(watch);
}

bool CFolderEvents::walkable(const CWatchedFolders::Folder& parent, const QByteArray& path) const
{
    // The isEmpty test is needed because IsInFolderTree takes an empty tree to hold every path
    // that starts with '/'.
    return parent.subfolders && (m_excluded.isEmpty() || !IsInFolderTree(path, m_excluded));
}

WriteState WriteStateOf(const QByteArray& path)
{
    // Read-only, because a read lease is refused on a descriptor open for writing. O_NONBLOCK
    // keeps the open from waiting on a FIFO or on another process's lease.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return WriteState::Unknown;
    // A writer that opens the file while the lease is held would signal its break; SIGURG is
    // ignored by default, where SIGIO would end the process.
    ::fcntl(fd, F_SETSIG, SIGURG);
    const bool leased = ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
    // errno is read straight after the failed fcntl, before another call can change it. EAGAIN
    // means the file is open for writing; other errors say nothing about writers.
    const WriteState state = leased ? WriteState::Closed : errno == EAGAIN ? WriteState::Writing : WriteState::Unknown;
    if (leased)
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
    ::close(fd);
    return state;
}
