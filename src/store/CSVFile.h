#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A small text table held in memory: the non-empty lines of a file, each split at a separator and
// treated as having `column count` fields (missing ones empty). Used for the folder list
// ("path|enabled|subfolders").
class CCSVFile
{
public:
    CCSVFile();

    // Reads every non-empty line; a missing file opens as an empty list. False only when an
    // existing file cannot be read.
    bool Open(const QString& path, const QByteArray& separator, int columnCount);
    // Writes the lines back to the file it was opened from (or to `path`), atomically.
    bool Save(const QString& path = QString()) const;

    int GetRowCount() const { return static_cast<int>(m_lines.size()); }
    int GetColumnCount() const { return m_columnCount; }
    const QString& GetFileName() const { return m_fileName; }
    const QList<QByteArray>& Lines() const { return m_lines; }

    // Field `column` of line `row`, empty beyond the fields; logs "GetRow(%d,%d) -> %s".
    QByteArray GetRow(int row, int column);
    void SetField(int row, int column, const QByteArray& value);
    void SetRow(int row, const QList<QByteArray>& fields);
    // Appends an empty line (a new row) and returns its index.
    int AddRow();

    // Splitting at a one-character separator yields every field, empty ones included.
    static QList<QByteArray> Split(const QByteArray& line, const QByteArray& separator);

private:
    QList<QByteArray> Fields(int row) const;
    void Pad(QList<QByteArray>& fields) const;

    QByteArray m_separator;
    QString m_fileName;
    QList<QByteArray> m_lines;
    QList<QByteArray> m_fields;
    int m_columnCount = 0;
};
