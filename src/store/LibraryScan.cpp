/*
 * Compares picture folders on disk with the stored slide list and returns the difference as edits;
 * the list is opened read-only and not changed here. EnabledLocations turns settings rows into
 * distinct locations. ScanLibrary then runs one CLibraryWalk over them, which sets watches and
 * collects paths, and compareWithList reads the list once for removals and for the hashes of known
 * paths. What was found but is not known becomes an addition. Both sides must build a path the
 * same way, folder without trailing slash, then '/', then name, or their hashes would not meet.
 */
#include "store/LibraryScan.h"

#include "base/Log.h"
#include "store/FileSearch.h"
#include "store/FolderEvents.h"
#include "store/InotifyWatch.h"
#include "store/SqliteConnection.h"
#include "store/SqliteException.h"
#include "store/SqliteStatement.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// "/" becomes an empty string, the form the root has throughout the scan; adding '/' and a name
// then gives "/a.jpg" with a single slash.
QByteArray withoutTrailingSlash(QByteArray folder)
{
    while (folder.endsWith('/'))
        folder.chop(1);
    return folder;
}

size_t pathHash(QByteArrayView path)
{
    return qHashBits(path.data(), static_cast<size_t>(path.size()));
}

// The search of one location: a watch on each folder before it is read, the pictures found.
class CLibraryWalk : public CFileSearch
{
public:
    // The walk keeps references to all three arguments, so they must outlive it; results are
    // written straight into the caller's objects.
    CLibraryWalk(const LibraryScanRequest& request, LibraryScanResult& result, std::vector<QByteArray>& found)
        : m_request(request)
        , m_result(result)
        , m_found(found)
    {
        for (const QByteArray& pattern : CFolderEvents::FilterPatterns(request.filter))
            AddFilter(pattern);
        SetStopFlag(request.stop);
    }

    // A refused watch does not stop the search: the folder is counted as unwatched and its
    // pictures are still collected. Refusals for the watch limit are recorded in the result
    // instead of being logged folder by folder.
    void Watch(const QByteArray& folder, bool subfolders, bool location)
    {
        if (m_request.watch == nullptr)
            return;
        const WatchResult added = m_request.watch->Add(folder);
        if (!added) {
            ++m_result.unwatched;
            m_result.limitReached = m_result.limitReached || added.LimitReached();
            if (!added.LimitReached())
                LogMessage(LogLevel::Warning, "WARN: %s is not watched: %s", folder.constData(), strerror(added.error));
            return;
        }
        m_result.watched.Insert(added.watch, {folder, subfolders, location});
    }

protected:
    void OnFolderFound(const QByteArray& path) override
    {
        if (!excluded(path))
            Watch(withoutTrailingSlash(path), true, false);
    }
    // A picture reached through two overlapping locations is counted and stored twice here;
    // ScanLibrary drops the second one later.
    void OnFileFound(const QByteArray& folder, QByteArrayView name) override
    {
        const QByteArray rowFolder = withoutTrailingSlash(folder);
        if (excluded(rowFolder))
            return;
        ++m_result.found;
        m_found.push_back(rowFolder + '/' + name.toByteArray());
    }

private:
    bool excluded(const QByteArray& folder) const
    {
        return !m_request.excluded.isEmpty() && IsInFolderTree(withoutTrailingSlash(folder), m_request.excluded);
    }

    const LibraryScanRequest& m_request;
    LibraryScanResult& m_result;
    std::vector<QByteArray>& m_found;
};

// On failure nothing runs between open() and the return, so errno still holds the reason when
// ScanLibrary logs it.
bool searchable(const QByteArray& folder)
{
    const int fd = ::open(folder.isEmpty() ? "/" : folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// With location "/p", a slide in "/p/sub" is in scope if subfolders belong to the location, and
// out of scope if they do not.
bool inScope(QByteArrayView folder, const std::vector<LibraryLocation>& searched)
{
    for (const LibraryLocation& location : searched) {
        if (location.subfolders ? IsInFolderTree(folder, location.folder) : folder == location.folder)
            return true;
    }
    return false;
}

// lstat does not follow links, so a symbolic link whose target is missing still counts as present.
// ENOTDIR covers a parent folder that has been replaced by a file. Other errors, such as a denied
// permission, do not count as gone.
bool gone(const QByteArray& path)
{
    struct stat info = {};
    return ::lstat(path.constData(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// The list's slides below the searched locations, against what the search found: removals of the
// gone ones into `edits`; the hashes of every path the list holds there. False when the list cannot
// be read.
bool compareWithList(const LibraryScanRequest& request, const std::vector<LibraryLocation>& searched,
    const std::vector<size_t>& foundHashes, std::vector<size_t>& listed, std::vector<FolderEdit>& edits)
{
    try {
        CSqliteConnection connection;
        connection.Open(request.database, CSqliteConnection::Access::ReadOnly);
        CSqliteStatement& rows = connection.Prepare("select folderpath, filename from slides;");
        QSet<QByteArray> removed;
        QByteArray path;
        while (rows.Step()) {
            int folderLength = 0;
            int nameLength = 0;
            // SQLite keeps the column text valid only until the next step, so the path is copied
            // out before the loop goes on.
            const char* folder = rows.ColumnText(0, folderLength);
            const char* name = rows.ColumnText(1, nameLength);
            const QByteArrayView folderView(folder, folderLength);
            // Slides of locations that were missing or not reached are skipped here, which is what
            // keeps them in the list.
            if (!inScope(folderView, searched)
                || (!request.excluded.isEmpty() && IsInFolderTree(folderView, request.excluded)))
                continue;
            path.clear();
            path.append(folderView).append('/').append(QByteArrayView(name, nameLength));
            const size_t hash = pathHash(path);
            listed.push_back(hash);
            // Not being found is no proof of removal, since a search may have been stopped halfway
            // or a folder may be unreadable. The disk is asked last, so lstat runs just for slides
            // the search did not meet. Rows that repeat a path give one removal.
            if (!std::binary_search(foundHashes.begin(), foundHashes.end(), hash) && !removed.contains(path)
                && gone(path)) {
                removed.insert(path);
                edits.push_back({FolderEdit::Kind::Remove, path, {}});
            }
        }
        rows.Reset();
        return true;
    } catch (const CSqliteException& e) {
        LogMessage(LogLevel::Warning, "WARN: the slide list cannot be compared with the folders: %s", e.Message());
        return false;
    }
}

} // namespace

std::vector<LibraryLocation> EnabledLocations(const QList<IndexFolderRow>& rows)
{
    std::vector<LibraryLocation> locations;
    for (const IndexFolderRow& row : rows) {
        // The test for an empty folder comes before the slashes are cut, so a row "/" passes and
        // becomes the root, while a blank row is dropped.
        if (row.enabled != "true" || row.folder.isEmpty())
            continue;
        const LibraryLocation location {withoutTrailingSlash(row.folder), row.subfolders == "true"};
        const auto same = std::find_if(locations.begin(), locations.end(),
            [&](const LibraryLocation& known) { return known.folder == location.folder; });
        // Rows for "/p" without subfolders and "/p/" with them merge into one location "/p" that
        // includes subfolders.
        if (same == locations.end())
            locations.push_back(location);
        else
            same->subfolders = same->subfolders || location.subfolders;
    }
    return locations;
}

LibraryScanResult ScanLibrary(const LibraryScanRequest& request)
{
    LOG_TRACE();
    LibraryScanResult result;
    std::vector<QByteArray> found;
    std::vector<LibraryLocation> searched;
    CLibraryWalk walk(request, result, found);
    for (const LibraryLocation& location : request.locations) {
        // Locations left over after a stop are neither searched nor reported as missing.
        if (request.stop != nullptr && request.stop->load())
            break;
        if (!searchable(location.folder)) {
            // A new folder gone again before its search has nothing to say.
            if (!request.newFolders) {
                LogMessage(LogLevel::Warning, "WARN: the picture folder %s cannot be searched: %s; its slides stay",
                    location.folder.constData(), strerror(errno));
            }
            result.missing.append(location.folder);
            continue;
        }
        // Watched first, so that nothing made while its entries are read is missed.
        walk.Watch(location.folder, location.subfolders, !request.newFolders);
        // One walk serves all locations, so the subfolder setting has to be renewed before each
        // search.
        walk.SetSearchSubFolder(location.subfolders);
        walk.Search(location.folder.isEmpty() ? QByteArray("/") : location.folder);
        searched.push_back(location);
    }
    std::vector<size_t> foundHashes;
    foundHashes.reserve(found.size());
    for (const QByteArray& path : found)
        foundHashes.push_back(pathHash(path));
    // Sorted because compareWithList looks hashes up by binary search.
    std::sort(foundHashes.begin(), foundHashes.end());

    std::vector<size_t> listed;
    // With no database, or one that could not be read, no path counts as listed.
    if (!request.database.isEmpty() && !compareWithList(request, searched, foundHashes, listed, result.edits))
        listed.clear();
    std::sort(listed.begin(), listed.end());
    QSet<size_t> taken;
    for (QByteArray& path : found) {
        const size_t hash = pathHash(path);
        // Two locations may reach one picture: it is added once. Only a picture to be added is
        // asked whether it is still being written.
        if (std::binary_search(listed.begin(), listed.end(), hash) || taken.contains(hash))
            continue;
        // Marked before the check for writing, so a busy picture reached twice is counted once.
        taken.insert(hash);
        if (IsBeingWritten(path)) {
            ++result.busy;
            continue;
        }
        // The hash was taken above, because the move gives the path away.
        result.edits.push_back({FolderEdit::Kind::Add, std::move(path), {}});
    }
    return result;
}
