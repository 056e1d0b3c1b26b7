#include "SqliteTable.h"

#include "Log.h"
#include "SqliteDatabase.h"
#include "SqliteException.h"
#include "SqliteStatement.h"

#include <cstring>

namespace {
constexpr quint64 kMaxCellLength = (quint64(1) << 23) - 1;

void logError(const CSqliteException& e)
{
    LogMessage("%s", e.Message());
}
} // namespace

void CSqliteTable::Clear()
{
    m_columns.clear();
    m_bytes = {};
    m_cells = {};
    m_rowCount = 0;
    m_currentRow = -1;
}

bool CSqliteTable::Load(const QByteArray& sql, CSqliteDatabase* database)
{
    LOG_TRACE();
    if (database != nullptr)
        m_database = database;
    try {
        if (m_database == nullptr)
            throw CSqliteException(CSqliteException::OwnErrorCode, "Database not open");
        CSqliteStatement statement(m_database->Connection().Handle(), sql);
        const int columnCount = statement.ColumnCount();
        QList<QByteArray> columns;
        for (int c = 0; c < columnCount; ++c)
            columns.append(QByteArray(statement.ColumnName(c)));

        std::vector<char> bytes;
        std::vector<Cell> cells;
        bytes.reserve(1 << 16);
        int rows = 0;
        while (statement.Step()) {
            const size_t rowStart = cells.size();
            for (int c = 0; c < columnCount; ++c) {
                Cell cell {};
                if (statement.IsNull(c)) {
                    cell.isNull = 1;
                    cells.push_back(cell);
                    continue;
                }
                int length = 0;
                const char* text = statement.ColumnText(c, length);
                if (static_cast<quint64>(length) > kMaxCellLength)
                    throw CSqliteException(18, "value too long for the slide table");
                // A value equal to the one above it (the folder of consecutive slides) is shared.
                if (rows > 0) {
                    const Cell& above = cells[rowStart - static_cast<size_t>(columnCount) + static_cast<size_t>(c)];
                    if (!above.isNull && above.length == static_cast<quint64>(length)
                        && std::memcmp(bytes.data() + above.offset, text, static_cast<size_t>(length)) == 0) {
                        cells.push_back(above);
                        continue;
                    }
                }
                cell.offset = bytes.size();
                cell.length = static_cast<quint64>(length);
                bytes.insert(bytes.end(), text, text + length);
                cells.push_back(cell);
            }
            ++rows;
        }
        statement.Reset();
        bytes.shrink_to_fit();
        cells.shrink_to_fit();
        m_columns = std::move(columns);
        m_bytes = std::move(bytes);
        m_cells = std::move(cells);
        m_rowCount = rows;
        m_currentRow = -1;
        m_lastError = 0;
        return true;
    } catch (const CSqliteException& e) {
        logError(e);
        m_lastError = e.Code();
        return false;
    } catch (const std::bad_alloc&) {
        LogMessage("ERROR: CSqliteTable::Load: out of memory");
        m_lastError = CSqliteException::OwnErrorCode;
        return false;
    }
}

int CSqliteTable::ColumnIndex(const QByteArray& name) const
{
    for (int c = 0; c < m_columns.size(); ++c) {
        if (m_columns[c] == name)
            return c;
    }
    return -1;
}

bool CSqliteTable::SetRow(int row)
{
    LOG_TRACE();
    if (row < 0 || row >= m_rowCount) {
        m_currentRow = -1;
        logError(CSqliteException(CSqliteException::OwnErrorCode, "Invalid row index requested"));
        return false;
    }
    m_currentRow = row;
    return true;
}

bool CSqliteTable::GetField(const QByteArray& column, QByteArray& value) const
{
    const int index = ColumnIndex(column);
    if (index < 0) {
        value.clear();
        logError(CSqliteException(CSqliteException::OwnErrorCode, "Invalid field name requested"));
        return false;
    }
    return GetField(index, value);
}

bool CSqliteTable::GetField(int column, QByteArray& value) const
{
    value.clear();
    if (column < 0 || column >= m_columns.size()) {
        logError(CSqliteException(CSqliteException::OwnErrorCode, "Invalid field index requested"));
        return false;
    }
    if (m_currentRow < 0) {
        logError(CSqliteException(CSqliteException::OwnErrorCode, "Invalid row index requested"));
        return false;
    }
    value = Value(m_currentRow, column);
    return true;
}

QByteArray CSqliteTable::Value(int row, int column) const
{
    if (row < 0 || row >= m_rowCount || column < 0 || column >= m_columns.size())
        return {};
    const Cell& cell
        = m_cells[static_cast<size_t>(row) * static_cast<size_t>(m_columns.size()) + static_cast<size_t>(column)];
    if (cell.isNull)
        return {};
    return QByteArray(m_bytes.data() + cell.offset, static_cast<qsizetype>(cell.length));
}

bool CSqliteTable::IsNull(int row, int column) const
{
    if (row < 0 || row >= m_rowCount || column < 0 || column >= m_columns.size())
        return true;
    return m_cells[static_cast<size_t>(row) * static_cast<size_t>(m_columns.size()) + static_cast<size_t>(column)]
        .isNull;
}
