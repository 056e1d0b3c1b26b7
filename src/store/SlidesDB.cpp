/*
 * Keeps the slide table in SQLite together with a loaded copy of it, m_table. Load opens the file,
 * creates the table if needed and reads the copy; damage met on the way leads to one replacement
 * of the file. Editing methods take positions in the loaded copy, translate them to row ids
 * through IdAt and run a statement, but leave the copy as it was, so it must be reloaded to show
 * the change. SQLite exceptions are mostly turned into results or a false return here; InsertRow
 * lets them through.
 */
#include "store/SlidesDB.h"

#include "base/Log.h"
#include "core/IniFile.h"
#include "store/SqliteException.h"
#include "store/SqliteStatement.h"

#include <ctime>

namespace {

// The monotonic clock does not jump when the system time is set, so differences between two
// readings are true durations. 2 s and 5000000 ns give 2005.
quint64 tickCountMs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<quint64>(ts.tv_sec) * 1000u + static_cast<quint64>(ts.tv_nsec) / 1000000u;
}

// Table and column names are part of the statement text, so only plain identifiers pass.
bool isPlainIdentifierList(const QByteArray& text)
{
    if (text.trimmed().isEmpty())
        return false;
    for (const char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
            || c == ',' || c == ' ';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

CSlidesDB::CSlidesDB()
{
    m_table.SetColumnLimits(SlideColumnLimits());
}

// The style may be as long as a path, far longer than its keywords, so that an unknown but short
// style is loaded as it is and not emptied.
QList<CSqliteTable::ColumnLimit> CSlidesDB::SlideColumnLimits()
{
    return {{"folderpath", SlideRowCheck::MaxPathBytes}, {"filename", SlideRowCheck::MaxNameBytes},
        {"style", SlideRowCheck::MaxPathBytes}};
}

CSlidesDB::~CSlidesDB() = default;

bool CSlidesDB::Execute(const QByteArray& sql, const SqlParams& params)
{
    return static_cast<bool>(RunStatement(sql, params));
}

// Every failure is logged here, so callers need to log only what they add to it. In verbose mode
// the statement is logged before it runs, which also shows the ones that fail.
SqlResult CSlidesDB::RunStatement(const QByteArray& sql, const SqlParams& params)
{
    LOG_TRACE();
    if (m_verbose)
        LogMessage(LogLevel::Info, "%s", SqlForLog(sql, params).constData());
    try {
        m_connection.ExecDML(sql, params);
        return {};
    } catch (const CSqliteException& e) {
        LogMessage(LogLevel::Info, "%s", e.Message());
        return SqlResult::Of(e);
    }
}

void CSlidesDB::ReadSettings(const CIniFile& ini)
{
    LOG_TRACE();
    m_verbose = ini.Get(Settings::DatabaseStatementVerbose);
}

// When a connection is already open this succeeds at once and ignores the path; call Close first
// to change files.
SqlResult CSlidesDB::Open(const QString& path)
{
    LOG_TRACE();
    if (IsOpen())
        return {};
    m_path = path;
    m_damage.reset();
    const SqlResult opened = OpenConnection();
    // Only damage leads to a replacement. Other failures, such as a missing permission, are
    // returned and the file is left alone.
    if (opened || !opened.IsDamage())
        return opened;
    return ReplaceDamaged(opened.code, opened.CodeName());
}

// The inner try covers settings the list can do without: if they fail, the database is still
// opened. Damage is thrown on to the outer handler, which closes the connection before returning
// the failure.
SqlResult CSlidesDB::OpenConnection()
{
    try {
        m_connection.Open(m_path);
        // WAL lets the indexing worker's connection write while this one reads.
        try {
            CSqliteStatement& mode = m_connection.Prepare("PRAGMA journal_mode=WAL;");
            int length = 0;
            QByteArray result("?");
            if (mode.Step()) {
                // The text must be fetched before its length is read.
                const char* text = mode.ColumnText(0, length);
                result = QByteArray(text, length);
            }
            mode.Reset();
            if (result.compare("wal", Qt::CaseInsensitive) != 0)
                LogMessage(LogLevel::Warning, "WARN: CSlidesDB::Open: journal mode %s, not wal", result.constData());
            m_connection.ExecDML("PRAGMA synchronous=NORMAL;");
        } catch (const CSqliteException& e) {
            if (SqlResult::Of(e).IsDamage())
                throw;
            LogMessage(LogLevel::Info, "%s", e.Message());
        }
        // Reads the header and the schema: a file that is no database fails here.
        m_connection.ExecScalar("select count(*) from sqlite_master;");
        return {};
    } catch (const CSqliteException& e) {
        LogMessage(LogLevel::Info, "%s", e.Message());
        const SqlResult failed = SqlResult::Of(e);
        // A damaged file and its log are kept exactly as they were found.
        if (failed.IsDamage())
            m_connection.CloseKeepingLog();
        else
            m_connection.Close();
        return failed;
    }
}

// The loaded rows in m_table stay after the connection is closed.
void CSlidesDB::Close()
{
    LOG_TRACE();
    m_connection.Close();
}

// False also means that the database is closed or that the lookup failed, so it is no proof that
// the table is absent.
bool CSlidesDB::TableExists(const QByteArray& name)
{
    LOG_TRACE();
    if (!IsOpen())
        return false;
    try {
        return m_connection.TableExists(name);
    } catch (const CSqliteException& e) {
        LogMessage(LogLevel::Info, "%s", e.Message());
        return false;
    }
}

void CSlidesDB::CreateTableIfMissing()
{
    // A table that cannot be made shows when it is read.
    if (!TableExists("slides"))
        Execute(CreateStatement);
}

SqlResult CSlidesDB::Load(const QString& path)
{
    LOG_TRACE();
    if (!IsOpen()) {
        if (const SqlResult opened = Open(path); !opened) {
            // The copy is emptied so that rows of an earlier load do not pass for the contents of
            // this file.
            m_table.Clear();
            return opened;
        }
    }
    CreateTableIfMissing();
    const SqlResult read = ReloadTable();
    // Damage inside the file shows only when its pages are read.
    if (read || !read.IsDamage())
        return read;
    const SqlResult replaced = ReplaceDamaged(read.code, "damaged pages");
    if (replaced) {
        // The replacement may lack the table, so it is made before the second read. That read's
        // result is returned whatever it is, so a file that stays damaged cannot cause a loop.
        CreateTableIfMissing();
        return ReloadTable();
    }
    m_table.Clear();
    return replaced;
}

SqlResult CSlidesDB::ReloadTable()
{
    LOG_TRACE();
    int expected = 0;
    try {
        // The count is passed to the load as the expected number of rows; if it fails, 0 is passed
        // and the load goes ahead.
        expected = static_cast<int>(m_connection.ExecScalar("select count(*) from slides;"));
    } catch (const CSqliteException&) {
        // The load itself reports what is wrong.
    }
    // Stamped before the read: a commit landing in between makes the copy look older, never newer.
    const std::optional<CopyStamp> stamp = ReadStamp();
    const SqlResult read = m_table.Load(SelectAll, this, expected);
    // The old stamp is dropped even when the read failed, so a failed reload leaves no stamp
    // behind.
    m_stamp.reset();
    if (read) {
        m_stamp = stamp;
        SettleHeldEmpty();
    }
    return read;
}

// A closed database or a missing table gives an empty count, not an error. A failed query gives 0
// with its error, so callers must look at the result before they take 0 for an empty list.
SlideCount CSlidesDB::CountSlides()
{
    LOG_TRACE();
    if (!IsOpen())
        return {};
    try {
        // Asked on the connection itself: a table that cannot be looked for is a failure to count.
        if (!m_connection.TableExists("slides"))
            return {};
        return {static_cast<int>(m_connection.ExecScalar("select count(*) from slides;")), {}};
    } catch (const CSqliteException& e) {
        LogMessage(LogLevel::Info, "%s", e.Message());
        return {0, SqlResult::Of(e)};
    }
}

void CSlidesDB::SplitPath(const QByteArray& path, QByteArray& folder, QByteArray& name)
{
    // "/p/a.jpg" gives "/p" and "a.jpg"; "/a.jpg" gives an empty folder, the root, and "a.jpg".
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) {
        folder = path;
        name = path;
        return;
    }
    folder = path.left(slash);
    name = path.mid(slash + 1);
}

// Fields are cut at every separator with no quoting, so a value must not contain it. Two
// separators in a row give an empty field.
int CSlidesDB::Write(const QList<QByteArray>& rows, const QByteArray& columns, char separator, const QByteArray& table,
    bool keep, int batch)
{
    LOG_TRACE();
    QList<QByteArrayList> records;
    records.reserve(rows.size());
    for (const QByteArray& row : rows)
        records.append(row.split(separator));
    return WriteRecords(records, columns, table, keep, batch);
}

// Returns the number of rows written. An insert that fails is left out of that number and the loop
// goes on, whereas a failed begin or commit ends the writing and sets m_writeFailed. A batch of 0
// opens no transaction, and its rows count as soon as they are inserted.
int CSlidesDB::WriteRecords(
    const QList<QByteArrayList>& records, const QByteArray& columns, const QByteArray& table, bool keep, int batch)
{
    LOG_TRACE();
    m_writeFailed = false;
    // Names cannot be bound as parameters and are pasted into the statement, so they are checked
    // before any table is touched. A comma is allowed between columns but not in the table name.
    if (!isPlainIdentifierList(columns) || !isPlainIdentifierList(table) || table.contains(',')) {
        LogMessage(LogLevel::Error, "ERROR: CSlidesDB::Write: not a table and column list: %s (%s)", table.constData(),
            columns.constData());
        return 0;
    }
    const qsizetype columnCount = columns.split(',').size();
    if (!keep && !RecreateTable())
        m_writeFailed = true;

    const quint64 start = tickCountMs();
    QByteArray placeholders;
    // Three columns give "?,?,?".
    for (qsizetype c = 0; c < columnCount; ++c)
        placeholders += c == 0 ? "?" : ",?";
    const QByteArray sql = "insert into " + table + " (" + columns + ") values (" + placeholders + ");";
    // Rows count as written once their transaction is committed; a batch whose commit fails is
    // rolled back and writing stops there.
    int written = 0;
    int pending = 0;
    auto commit = [&]() {
        const SqlResult committed = RunStatement("commit transaction;");
        if (committed) {
            written += pending;
            pending = 0;
            return true;
        }
        LogMessage(LogLevel::Error, "ERROR: CSlidesDB::Write: commit failed (%s), %d rows not written",
            committed.CodeName(), pending);
        Rollback();
        m_writeFailed = true;
        return false;
    };
    bool ok = batch == 0 || Execute("begin transaction;");
    if (!ok)
        m_writeFailed = true;
    SqlParams params;
    for (qsizetype i = 0; ok && i < records.size(); ++i) {
        params.clear();
        const QByteArrayList& fields = records[i];
        // With three columns, a record of two fields gets an empty third one, and a fourth field
        // would be ignored.
        for (qsizetype c = 0; c < columnCount; ++c)
            params.append(c < fields.size() ? fields[c] : QByteArray(""));
        if (Execute(sql, params)) {
            if (batch != 0)
                ++pending;
            else
                ++written;
        }
        if (batch != 0 && i % batch == 0) {
            // After a failed commit no new transaction is begun, and ok stays false, which ends
            // the loop and prevents the final commit.
            ok = commit() && Execute("begin transaction;");
            if (!ok)
                m_writeFailed = true;
        }
    }
    if (ok && batch != 0)
        commit();
    LogWrite(static_cast<int>(records.size()), start);
    return written;
}

void CSlidesDB::Rollback()
{
    // A failed commit may have ended the transaction already (SQLite rolls back on some errors).
    if (!m_connection.InTransaction())
        return;
    Execute("rollback transaction;");
}

quint64 CSlidesDB::TickCount()
{
    return tickCountMs();
}

void CSlidesDB::LogWrite(int rows, quint64 startMs)
{
    quint64 elapsed = tickCountMs() - startMs;
    // A write that took less than a millisecond is counted as 10 ms to avoid dividing by zero: 50
    // rows are then logged as 5000 inserts/s.
    if (elapsed == 0)
        elapsed = 10;
    const auto ms = static_cast<unsigned>(elapsed);
    LogMessage(LogLevel::Info, "CSlidesDB.Write(), %d inserts, %u ms, %d inserts/s", rows, ms,
        static_cast<int>(static_cast<unsigned>(rows) * 1000u / ms));
}

bool CSlidesDB::InsertSlide(QByteArrayView folder, QByteArrayView name, QByteArrayView style)
{
    LOG_TRACE();
    // The row is checked before the database is asked. False stands for a refused row as well as
    // for a failed insert; the log tells them apart.
    return AcceptRow(folder, name, style) && TryInsertRow(folder, name, style);
}

bool CSlidesDB::AcceptRow(QByteArrayView folder, QByteArrayView name, QByteArrayView style)
{
    const SlideRowCheck::Fault fault = SlideRowCheck::CheckRow(folder, name, style);
    if (fault == SlideRowCheck::Fault::None)
        return true;
    // Excerpts keep an overlong path from filling the log, while the size given is that of the
    // full path.
    LogMessage(LogLevel::Warning, "WARN: CSlidesDB::InsertSlide: %s/%s refused: %s",
        SlideRowCheck::Excerpt(folder).constData(), SlideRowCheck::Excerpt(name).constData(),
        SlideRowCheck::Reason(fault, folder.size() + 1 + name.size(), style).constData());
    return false;
}

bool CSlidesDB::TryInsertRow(QByteArrayView folder, QByteArrayView name, QByteArrayView style)
{
    try {
        InsertRow(folder, name, style);
        return true;
    } catch (const CSqliteException& e) {
        LogMessage(LogLevel::Info, "%s", e.Message());
        return false;
    }
}

// Does not check the row and throws on failure; callers check with AcceptRow first and catch the
// exception, as InsertSlide does through its two helpers.
void CSlidesDB::InsertRow(QByteArrayView folder, QByteArrayView name, QByteArrayView style)
{
    const QByteArray sql = "insert into slides (folderpath,filename, style) values (?,?,?);";
    if (m_verbose) {
        LogMessage(LogLevel::Info, "%s",
            SqlForLog(sql, {folder.toByteArray(), name.toByteArray(), style.toByteArray()}).constData());
    }
    // Bound straight from the caller's bytes: this runs once per file found while indexing.
    CSqliteStatement& statement = m_connection.Prepare(sql);
    // Parameters count from 1. The caller's bytes must stay unchanged until the statement has run.
    statement.BindText(1, folder);
    statement.BindText(2, name);
    statement.BindText(3, style);
    while (statement.Step()) { }
    statement.Reset();
}

// Moves the current row of m_table to the position. The id is that of the last load, so the row
// may have gone from the database since.
std::optional<qint64> CSlidesDB::IdAt(int position)
{
    QByteArray text;
    if (!m_table.SetRow(position) || !m_table.GetField("id", text))
        return std::nullopt;
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

SqlResult CSlidesDB::RemoveRow(int position)
{
    LOG_TRACE();
    const std::optional<qint64> id = IdAt(position);
    if (!id)
        return {CSqliteException::OwnErrorCode};
    // Deleting an id that no longer exists is a success in SQLite, so success means that the row
    // is not there, not that this call removed it.
    return RunStatement("delete from slides where id=?;", {*id});
}

SqlResult CSlidesDB::SetField(int position, const QByteArray& column, const QByteArray& value)
{
    LOG_TRACE();
    // The column name becomes part of the statement text, so just these three pass; id is excluded
    // because SwapRows manages it. The value is bound, but not checked against SlideRowCheck here.
    if (column != "folderpath" && column != "filename" && column != "style") {
        LogMessage(LogLevel::Error, "ERROR: CSlidesDB::SetField: not a slide column: %s", column.constData());
        return {CSqliteException::OwnErrorCode};
    }
    const std::optional<qint64> id = IdAt(position);
    if (!id)
        return {CSqliteException::OwnErrorCode};
    return RunStatement("update slides set " + column + "=? where id=?;", {value, *id});
}

// Exchanges the ids and leaves the other columns alone, so in id order the two slides change
// places. With ids 3 and 7: 7 becomes -1, 3 becomes 7, then -1 becomes 3.
SqlResult CSlidesDB::SwapRows(int a, int b)
{
    LOG_TRACE();
    const std::optional<qint64> idA = IdAt(a);
    const std::optional<qint64> idB = idA ? IdAt(b) : std::nullopt;
    if (!idA || !idB)
        return {CSqliteException::OwnErrorCode};
    // -1 parks one row while the other takes its id; the three updates stand or fall together. A
    // savepoint nests inside a transaction the caller holds (BEGIN would fail there).
    const bool nested = m_connection.InTransaction();
    if (const SqlResult saved = RunStatement("savepoint swap_rows;"); !saved)
        return saved;
    const QByteArray sql = "update slides set id=? where id=?;";
    SqlResult swapped = RunStatement(sql, {qint64(-1), *idB});
    if (swapped)
        swapped = RunStatement(sql, {*idB, *idA});
    if (swapped)
        swapped = RunStatement(sql, {*idA, qint64(-1)});
    if (swapped)
        swapped = RunStatement("release swap_rows;");
    if (swapped)
        return swapped;
    // Rolling back to a savepoint undoes the updates but keeps the savepoint, hence the release;
    // the caller's transaction and its earlier work go on. Without such a transaction, the one the
    // savepoint started is rolled back whole.
    if (nested) {
        Execute("rollback to swap_rows;");
        Execute("release swap_rows;");
    } else {
        Rollback();
    }
    return swapped;
}

// Discards all slides. A table that does not exist is no error, and the new one is created only
// after the drop succeeded.
SqlResult CSlidesDB::RecreateTable()
{
    LOG_TRACE();
    if (const SqlResult dropped = RunStatement("drop table if exists slides;"); !dropped)
        return dropped;
    return RunStatement(CreateStatement);
}
