/*
 * Moves the list of picture folders between FolderRow values and the location file. Reading and
 * writing share kSeparator, kColumns and the column order folder, enabled, subfolders, so a change
 * to one must be made to both. IsStorableFolder guards the write, because a folder holding a
 * separator or line break would not read back as one field.
 */
#include "config/FolderList.h"

#include "base/Log.h"
#include "store/CSVFile.h"

#include <QFile>

#include <algorithm>

namespace {

const QByteArray kSeparator("|");
constexpr int kColumns = 3;
const QByteArray kTrue("true");

QByteArray Flag(bool set)
{
    return set ? kTrue : QByteArray("false");
}

} // namespace

bool ReadFolderList(const QString& path, std::vector<FolderRow>& rows)
{
    LOG_TRACE();
    rows.clear();
    CCSVFile list;
    if (!list.Open(path, kSeparator, kColumns)) {
        LogMessage(LogLevel::Warning, "WARN: ReadFolderList: cannot read %s", QFile::encodeName(path).constData());
        return false;
    }
    rows.reserve(static_cast<size_t>(list.GetRowCount()));
    for (int row = 0; row < list.GetRowCount(); ++row) {
        FolderRow folder;
        // A flag written as "TRUE" or "1" counts as unset.
        folder.enabled = list.GetRow(row, 1) == kTrue;
        folder.folder = QFile::decodeName(list.GetRow(row, 0));
        folder.subfolders = list.GetRow(row, 2) == kTrue;
        rows.push_back(folder);
    }
    return true;
}

bool WriteFolderList(const QString& path, const std::vector<FolderRow>& rows)
{
    LOG_TRACE();
    // Checks every row before the list is built, so a bad third row does not leave the first two
    // saved.
    for (const FolderRow& row : rows) {
        if (!IsStorableFolder(row.folder)) {
            LogMessage(LogLevel::Error,
                "ERROR: WriteFolderList: %s not written: the folder %s cannot be stored in a line",
                QFile::encodeName(path).constData(), QFile::encodeName(row.folder).constData());
            return false;
        }
    }
    // Opened on no file, the list starts empty with the location file's separator and columns.
    CCSVFile list;
    list.Open(QString(), kSeparator, kColumns);
    for (const FolderRow& row : rows)
        list.SetRow(list.AddRow(), {QFile::encodeName(row.folder), Flag(row.enabled), Flag(row.subfolders)});
    return list.Save(path);
}

bool IsStorableFolder(const QString& folder)
{
    // "/a|b" would come back as the fields "/a" and "b", pushing the flags along.
    return !folder.contains(QLatin1Char('|')) && !folder.contains(QLatin1Char('\n'))
        && !folder.contains(QLatin1Char('\r'));
}

bool AnyFolderEnabled(const std::vector<FolderRow>& rows)
{
    // False for an empty list as well.
    return std::any_of(rows.begin(), rows.end(), [](const FolderRow& row) { return row.enabled; });
}
