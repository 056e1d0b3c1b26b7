#pragma once

#include <QByteArray>
#include <QHash>

#include <optional>
#include <vector>

// The folders under watch, by their watch: each folder's path as slide rows name folders (no
// trailing '/'), whether folders made in it are watched too (its location has "Subfolders" on), and
// whether it is a location itself. One folder has one watch, however it was reached.
class CWatchedFolders
{
public:
    struct Folder
    {
        QByteArray path;
        bool subfolders = false;
        bool location = false;
    };

    // False when the watch is known already (the folder was reached before, maybe by another path);
    // it then takes on `subfolders` and `location` as well.
    bool Insert(int watch, const Folder& folder);
    const Folder* Find(int watch) const;
    std::optional<int> WatchOf(const QByteArray& path) const;
    // Forgets the folder `path` and every one below it; their watches.
    std::vector<int> ForgetTree(const QByteArray& path);
    void Forget(int watch);
    // The folder `from` and everything below it are at `to` now.
    void MoveTree(const QByteArray& from, const QByteArray& to);
    // Takes over the folders of `other` (a search of new folders).
    void Merge(const CWatchedFolders& other);
    int Count() const { return static_cast<int>(m_byWatch.size()); }
    void Clear();

private:
    QHash<int, Folder> m_byWatch;
    QHash<QByteArray, int> m_byPath;
};
