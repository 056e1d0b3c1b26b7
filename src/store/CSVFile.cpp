/*
 * Keeps a separated text table as raw lines and splits a line only when a field is asked for or
 * changed. A change splits the line, pads it to the column count, replaces fields and joins it
 * again, so m_lines holds the whole state and Save just writes it out. Open sets the separator,
 * column count and file name that the other methods use.
 */
#include "store/CSVFile.h"

#include "base/Log.h"
#include "store/SlideListFile.h"

#include <QFile>

CCSVFile::CCSVFile()
    : m_separator(",;\t")
{
}

bool CCSVFile::Open(const QString& path, const QByteArray& separator, int columnCount)
{
    LOG_TRACE();
    m_separator = separator;
    m_columnCount = columnCount;
    m_fileName = path;
    m_lines.clear();
    if (!QFile::exists(path))
        return true;
    return ReadLines(path, m_lines);
}

bool CCSVFile::Save(const QString& path) const
{
    LOG_TRACE();
    return WriteLines(path.isEmpty() ? m_fileName : path, m_lines);
}

QList<QByteArray> CCSVFile::Split(const QByteArray& line, const QByteArray& separator)
{
    // An empty separator would be found at every start without moving it on, and the loop would
    // not end.
    if (separator.isEmpty())
        return {line};
    QList<QByteArray> fields;
    qsizetype start = 0;
    for (;;) {
        const qsizetype at = line.indexOf(separator, start);
        if (at < 0) {
            // The rest after the last separator is a field too: "a||b" split at "|" gives "a", ""
            // and "b".
            fields.append(line.mid(start));
            return fields;
        }
        fields.append(line.mid(start, at - start));
        start = at + separator.size();
    }
}

QList<QByteArray> CCSVFile::Fields(int row) const
{
    if (row < 0 || row >= m_lines.size())
        return {};
    return Split(m_lines[row], m_separator);
}

void CCSVFile::Pad(QList<QByteArray>& fields) const
{
    // Short rows are filled up, but longer ones keep their extra fields.
    while (fields.size() < m_columnCount)
        fields.append(QByteArray(""));
}

QByteArray CCSVFile::GetRow(int row, int column)
{
    LOG_TRACE();
    m_fields = Fields(row);
    Pad(m_fields);
    const QByteArray value = column >= 0 && column < m_fields.size() ? m_fields[column] : QByteArray("");
    LogMessage(LogLevel::Info, "GetRow(%d,%d) -> %s", row, column, value.constData());
    return value;
}

void CCSVFile::SetField(int row, int column, const QByteArray& value)
{
    LOG_TRACE();
    if (row < 0 || row >= m_lines.size() || column < 0)
        return;
    m_fields = Fields(row);
    Pad(m_fields);
    // A column beyond the column count widens this row alone.
    while (m_fields.size() <= column)
        m_fields.append(QByteArray(""));
    m_fields[column] = value;
    m_lines[row] = m_fields.join(m_separator);
}

void CCSVFile::SetRow(int row, const QList<QByteArray>& fields)
{
    LOG_TRACE();
    if (row < 0 || row >= m_lines.size())
        return;
    m_fields = fields;
    Pad(m_fields);
    m_lines[row] = m_fields.join(m_separator);
}

int CCSVFile::AddRow()
{
    LOG_TRACE();
    m_lines.append(QByteArray(""));
    return static_cast<int>(m_lines.size()) - 1;
}
