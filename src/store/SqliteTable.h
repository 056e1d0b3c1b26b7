#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>

#include "store/SqlResult.h"
#include "store/SqlValue.h"

#include <vector>

class CSqliteDatabase;
class CSqliteStatement;

// One query result held in memory: every value as text bytes, SQL NULL as no text. Values share
// one byte store and a value equal to the one above it in its column is stored once, so a million
// slides (whose folder repeats row after row) fit in little memory.
//
// A value longer than its column's limit (at most MaxCellBytes) is held as empty text, and named by
// HeldEmpty(), instead of failing the whole read: one absurd row must not cost every other one.
class CSqliteTable
{
public:
    static constexpr qint64 MaxCellBytes = (qint64(1) << 23) - 1;

    struct ColumnLimit
    {
        QByteArray column;
        qint64 maxBytes = MaxCellBytes;
    };
    struct HeldEmptyValue
    {
        int row = 0;
        int column = 0;
        qint64 bytes = 0; // the value's length in the database
        bool operator==(const HeldEmptyValue&) const = default;
    };

    // Limits by column name for the following reads; a column without one takes MaxCellBytes.
    void SetColumnLimits(const QList<ColumnLimit>& limits) { m_limitsByName = limits; }
    // Runs the query on `database` (which then becomes the table's database) or on the table's
    // database; the rows held are replaced only when the whole result was read. An error is logged
    // and leaves the rows held before.
    // `expectedRows` (when known) lets the storage be sized once instead of growing.
    SqlResult Load(const QByteArray& sql, CSqliteDatabase* database = nullptr, int expectedRows = 0);

    int GetRowCount() const { return m_rowCount; }
    int GetColumnCount() const { return static_cast<int>(m_columns.size()); }
    const QList<QByteArray>& ColumnNames() const { return m_columns; }
    int ColumnIndex(const QByteArray& name) const; // -1 when the result has no such column

    // Selects the current row; an index out of range is logged and leaves no current row.
    bool SetRow(int row);
    // The current row's value of `column`; an unknown column or no current row is logged and
    // leaves `value` empty.
    bool GetField(const QByteArray& column, QByteArray& value) const;
    bool GetField(int column, QByteArray& value) const;

    // Direct access without a current row: empty for a position out of range.
    QByteArray Value(int row, int column) const;
    bool IsNull(int row, int column) const;

    // Edits that keep the copy in step with statements the caller has already run on the table, so
    // a million rows need not be read again after each change.
    // Drops the rows at `rows` (ascending, unique, each in range).
    void RemoveRows(const std::vector<int>& rows);
    // Exchanges rows `a` and `b` in every column except `keepColumn`.
    void SwapRows(int a, int b, int keepColumn);
    void SetValue(int row, int column, QByteArrayView value);
    // Appends the rows of a query (same columns as the copy); an error leaves the copy as it was.
    SqlResult Append(const QByteArray& sql, const SqlParams& params);
    // Keeps the columns, drops every row.
    void ClearRows();

    // Bytes held for the values (for the log and the memory check of edits).
    size_t StoredBytes() const { return m_bytes.size(); }

    // The values held empty by the last Load, or by the last Append (its rows only), in row order.
    const std::vector<HeldEmptyValue>& HeldEmpty() const { return m_heldEmpty; }

    CSqliteDatabase* Database() const { return m_database; }
    void Clear();

private:
    struct Cell
    {
        quint64 offset : 40;
        quint64 length : 23;
        quint64 isNull : 1;
    };
    static_assert(sizeof(Cell) == 8);
    // Values set by SetValue, by their place in the byte store; a bound on distinct values keeps
    // a run of unlike values from growing the map without end.
    static constexpr qsizetype kMaxInterned = 4096;

    // What a read builds before it replaces (or extends) the rows held.
    struct Rows
    {
        std::vector<char>& bytes;
        std::vector<Cell>& cells;
        std::vector<HeldEmptyValue>& heldEmpty;
        const std::vector<qint64>& limits; // by column index
        int columnCount = 0;
    };
    // Appends the statement's current row as row `row`, sharing a value equal to the one above it.
    static void AppendRow(CSqliteStatement& statement, Rows& rows, int row);
    std::vector<qint64> LimitsFor(const QList<QByteArray>& columns) const;

    CSqliteDatabase* m_database = nullptr;
    QList<QByteArray> m_columns;
    std::vector<char> m_bytes;
    std::vector<Cell> m_cells; // row-major
    int m_rowCount = 0;
    int m_currentRow = -1;
    QHash<QByteArray, quint64> m_interned;
    QList<ColumnLimit> m_limitsByName;
    std::vector<qint64> m_limits; // of the columns held
    std::vector<HeldEmptyValue> m_heldEmpty;
};
