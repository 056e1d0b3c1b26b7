/*
 * Brings the stored slide list in line with changes on disk. ApplyFolderEdits cuts the edits into
 * runs of neighbours of one kind and hands each run to a helper, which looks its rows up in the
 * database's in-memory table and then changes the store through AppendPaths, RemoveRows or
 * RenameRows. Row numbers are good only until rows are removed, so they are worked out afresh for
 * each run and not kept between runs. One FolderEditsResult passes through the helpers, gathering
 * the counts and the first failure.
 */
#include "store/FolderEdits.h"

#include "base/Log.h"
#include "store/SlidesDB.h"

#include <QHash>
#include <QSet>

#include <map>
#include <set>
#include <sys/stat.h>

namespace {

// Cuts at the last '/', so "/p/a.jpg" gives "/p", the form in which rowsOf compares it with the
// folder column.
QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray("") : path.left(slash);
}

// The copy's rows whose folder is one of `folders`, by their whole path.
QHash<QByteArray, std::vector<int>> rowsOf(const CSqliteTable& table, const QSet<QByteArray>& folders)
{
    QHash<QByteArray, std::vector<int>> rows;
    const int folderColumn = table.ColumnIndex("folderpath");
    const int nameColumn = table.ColumnIndex("filename");
    // A folder equal to the one above it is stored once: most rows are decided by a pointer.
    QByteArrayView last;
    bool wanted = false;
    for (int row = 0; row < table.GetRowCount(); ++row) {
        const QByteArrayView folder = table.View(row, folderColumn);
        // The row == 0 test forces a lookup for the first row, since `last` is still a null view
        // then and a folder with null data would pass for a repeat. Equal text at another address
        // costs one more lookup and gives the same answer.
        if (row == 0 || folder.data() != last.data() || folder.size() != last.size()) {
            // fromRawData wraps the table's bytes without copying them, which is enough for a key
            // that lives only during the lookup.
            wanted = folders.contains(QByteArray::fromRawData(folder.data(), folder.size()));
            last = folder;
        }
        if (!wanted)
            continue;
        const QByteArrayView name = table.View(row, nameColumn);
        QByteArray path;
        path.reserve(folder.size() + 1 + name.size());
        path.append(folder).append('/').append(name);
        // Several rows can share one path, so each path keeps a list of rows, in ascending order.
        rows[path].push_back(row);
    }
    return rows;
}

std::vector<int> rowsInTree(const CSqliteTable& table, const QByteArray& tree)
{
    std::vector<int> rows;
    const int folderColumn = table.ColumnIndex("folderpath");
    for (int row = 0; row < table.GetRowCount(); ++row) {
        if (IsInFolderTree(table.View(row, folderColumn), tree))
            rows.push_back(row);
    }
    return rows;
}

bool isPictureFile(const QByteArray& path)
{
    // stat follows links: a link to a regular file counts, a dangling one fails. The name is not
    // looked at here.
    struct stat info = {};
    return ::stat(path.constData(), &info) == 0 && S_ISREG(info.st_mode);
}

void noteFailure(FolderEditsResult& result, const SqlResult& failed)
{
    if (!failed && result.result)
        result.result = failed;
}

void applyAdds(CSlidesDB& database, const QList<QByteArray>& paths, FolderEditsResult& result)
{
    QSet<QByteArray> folders;
    for (const QByteArray& path : paths)
        folders.insert(folderOf(path));
    const QHash<QByteArray, std::vector<int>> listed = rowsOf(database.Table(), folders);
    QSet<QByteArray> taken;
    QList<QByteArray> added;
    for (const QByteArray& path : paths) {
        // The stat comes last, so that paths already listed or taken cost no system call. `listed`
        // was read before the run, so only `taken` catches a path that comes twice in it.
        if (listed.contains(path) || taken.contains(path) || !isPictureFile(path))
            continue;
        taken.insert(path);
        added.append(path);
    }
    if (added.isEmpty())
        return;
    const SlideImportResult appended = database.AppendPaths(added);
    // Counted before the failure test, so rows reported as added count even when the append as a
    // whole failed.
    result.added += appended.added;
    if (!appended)
        noteFailure(result, {CSqliteException::OwnErrorCode});
}

void removeRows(CSlidesDB& database, const std::vector<int>& rows, FolderEditsResult& result)
{
    if (rows.empty())
        return;
    const SqlResult removed = database.RemoveRows(rows);
    noteFailure(result, removed);
    if (removed)
        result.removed += static_cast<int>(rows.size());
}

void renameRows(CSlidesDB& database, const std::vector<RowRename>& renames, FolderEditsResult& result)
{
    if (renames.empty())
        return;
    const SqlResult renamed = database.RenameRows(renames);
    noteFailure(result, renamed);
    if (renamed)
        result.renamed += static_cast<int>(renames.size());
}

void applyRemoves(CSlidesDB& database, const QList<QByteArray>& paths, FolderEditsResult& result)
{
    QSet<QByteArray> folders;
    for (const QByteArray& path : paths)
        folders.insert(folderOf(path));
    const QHash<QByteArray, std::vector<int>> listed = rowsOf(database.Table(), folders);
    // A set, so a path given twice in the run still hands over each of its rows once.
    std::set<int> rows;
    for (const QByteArray& path : paths) {
        if (const auto it = listed.constFind(path); it != listed.constEnd())
            rows.insert(it->begin(), it->end());
    }
    removeRows(database, {rows.begin(), rows.end()}, result);
}

// Renames in their order, worked out on the copy first: a chain (a to b, b to c) ends at c, a rename
// onto a listed picture replaces that slide, and a rename of a picture the list does not hold (a
// download renamed when complete) makes the new name an Add.
void applyRenames(CSlidesDB& database, const std::vector<FolderEdit>& run, FolderEditsResult& result)
{
    QSet<QByteArray> folders;
    for (const FolderEdit& edit : run) {
        folders.insert(folderOf(edit.path));
        folders.insert(folderOf(edit.to));
    }
    // `listed` is a working picture of which rows hold which path, updated after each rename. With
    // a at row 3 and b at row 5, the run a to b, b to c first marks row 5 as replaced and gives
    // row 3 the path b, then gives row 3 the path c. Row 3 ends as c and row 5 is removed.
    QHash<QByteArray, std::vector<int>> listed = rowsOf(database.Table(), folders);
    std::map<int, QByteArray> newPaths;
    std::set<int> replaced;
    QList<QByteArray> added;
    for (const FolderEdit& edit : run) {
        const auto from = listed.find(edit.path);
        if (from == listed.end()) {
            // May gather names that were only passed through: for an unlisted x, the run x to y, y
            // to z adds both y and z. applyAdds then drops y if no such file exists any more.
            added.append(edit.to);
            continue;
        }
        const std::vector<int> moving = std::move(*from);
        // The source goes before the target is looked up, so a rename onto the same name does not
        // find its own rows and mark them as replaced.
        listed.erase(from);
        if (const auto target = listed.find(edit.to); target != listed.end()) {
            replaced.insert(target->begin(), target->end());
            listed.erase(target);
        }
        for (const int row : moving)
            newPaths[row] = edit.to;
        listed.insert(edit.to, moving);
    }
    std::vector<RowRename> renames;
    for (const auto& [row, path] : newPaths) {
        // A row may have been renamed first and replaced later; it is about to be removed, so its
        // new path is not written.
        if (replaced.count(row) != 0)
            continue;
        RowRename rename {row, {}, {}};
        CSlidesDB::SplitPath(path, rename.folder, rename.name);
        renames.push_back(std::move(rename));
    }
    // Both lists hold row numbers taken from the table as it was at the start. Renaming leaves
    // rows in place, while removing shifts those behind, so the removal must come second. The adds
    // come last because applyAdds reads the table again and must see the new names.
    renameRows(database, renames, result);
    removeRows(database, {replaced.begin(), replaced.end()}, result);
    if (!added.isEmpty())
        applyAdds(database, added, result);
}

void moveFolder(CSlidesDB& database, const FolderEdit& edit, FolderEditsResult& result)
{
    const CSqliteTable& table = database.Table();
    const int folderColumn = table.ColumnIndex("folderpath");
    const int nameColumn = table.ColumnIndex("filename");
    std::vector<RowRename> renames;
    for (const int row : rowsInTree(table, edit.path)) {
        const QByteArrayView folder = table.View(row, folderColumn);
        // Only the leading part is exchanged: moving "/p/old" to "/p/new" turns the folder
        // "/p/old/x" into "/p/new" plus "/x". For the moved folder itself the rest is empty.
        renames.push_back({row, edit.to + folder.sliced(edit.path.size()).toByteArray(), table.Value(row, nameColumn)});
    }
    renameRows(database, renames, result);
}

QList<QByteArray> pathsOf(const std::vector<FolderEdit>& run)
{
    QList<QByteArray> paths;
    paths.reserve(static_cast<qsizetype>(run.size()));
    for (const FolderEdit& edit : run)
        paths.append(edit.path);
    return paths;
}

} // namespace

bool IsInFolderTree(QByteArrayView folder, QByteArrayView tree)
{
    // The '/' test keeps siblings with a common beginning apart: "/p/ab" starts with "/p/a" but is
    // not below it. The size test before it keeps the index in range.
    return folder == tree || (folder.size() > tree.size() && folder.startsWith(tree) && folder[tree.size()] == '/');
}

FolderEditsResult ApplyFolderEdits(CSlidesDB& database, const std::vector<FolderEdit>& edits)
{
    LOG_TRACE();
    FolderEditsResult result;
    for (size_t first = 0; first < edits.size();) {
        const FolderEdit::Kind kind = edits[first].kind;
        size_t end = first + 1;
        // Folder edits stay runs of one, as each must find its rows by the paths the edit before
        // it left behind.
        const bool groups
            = kind == FolderEdit::Kind::Add || kind == FolderEdit::Kind::Remove || kind == FolderEdit::Kind::Rename;
        // Only neighbours are joined, which keeps the order between kinds: Add, Add, Remove, Add
        // becomes runs of 2, 1 and 1, so a picture removed and then added again ends up in the
        // list.
        while (groups && end < edits.size() && edits[end].kind == kind)
            ++end;
        const std::vector<FolderEdit> run(
            edits.begin() + static_cast<std::ptrdiff_t>(first), edits.begin() + static_cast<std::ptrdiff_t>(end));
        switch (kind) {
        case FolderEdit::Kind::Add:
            applyAdds(database, pathsOf(run), result);
            break;
        case FolderEdit::Kind::Remove:
            applyRemoves(database, pathsOf(run), result);
            break;
        case FolderEdit::Kind::Rename:
            applyRenames(database, run, result);
            break;
        case FolderEdit::Kind::MoveFolder:
            moveFolder(database, run.front(), result);
            break;
        case FolderEdit::Kind::DropFolder:
            removeRows(database, rowsInTree(database.Table(), run.front().path), result);
            break;
        }
        first = end;
    }
    return result;
}
