/*
 * Converts between slide list text and lists of lines, and writes the slide table out in that
 * form. ExportSlides builds its lines from a fresh read of the table and hands them to WriteLines,
 * so a failed read leaves the file untouched. ReadLines takes the same format back.
 */
#include "SlideListFile.h"

#include "AtomicFile.h"
#include "Log.h"
#include "SlidesDB.h"
#include "SqliteTable.h"

#include <QFile>

bool ReadLines(const QString& path, QList<QByteArray>& lines)
{
    LOG_TRACE();
    lines.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = file.readAll();
    // A read that breaks off midway also counts as a failure; the list is still empty then.
    if (file.error() != QFileDevice::NoError)
        return false;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        // Example: "a\r\n\nb" gives "a" and "b"; the CR is cut off, the empty line is skipped, and
        // the last line needs no line end.
        qsizetype stop = end;
        if (stop > start && text[stop - 1] == '\r')
            --stop;
        if (stop > start)
            lines.append(text.mid(start, stop - start));
        start = end + 1;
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
        LogMessage(
            "ERROR: WriteLines: cannot write %s: %s", QFile::encodeName(path).constData(), qUtf8Printable(error));
        return false;
    }
    return true;
}

bool ExportSlides(CSlidesDB& database, const QString& path)
{
    LOG_TRACE();
    CSqliteTable table;
    if (!table.Load(CSlidesDB::SelectAll, &database))
        return false;
    const int folder = table.ColumnIndex("folderpath");
    const int name = table.ColumnIndex("filename");
    const int style = table.ColumnIndex("style");
    QList<QByteArray> lines;
    lines.reserve(table.GetRowCount());
    for (int row = 0; row < table.GetRowCount(); ++row) {
        const QByteArray picture = table.Value(row, folder) + '/' + table.Value(row, name);
        const QByteArray line = picture + '|' + table.Value(row, style);
        // A '|' is refused only in the path: "/p/x|y" with style "s" would read back as path
        // "/p/x" and style "y".
        if (picture.contains('|') || line.contains('\n') || line.contains('\r')) {
            LogMessage("WARN: ExportSlides: skipped %s: a slide list line cannot hold '|' or a line break in a path",
                picture.constData());
            continue;
        }
        lines.append(line);
    }
    return WriteLines(path, lines);
}
