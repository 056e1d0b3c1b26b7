/*
 * Holds query results as one byte store plus an array of fixed-size cells, each giving the offset
 * and length of its text or marking NULL. Load builds a result in local vectors and moves it into
 * the members once the last row is read; Append writes straight onto the members and cuts them
 * back on failure. Both pass every row through AppendRow, which lets cells share bytes. Because of
 * that sharing, stored bytes are never changed in place: edits move, swap or redirect cells, and
 * new text goes to the end of the store. Append relies on an earlier Load for the database,
 * columns and limits.
 */
#include "store/SqliteTable.h"

#include "base/Log.h"
#include "store/SqliteDatabase.h"
#include "store/SqliteException.h"
#include "store/SqliteStatement.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <sys/mman.h>

namespace {
// 8388607, the largest number the 23-bit length field of a cell can hold. It is unsigned to match
// the sizes it is compared with.
constexpr auto kMaxCellLength = static_cast<quint64>(CSqliteTable::MaxCellBytes);

// Large stores are backed by huge pages where the system allows it: a million slides would
// otherwise take tens of thousands of page faults to fill.
void preferHugePages(const void* data, size_t bytes)
{
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    if (bytes < 4 * kHuge)
        return;
    // The start is rounded up and the end down to 2 MiB, so the advice covers whole huge pages
    // inside the buffer only. For 10 MiB starting at address 3 MiB, begin is 4 MiB and end is 12
    // MiB. The result of madvise is ignored, as the memory works the same without the advice.
    const auto begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHuge - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void logError(const CSqliteException& e)
{
    LogMessage(LogLevel::Info, "%s", e.Message());
}
} // namespace

// Keeps the database and the limits set by name, so a later Load can run without being given
// either again. Append has no columns to match until then.
void CSqliteTable::Clear()
{
    m_columns.clear();
    m_bytes = {};
    m_cells = {};
    m_rowCount = 0;
    m_currentRow = -1;
    m_interned.clear();
    m_limits.clear();
    m_heldEmpty.clear();
}

// Turns the limits by name into one limit per result column. Names the result lacks are skipped,
// and when a name is listed twice the later entry wins.
std::vector<qint64> CSqliteTable::LimitsFor(const QList<QByteArray>& columns) const
{
    std::vector<qint64> limits(static_cast<size_t>(columns.size()), MaxCellBytes);
    for (const ColumnLimit& limit : m_limitsByName) {
        const auto at = columns.indexOf(limit.column);
        // The clamp keeps each accepted length within the cell's 23 bits; a negative limit becomes
        // 0, which holds every non-empty text of that column as empty.
        if (at >= 0)
            limits[static_cast<size_t>(at)] = std::clamp<qint64>(limit.maxBytes, 0, MaxCellBytes);
    }
    return limits;
}

void CSqliteTable::AppendRow(CSqliteStatement& statement, Rows& rows, int row)
{
    std::vector<char>& bytes = rows.bytes;
    std::vector<Cell>& cells = rows.cells;
    const int columnCount = rows.columnCount;
    // The index of this row's first cell. Every path through the loop must push exactly one cell,
    // or the row-major indexing of all later rows would shift.
    const size_t rowStart = cells.size();
    // Room for any 64-bit integer: the longest, -9223372036854775808, takes 20 characters, so the
    // conversion cannot run out of space.
    char number[24];
    for (int c = 0; c < columnCount; ++c) {
        Cell cell {};
        if (statement.IsNull(c)) {
            cell.isNull = 1;
            cells.push_back(cell);
            continue;
        }
        int length = 0;
        const char* text = nullptr;
        if (statement.IsInteger(c)) {
            // Integers (the ids) as text without SQLite converting them in place.
            const auto result = std::to_chars(number, number + sizeof number, statement.ColumnInt64(c));
            text = number;
            length = static_cast<int>(result.ptr - number);
        } else {
            // Measured before it is fetched: a text or blob of any length, even one SQLite's own
            // limit would refuse to hand over, only costs its row that value.
            const qint64 size = statement.ColumnBytes(c);
            if (size > rows.limits[static_cast<size_t>(c)]) {
                // The cell keeps length 0 with isNull unset, so IsNull still tells this value from
                // a real NULL. With the default limit, a text of 8388608 bytes is the shortest one
                // that ends here.
                rows.heldEmpty.push_back({row, c, size});
                cell.offset = bytes.size();
                cells.push_back(cell);
                continue;
            }
            text = statement.ColumnText(c, length);
        }
        // A value equal to the one above it (the folder of consecutive slides) is shared.
        if (rowStart >= static_cast<size_t>(columnCount)) {
            // The cell one row up in the same column. With 3 columns, the third row starts at cell
            // 6, and its column 1 is compared with cell 6 - 3 + 1 = 4. During Append the first new
            // row is compared with the last row already held.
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
}

// A given database is kept even when the read then fails, so the next Load without one uses it.
SqlResult CSqliteTable::Load(const QByteArray& sql, CSqliteDatabase* database, int expectedRows)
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

        // The new rows grow in these locals, so an error while preparing or stepping the statement
        // leaves the members as they were.
        std::vector<char> bytes;
        std::vector<Cell> cells;
        std::vector<HeldEmptyValue> heldEmpty;
        const std::vector<qint64> limits = LimitsFor(columns);
        Rows built {bytes, cells, heldEmpty, limits, columnCount};
        bytes.reserve(1 << 16);
        if (expectedRows > 0) {
            cells.reserve(static_cast<size_t>(expectedRows) * static_cast<size_t>(columnCount));
            preferHugePages(cells.data(), cells.capacity() * sizeof(Cell));
        }
        int rows = 0;
        while (statement.Step()) {
            // Size the byte store once from the first rows, so a large result is never copied
            // while it grows.
            if (rows == 1024 && expectedRows > rows) {
                // If the first 1024 rows took 102400 bytes, that is 100 per row; for 1000000
                // expected rows this reserves 110000000 bytes plus 4096. The tenth on top allows
                // for longer rows later, and a wrong estimate only costs another growth or a
                // surplus.
                const double perRow = static_cast<double>(bytes.size()) / rows;
                bytes.reserve(static_cast<size_t>(perRow * expectedRows * 1.1) + 4096);
                // Only the unfilled part is advised, since the pages of the first rows have been
                // touched already.
                preferHugePages(bytes.data() + bytes.size(), bytes.capacity() - bytes.size());
            }
            AppendRow(statement, built, rows);
            ++rows;
        }
        statement.Reset();
        // Give back a large surplus only: shrinking copies the whole store.
        if (bytes.capacity() > bytes.size() + bytes.size() / 2 + 65536)
            bytes.shrink_to_fit();
        if (cells.capacity() > cells.size() + cells.size() / 2 + 4096)
            cells.shrink_to_fit();
        m_columns = std::move(columns);
        m_bytes = std::move(bytes);
        m_cells = std::move(cells);
        m_rowCount = rows;
        m_currentRow = -1;
        // The interned offsets point into the byte store just replaced and would name unrelated
        // bytes in the new one.
        m_interned.clear();
        // Kept by column index for Append, so limits set by name after this Load first count at
        // the next one.
        m_limits = limits;
        m_heldEmpty = std::move(heldEmpty);
        return {};
    } catch (const CSqliteException& e) {
        logError(e);
        return SqlResult::Of(e);
    } catch (const std::bad_alloc&) {
        LogMessage(LogLevel::Error, "ERROR: CSqliteTable::Load: out of memory");
        return {CSqliteException::OwnErrorCode};
    }
}

// The comparison is exact, including case, and the first of several columns with the same name is
// found.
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

// The value is cleared first, so every failure leaves it empty. A NULL field is a success with an
// empty value; IsNull tells the two apart.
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

// Returns a copy of the bytes, so the result stays valid when a later edit or Load reallocates the
// store.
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

// The list is walked in step with the rows, which is why it must be ascending and unique: an entry
// out of order would never match and would block those after it. Dropping {1, 3} from 5 rows moves
// row 2 to 1 and row 4 to 2, leaving 3.
void CSqliteTable::RemoveRows(const std::vector<int>& rows)
{
    if (rows.empty())
        return;
    const auto columns = static_cast<size_t>(m_columns.size());
    // One pass that slides the kept rows down over the dropped ones. The bytes of dropped rows stay
    // in the store until the next Load: compacting it would cost more than the space is worth.
    size_t write = 0;
    size_t next = 0;
    for (int row = 0; row < m_rowCount; ++row) {
        if (next < rows.size() && rows[next] == row) {
            ++next;
            continue;
        }
        if (write != static_cast<size_t>(row))
            std::memmove(
                &m_cells[write * columns], &m_cells[static_cast<size_t>(row) * columns], columns * sizeof(Cell));
        ++write;
    }
    m_cells.resize(write * columns);
    m_rowCount = static_cast<int>(write);
    // The selected row may be gone or have a new index, so the caller must select again.
    m_currentRow = -1;
}

// Only cells are exchanged; the text they point to stays where it is. A negative keepColumn
// matches no column, so whole rows change places.
void CSqliteTable::SwapRows(int a, int b, int keepColumn)
{
    if (a < 0 || b < 0 || a >= m_rowCount || b >= m_rowCount || a == b)
        return;
    const auto columns = static_cast<size_t>(m_columns.size());
    for (size_t c = 0; c < columns; ++c) {
        if (static_cast<int>(c) != keepColumn)
            std::swap(m_cells[static_cast<size_t>(a) * columns + c], m_cells[static_cast<size_t>(b) * columns + c]);
    }
}

void CSqliteTable::SetValue(int row, int column, QByteArrayView value)
{
    if (row < 0 || row >= m_rowCount || column < 0 || column >= m_columns.size())
        return;
    if (static_cast<quint64>(value.size()) > kMaxCellLength) {
        LogMessage(LogLevel::Error, "ERROR: CSqliteTable::SetValue: value too long for the slide table");
        return;
    }
    Cell& cell
        = m_cells[static_cast<size_t>(row) * static_cast<size_t>(m_columns.size()) + static_cast<size_t>(column)];
    // An equal value returns early, so setting it again adds nothing to the store. A NULL cell
    // goes on even for an empty value, because it has to become empty text.
    if (!cell.isNull && cell.length == static_cast<quint64>(value.size())
        && (value.isEmpty()
            || std::memcmp(m_bytes.data() + cell.offset, value.data(), static_cast<size_t>(value.size())) == 0))
        return;
    // Many rows take the same few values (styles): each is stored once, not once per row.
    const QByteArray key = value.toByteArray();
    auto it = m_interned.constFind(key);
    if (it == m_interned.constEnd()) {
        // Dropping the whole map is harmless to the cells, which hold their own offsets. A value
        // seen again afterwards is just stored once more.
        if (m_interned.size() >= kMaxInterned)
            m_interned.clear();
        const quint64 offset = m_bytes.size();
        m_bytes.insert(m_bytes.end(), key.constData(), key.constData() + key.size());
        it = m_interned.insert(key, offset);
    }
    // Only this cell is redirected. Its old bytes stay, since other cells may share them.
    cell.isNull = 0;
    cell.offset = it.value();
    cell.length = static_cast<quint64>(key.size());
}

SqlResult CSqliteTable::Append(const QByteArray& sql, const SqlParams& params)
{
    LOG_TRACE();
    // The sizes to return to on failure, as the rows below are written directly into the members.
    const size_t bytesBefore = m_bytes.size();
    const size_t cellsBefore = m_cells.size();
    SqlResult failed {CSqliteException::OwnErrorCode};
    try {
        if (m_database == nullptr)
            throw CSqliteException(CSqliteException::OwnErrorCode, "Database not open");
        CSqliteStatement statement(m_database->Connection().Handle(), sql);
        statement.Bind(params);
        if (statement.ColumnCount() != GetColumnCount())
            throw CSqliteException(CSqliteException::OwnErrorCode, "Appended rows do not match the table's columns");
        std::vector<HeldEmptyValue> heldEmpty;
        Rows built {m_bytes, m_cells, heldEmpty, m_limits, GetColumnCount()};
        int rows = 0;
        while (statement.Step()) {
            // Numbered after the rows already held, so the entries for values held empty name rows
            // of the whole table.
            AppendRow(statement, built, m_rowCount + rows);
            ++rows;
        }
        statement.Reset();
        // The count grows only after the statement has finished, so a failure on the way has no
        // count to undo.
        m_rowCount += rows;
        m_heldEmpty = std::move(heldEmpty);
        return {};
    } catch (const CSqliteException& e) {
        logError(e);
        failed = SqlResult::Of(e);
    } catch (const std::bad_alloc&) {
        LogMessage(LogLevel::Error, "ERROR: CSqliteTable::Append: out of memory");
    }
    // Cuts off the partly appended rows. Interned offsets stay valid, because they all lie below
    // the old size.
    m_bytes.resize(bytesBefore);
    m_cells.resize(cellsBefore);
    return failed;
}

// The columns and their limits stay, so Append can fill the table again without a Load. The
// interned offsets have to go together with the bytes they point into.
void CSqliteTable::ClearRows()
{
    m_bytes = {};
    m_cells = {};
    m_interned.clear();
    m_heldEmpty.clear();
    m_rowCount = 0;
    m_currentRow = -1;
}
