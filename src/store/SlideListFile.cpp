/*
 * Reads and writes slide lists as text files. ReadAllLines does the splitting and ReadLines
 * filters its result, while ExportSlides loads the slides table, builds one line per slide and
 * hands the lines to WriteLines. Success and failure are kept apart from content: an empty file
 * reads as an empty list, and slides skipped during an export do not make it fail.
 */
#include "store/SlideListFile.h"

#include "base/Log.h"
#include "core/AtomicFile.h"
#include "store/SlidesDB.h"
#include "store/SqliteTable.h"

#include <QFile>

#include <vector>

// "a\r\n\r\nb" gives "a", an empty line and "b". A line end at the very end of the file adds no
// further empty line, and a last line without one is still returned.
std::optional<QList<QByteArray>> ReadAllLines(const QString& path)
{
    LOG_TRACE();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = file.readAll();
    // readAll can return part of the data when reading fails, so the error is checked before the
    // text is used.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        qsizetype stop = end;
        // One CR at most is removed. The comparison with start keeps an empty line from looking at
        // a byte before its own beginning.
        if (stop > start && text[stop - 1] == '\r')
            --stop;
        lines.append(text.mid(start, stop - start));
        start = end + 1;
    }
    return lines;
}

// The list is cleared first, so after a failure it is empty and does not keep the caller's old
// lines.
bool ReadLines(const QString& path, QList<QByteArray>& lines)
{
    LOG_TRACE();
    lines.clear();
    std::optional<QList<QByteArray>> all = ReadAllLines(path);
    if (!all)
        return false;
    for (QByteArray& line : *all) {
        if (!line.isEmpty())
            lines.append(std::move(line));
    }
    return true;
}

bool WriteLines(const QString& path, const QList<QByteArray>& lines)
{
    LOG_TRACE();
    QByteArray text;
    for (const QByteArray& line : lines) {
        text += line;
        text += "\r\n";
    }
    QString error;
    if (!WriteFileAtomically(path, text, &error)) {
        LogMessage(LogLevel::Error, "ERROR: WriteLines: cannot write %s: %s", QFile::encodeName(path).constData(),
            qUtf8Printable(error));
        return false;
    }
    return true;
}

bool ExportSlides(CSlidesDB& database, const QString& path)
{
    LOG_TRACE();
    CSqliteTable table;
    // The limits must be set before the load, which applies them: an overlong value then arrives
    // empty and its row is named by HeldEmpty.
    table.SetColumnLimits(CSlidesDB::SlideColumnLimits());
    if (!table.Load(CSlidesDB::SelectAll, &database))
        return false;
    const int folder = table.ColumnIndex("folderpath");
    const int name = table.ColumnIndex("filename");
    const int style = table.ColumnIndex("style");
    // One flag per row, so several overlong values in a slide lead to one skip and one message.
    std::vector<bool> heldEmpty(static_cast<size_t>(table.GetRowCount()));
    for (const CSqliteTable::HeldEmptyValue& held : table.HeldEmpty())
        heldEmpty[static_cast<size_t>(held.row)] = true;
    QList<QByteArray> lines;
    lines.reserve(table.GetRowCount());
    for (int row = 0; row < table.GetRowCount(); ++row) {
        if (heldEmpty[static_cast<size_t>(row)]) {
            LogMessage(LogLevel::Warning,
                "WARN: ExportSlides: skipped slide %d: a value too long to be a path or a style", row + 1);
            continue;
        }
        const QByteArray picture = table.Value(row, folder) + '/' + table.Value(row, name);
        const QByteArray line = picture + '|' + table.Value(row, style);
        // In "/p/a|b.jpg|TILE" a reader could not tell where the path ends. Line breaks are looked
        // for in the whole line, since one in the style would split the record too.
        if (picture.contains('|') || line.contains('\n') || line.contains('\r')) {
            LogMessage(LogLevel::Warning,
                "WARN: ExportSlides: skipped %s: a slide list line cannot hold '|' or a line break in a path",
                picture.constData());
            continue;
        }
        lines.append(line);
    }
    return WriteLines(path, lines);
}
