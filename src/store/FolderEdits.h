#pragma once

#include "store/SqlResult.h"

#include <QByteArray>

#include <vector>

class CSlidesDB;

// A change of a watched folder, as the slide list takes it. Paths are the file system's bytes: a
// picture is "folder/name", a folder has no trailing '/' (the root "/" is the empty folder).
struct FolderEdit
{
    enum class Kind {
        Add,        // a picture that is complete now: appended unless the list holds it already
        Remove,     // a picture that is gone: every slide of that path leaves the list
        Rename,     // a picture that took a new name: its slides keep their place and style
        MoveFolder, // a folder that took a new name: the slides below it follow
        DropFolder, // a folder that is gone: every slide below it leaves the list
    };
    Kind kind = Kind::Add;
    QByteArray path;
    QByteArray to; // Rename and MoveFolder: the new path
    bool operator==(const FolderEdit&) const = default;
};

// What ApplyFolderEdits did to the list.
struct [[nodiscard]] FolderEditsResult
{
    int added = 0;
    int removed = 0;
    int renamed = 0;
    SqlResult result; // the first edit that failed (logged by the store); the edits after it still ran

    bool Changed() const { return added != 0 || removed != 0 || renamed != 0; }
    explicit operator bool() const { return static_cast<bool>(result); }
};

// Applies the edits in their order. Runs of one kind are one edit of the store each (a transaction
// that keeps the in-memory copy in step), so a burst of new pictures costs a few statements per
// picture. Each edit looks its pictures up in the copy as it is then, so an edit that arrives twice,
// or for a picture the list does not hold, changes nothing. New rows go to the end of the list: the
// positions of the slides already there stay what they were. An Add whose file is no longer a
// regular file (or a link to one) is dropped: the edit that removes it may come later or never.
FolderEditsResult ApplyFolderEdits(CSlidesDB& database, const std::vector<FolderEdit>& edits);

// The slide folder `folder` lies in `tree` or below it.
bool IsInFolderTree(QByteArrayView folder, QByteArrayView tree);
