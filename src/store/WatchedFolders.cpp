/*
 * Keeps two maps in step, one from watch to folder and one from path to watch, so a folder can be
 * looked up from either side. Every change to a path must reach both maps. The tree operations
 * scan all watches, while single lookups go through the hashes.
 */
#include "store/WatchedFolders.h"

#include "store/FolderEdits.h"

// A known watch keeps the path it was first inserted with, and its flags can only turn on.
bool CWatchedFolders::Insert(int watch, const Folder& folder)
{
    if (const auto known = m_byWatch.find(watch); known != m_byWatch.end()) {
        known->subfolders = known->subfolders || folder.subfolders;
        known->location = known->location || folder.location;
        return false;
    }
    m_byWatch.insert(watch, folder);
    m_byPath.insert(folder.path, watch);
    return true;
}

const CWatchedFolders::Folder* CWatchedFolders::Find(int watch) const
{
    const auto found = m_byWatch.constFind(watch);
    return found == m_byWatch.constEnd() ? nullptr : &*found;
}

std::optional<int> CWatchedFolders::WatchOf(const QByteArray& path) const
{
    const auto found = m_byPath.constFind(path);
    return found == m_byPath.constEnd() ? std::nullopt : std::optional<int>(*found);
}

std::vector<int> CWatchedFolders::ForgetTree(const QByteArray& path)
{
    std::vector<int> watches;
    for (auto it = m_byWatch.begin(); it != m_byWatch.end();) {
        if (IsInFolderTree(it->path, path)) {
            watches.push_back(it.key());
            m_byPath.remove(it->path);
            it = m_byWatch.erase(it);
        } else {
            ++it;
        }
    }
    return watches;
}

void CWatchedFolders::Forget(int watch)
{
    if (const auto found = m_byWatch.find(watch); found != m_byWatch.end()) {
        // Insert may have given this path to another watch since; that entry must stay, or WatchOf
        // would lose it.
        if (m_byPath.value(found->path, -1) == watch)
            m_byPath.remove(found->path);
        m_byWatch.erase(found);
    }
}

void CWatchedFolders::MoveTree(const QByteArray& from, const QByteArray& to)
{
    for (auto it = m_byWatch.begin(); it != m_byWatch.end(); ++it) {
        if (!IsInFolderTree(it->path, from))
            continue;
        m_byPath.remove(it->path);
        // Moving /a to /b turns /a/x into /b/x. Keys of the iterated map stay the same, so the
        // iterator remains valid.
        it->path = to + it->path.sliced(from.size());
        m_byPath.insert(it->path, it.key());
    }
}

void CWatchedFolders::Merge(const CWatchedFolders& other)
{
    for (auto it = other.m_byWatch.constBegin(); it != other.m_byWatch.constEnd(); ++it)
        Insert(it.key(), *it);
}

void CWatchedFolders::Clear()
{
    m_byWatch.clear();
    m_byPath.clear();
}
