// The slides dialog's edits: each changes the table in one transaction and then the in-memory copy
// in step, since reading a million rows again takes most of a second.
#include "store/SlidesDB.h"

#include "base/Log.h"
#include "store/SqliteException.h"

#include <sqlite3.h>

#include <algorithm>

namespace {
constexpr int kAppendBatch = 50;
}

std::optional<CSlidesDB::CopyStamp> CSlidesDB::ReadStamp()
{
    if (!IsOpen())
        return std::nullopt;
    try {
        CopyStamp stamp;
        stamp.changes = sqlite3_total_changes64(m_connection.Handle());
        stamp.dataVersion = m_connection.ExecScalar("PRAGMA data_version;");
        stamp.schemaVersion = m_connection.ExecScalar("PRAGMA schema_version;");
        return stamp;
    } catch (const CSqliteException& e) {
        LogMessage(LogLevel::Info, "%s", e.Message());
        return std::nullopt;
    }
}

void CSlidesDB::StampCopy()
{
    m_stamp = ReadStamp();
}

bool CSlidesDB::IsCopyCurrent()
{
    if (!m_stamp)
        return false;
    const std::optional<CopyStamp> now = ReadStamp();
    return now && now->changes == m_stamp->changes && now->dataVersion == m_stamp->dataVersion
        && now->schemaVersion == m_stamp->schemaVersion;
}

std::vector<int> CSlidesDB::CopyPositions(const std::vector<int>& positions) const
{
    const int rows = m_table.GetRowCount();
    std::vector<int> sorted;
    sorted.reserve(positions.size());
    std::copy_if(
        positions.begin(), positions.end(), std::back_inserter(sorted), [rows](int p) { return p >= 0 && p < rows; });
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    return sorted;
}

std::optional<std::vector<qint64>> CSlidesDB::IdsAt(const std::vector<int>& positions) const
{
    const int idColumn = m_table.ColumnIndex("id");
    std::vector<qint64> ids;
    ids.reserve(positions.size());
    for (const int p : positions) {
        bool ok = false;
        ids.push_back(m_table.Value(p, idColumn).toLongLong(&ok));
        if (!ok) {
            LogMessage(LogLevel::Error, "ERROR: CSlidesDB: slide %d of the copy has no id", p);
            return std::nullopt;
        }
    }
    return ids;
}

SqlResult CSlidesDB::RunEdit(
    const char* what, const std::function<SqlResult()>& write, const std::function<void()>& keepInStep)
{
    const bool wasCurrent = IsCopyCurrent();
    const CopyStamp before = wasCurrent ? *m_stamp : CopyStamp {};
    SqlResult result;
    bool inStep = false;
    {
        Transaction transaction(*this);
        result = transaction.Begun();
        if (result)
            result = write();
        if (result) {
            // Inside the transaction: no other connection can commit between this look and ours.
            const std::optional<CopyStamp> now = wasCurrent ? ReadStamp() : std::nullopt;
            inStep = now && now->dataVersion == before.dataVersion;
            result = transaction.Commit();
        }
    }
    if (!result) {
        LogMessage(
            LogLevel::Error, "ERROR: CSlidesDB::%s failed (%s); the slide list is read again", what, result.CodeName());
        // The edit's failure is what the caller hears of; a read that fails too is logged.
        static_cast<void>(ReloadTable());
        return result;
    }
    if (!inStep)
        return ReloadTable();
    keepInStep();
    StampCopy();
    return {};
}

SqlResult CSlidesDB::RemoveRows(const std::vector<int>& positions)
{
    LOG_TRACE();
    const std::vector<int> rows = CopyPositions(positions);
    if (rows.empty())
        return {};
    const std::optional<std::vector<qint64>> ids = IdsAt(rows);
    if (!ids)
        return {CSqliteException::OwnErrorCode};
    return RunEdit(
        "RemoveRows",
        [&] {
            for (auto id = ids->rbegin(); id != ids->rend(); ++id) {
                if (const SqlResult removed = RunStatement("delete from slides where id=?;", {*id}); !removed)
                    return removed;
            }
            return SqlResult {};
        },
        [&] { m_table.RemoveRows(rows); });
}

MovedRows CSlidesDB::MoveRows(const std::vector<int>& positions, int direction)
{
    LOG_TRACE();
    const int n = m_table.GetRowCount();
    const std::vector<int> selected = CopyPositions(positions);
    if (selected.empty())
        return {};
    // Each selected slide changes places with its neighbour, nearest the edge first, so a block
    // moves as a whole; a block at the edge stops the whole move.
    std::vector<std::pair<int, int>> swaps;
    if (direction < 0) {
        for (auto p = selected.begin(); p != selected.end() && *p > 0; ++p)
            swaps.emplace_back(*p, *p - 1);
    } else if (direction > 0) {
        for (auto p = selected.rbegin(); p != selected.rend() && *p < n - 1; ++p)
            swaps.emplace_back(*p, *p + 1);
    }
    if (swaps.empty())
        return {selected, {}};
    // The id at each position stays; the rows change places. So the ids are those of the copy.
    std::vector<int> places;
    for (const auto& [a, b] : swaps) {
        places.push_back(a);
        places.push_back(b);
    }
    const std::optional<std::vector<qint64>> ids = IdsAt(places);
    if (!ids)
        return {{}, {CSqliteException::OwnErrorCode}};
    const int idColumn = m_table.ColumnIndex("id");
    const SqlResult result = RunEdit(
        "MoveRows",
        [&] {
            const QByteArray sql = "update slides set id=? where id=?;";
            for (size_t i = 0; i < ids->size(); i += 2) {
                const qint64 idA = (*ids)[i];
                const qint64 idB = (*ids)[i + 1];
                for (const SqlParams& params :
                    {SqlParams {qint64(-1), idB}, SqlParams {idB, idA}, SqlParams {idA, qint64(-1)}}) {
                    if (const SqlResult moved = RunStatement(sql, params); !moved)
                        return moved;
                }
            }
            return SqlResult {};
        },
        [&] {
            for (const auto& [a, b] : swaps)
                m_table.SwapRows(a, b, idColumn);
        });
    if (!result)
        return {{}, result};
    std::vector<int> moved;
    moved.reserve(swaps.size());
    for (const auto& swap : swaps)
        moved.push_back(swap.second);
    std::sort(moved.begin(), moved.end());
    return {moved, {}};
}

SqlResult CSlidesDB::SetStyles(const std::vector<int>& positions, const QByteArray& style)
{
    LOG_TRACE();
    const std::vector<int> rows = CopyPositions(positions);
    if (rows.empty())
        return {};
    const std::optional<std::vector<qint64>> ids = IdsAt(rows);
    if (!ids)
        return {CSqliteException::OwnErrorCode};
    const int styleColumn = m_table.ColumnIndex("style");
    return RunEdit(
        "SetStyles",
        [&] {
            for (const qint64 id : *ids) {
                if (const SqlResult set = RunStatement("update slides set style=? where id=?;", {style, id}); !set)
                    return set;
            }
            return SqlResult {};
        },
        [&] {
            // The statement binds a null style as empty text; so does the copy.
            for (const int row : rows)
                m_table.SetValue(row, styleColumn, style.isNull() ? QByteArrayView("") : QByteArrayView(style));
        });
}

SqlResult CSlidesDB::RemoveAll()
{
    LOG_TRACE();
    // The engine must never see slides of a dropped table: the copy keeps its columns, no rows.
    return RunEdit(
        "RemoveAll", [&] { return RecreateTable(); }, [&] { m_table.ClearRows(); });
}

SlideImportResult CSlidesDB::AppendPaths(const QList<QByteArray>& paths)
{
    LOG_TRACE();
    SlideImportResult result;
    QList<QByteArrayList> records;
    records.reserve(paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const SlideRowCheck::Fault fault = SlideRowCheck::CheckPath(paths[i], "");
        if (fault != SlideRowCheck::Fault::None) {
            LogMessage(LogLevel::Warning, "WARN: CSlidesDB::AppendPaths: path %lld of %lld refused: %s: %s",
                static_cast<long long>(i + 1), static_cast<long long>(paths.size()),
                SlideRowCheck::Reason(fault, paths[i].size(), "").constData(),
                SlideRowCheck::Excerpt(paths[i]).constData());
            result.Refuse(i + 1, fault);
            continue;
        }
        QByteArray folder;
        QByteArray name;
        SplitPath(paths[i], folder, name);
        records.append(QByteArrayList {folder, name, QByteArray("")});
    }
    result.ok = !records.isEmpty() || paths.isEmpty();
    if (records.isEmpty())
        return result;
    const bool wasCurrent = IsCopyCurrent();
    const CopyStamp before = wasCurrent ? *m_stamp : CopyStamp {};
    const int rows = m_table.GetRowCount();
    const qint64 lastId = rows > 0 ? m_table.Value(rows - 1, m_table.ColumnIndex("id")).toLongLong() : 0;

    result.added = WriteRecords(records, SlideColumns, "slides", true, kAppendBatch);
    result.ok = !WriteFailed();
    // What was written stays written; a copy that cannot be read again says so in the log.
    if (WriteFailed()) {
        LogMessage(LogLevel::Error,
            "ERROR: CSlidesDB::AppendPaths: %d of %d rows written; the slide list is read again", result.added,
            static_cast<int>(records.size()));
        static_cast<void>(ReloadTable());
        return result;
    }
    // Only the new rows are read, unless the table changed in other ways since the copy was read
    // (the batches are transactions of their own, so another connection may commit between them).
    const std::optional<CopyStamp> now = wasCurrent ? ReadStamp() : std::nullopt;
    if (now && now->dataVersion == before.dataVersion && now->schemaVersion == before.schemaVersion
        && m_table.Append("select * from slides where id>? order by 1;", {lastId})) {
        m_stamp = now;
        SettleHeldEmpty();
    } else {
        static_cast<void>(ReloadTable());
    }
    return result;
}
