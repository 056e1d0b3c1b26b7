#pragma once

#include "store/FolderEdits.h"
#include "store/IndexRun.h"
#include "store/WatchedFolders.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <vector>

class CInotifyWatch;

// An enabled folder of the location file: its path (no trailing '/'; the root is empty) and whether
// its subfolders belong to it.
struct LibraryLocation
{
    QByteArray folder;
    bool subfolders = false;
    bool operator==(const LibraryLocation&) const = default;
};

// The rows of a location file that are enabled (exactly "true", as indexing takes them), each once.
std::vector<LibraryLocation> EnabledLocations(const QList<IndexFolderRow>& rows);

struct LibraryScanRequest
{
    std::vector<LibraryLocation> locations;
    QByteArray filter;   // "ImageFilter"
    QByteArray excluded; // the program's own folder (its slides are pictures too): never searched
    // Each folder gets a watch before its entries are read, so nothing made meanwhile is missed.
    const CInotifyWatch* watch = nullptr;
    bool newFolders = false; // the folders were made or moved in: they are no locations themselves
    // Compared with this slide list: a picture found that it does not hold is added, a slide of these
    // folders whose file is gone is removed. Empty: every picture found is an Add.
    QString database;
    const std::atomic_bool* stop = nullptr;
};

struct [[nodiscard]] LibraryScanResult
{
    CWatchedFolders watched;
    bool limitReached = false;     // a watch was refused for the user's limit (max_user_watches)
    int unwatched = 0;             // folders searched without a watch
    std::vector<FolderEdit> edits; // the removals, then the additions in the search's order
    int found = 0;                 // pictures found
    int busy = 0;                  // to be added but still open for writing: each is added when closed
    QList<QByteArray> missing;     // locations that cannot be searched: their slides stay
};

// Searches the locations (on a worker thread: it touches nothing of the caller's) as indexing
// does, each folder in a file manager's order. A picture to be added that is still being written
// (open for writing by any process, as a read lease tells) is left out. A slide is removed only when its file is
// gone (ENOENT), never because a folder could not be read.
LibraryScanResult ScanLibrary(const LibraryScanRequest& request);
