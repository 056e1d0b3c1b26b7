#pragma once

#include "store/FolderEdits.h"
#include "store/InotifyWatch.h"
#include "store/WatchedFolders.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>

#include <optional>
#include <vector>

// What the events of the watched folders mean for the slide list, taken in the order they came:
// - a picture (a name that matches the filter) closed after writing, moved in, or made complete (a
//   link, or a file written unnamed and linked in when done, as QFile and others do) is added; one
//   still being written is not: it is added at its close;
// - a file deleted or moved out is removed; one renamed within the watched folders (IN_MOVED_FROM
//   and IN_MOVED_TO with one cookie) keeps its slides under the new name, and is removed when the
//   new name is no picture;
// - a folder renamed within them takes its slides and watches along; one deleted or moved out takes
//   its slides away; one made or moved in below a folder whose subfolders are watched is searched
//   (which the caller does, with watches added) before the events after it are taken;
// - a location moved away is no longer watched, and its slides stay (as for one missing at start).
class CFolderEvents
{
public:
    enum class Next {
        Done,   // every event given was taken
        Walk,   // WalkFolder() must be searched (and watched) before the events after it
        Rescan, // events were lost (the queue overflowed): only searching every location again helps
    };

    CFolderEvents(
        const CInotifyWatch& watch, CWatchedFolders& folders, const QByteArray& filter, const QByteArray& excluded);

    // Takes events from `at` on, appending their edits, and advances `at` past those taken.
    Next Take(const std::vector<FolderEvent>& events, size_t& at, std::vector<FolderEdit>& edits);
    const QByteArray& WalkFolder() const { return m_walk; }
    // A move whose arrival has not come yet (its IN_MOVED_TO would be the next event).
    bool HasPendingMove() const { return m_pending.has_value(); }
    // No event waits any more: a move whose arrival never came went out of the watched folders.
    void Settle(std::vector<FolderEdit>& edits);
    // Locations moved away since the last call, for the log.
    QList<QByteArray> TakeLostLocations();

    // The name matches one of the ';'-separated patterns of `filter` (as the indexing run matches).
    static bool MatchesFilter(const QList<QByteArray>& patterns, const QByteArray& name);
    static QList<QByteArray> FilterPatterns(const QByteArray& filter);

private:
    struct Departure
    {
        QByteArray path;
        bool folder = false;
        std::uint32_t cookie = 0;
    };

    Next take(const FolderEvent& event, std::vector<FolderEdit>& edits);
    Next folderEvent(const CWatchedFolders::Folder& parent, const FolderEvent& event, const QByteArray& path,
        std::vector<FolderEdit>& edits);
    void fileEvent(const FolderEvent& event, const CWatchedFolders::Folder& folder, const QByteArray& path,
        std::vector<FolderEdit>& edits);
    void closed(int watch, const CWatchedFolders::Folder& folder, std::vector<FolderEdit>& edits);
    Next arrived(const Departure& from, const FolderEvent& event, std::vector<FolderEdit>& edits);
    void left(const Departure& from, std::vector<FolderEdit>& edits);
    void unwatchTree(const QByteArray& path);
    bool walkable(const CWatchedFolders::Folder& parent, const QByteArray& path) const;
    bool isPicture(const QByteArray& name) const { return MatchesFilter(m_patterns, name); }

    const CInotifyWatch& m_watch;
    CWatchedFolders& m_folders;
    QList<QByteArray> m_patterns;
    QByteArray m_excluded;
    // Pictures made and still open for writing, by their folder's watch: looked at again when a file
    // of that folder is closed (an unnamed file's close does not name it).
    QHash<int, QSet<QByteArray>> m_writing;
    std::optional<Departure> m_pending;
    QByteArray m_walk;
    QList<QByteArray> m_lost;
};

// Whether a process has the file open for writing, as a read lease tells: refused while it has.
// Unknown where no lease can be taken (another user's file, a file system without leases).
enum class WriteState { Writing, Closed, Unknown };
WriteState WriteStateOf(const QByteArray& path);
// Writing; a file whose state cannot be told counts as complete.
inline bool IsBeingWritten(const QByteArray& path)
{
    return WriteStateOf(path) == WriteState::Writing;
}
