#include "store/SlidesDB.h"

#include "base/Log.h"
#include "core/IniFile.h"
#include "store/SqliteException.h"
#include "store/SqliteStatement.h"

#include <ctime>

namespace {

bool isUnreadableDatabase(int code)
{
    return CSlidesDB::IsDamageCode(code);
}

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

QList<CSqliteTable::ColumnLimit> CSlidesDB::SlideColumnLimits()
{
    return {{"folderpath", SlideRowCheck::MaxPathBytes}, {"filename", SlideRowCheck::MaxNameBytes},
        {"style", SlideRowCheck::MaxPathBytes}};
}

CSlidesDB::~CSlidesDB() = default;

bool CSlidesDB::Execute(const QByteArray& sql, const SqlParams& params)
{
    LOG_TRACE();
    if (m_verbose)
        LogMessage(LogLevel::Info, "%s", SqlForLog(sql, params).constData());
    try {
        m_connection.ExecDML(sql, params);
        return true;
    } catch (const CSqliteException& e) {
        LogMessage(LogLevel::Info, "%s", e.Message());
        m_lastError = e.Code();
        return false;
    }
}

void CSlidesDB::ReadSettings(const CIniFile& ini)
{
    LOG_TRACE();
    m_verbose = ini.Get(Settings::DatabaseStatementVerbose);
}

bool CSlidesDB::Open(const QString& path)
{
    LOG_TRACE();
    if (IsOpen())
        return true;
    m_path = path;
    m_damage.reset();
    const int code = OpenConnection();
    if (code == 0)
        return true;
    return isUnreadableDatabase(code) && ReplaceDamaged(code, CSqliteException::CodeName(code));
}

int CSlidesDB::OpenConnection()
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
            if (isUnreadableDatabase(e.Code()))
                throw;
            LogMessage(LogLevel::Info, "%s", e.Message());
        }
        // Reads the header and the schema: a file that is no database fails here.
        m_connection.ExecScalar("select count(*) from sqlite_master;");
        return 0;
    } catch (const CSqliteException& e) {
        LogMessage(LogLevel::Info, "%s", e.Message());
        m_lastError = e.Code();
        // A damaged file and its log are kept exactly as they were found.
        if (isUnreadableDatabase(e.Code()))
            m_connection.CloseKeepingLog();
        else
            m_connection.Close();
        return e.Code();
    }
}

void CSlidesDB::Close()
{
    LOG_TRACE();
    m_connection.Close();
}

bool CSlidesDB::TableExists(const QByteArray& name)
{
    LOG_TRACE();
    if (!IsOpen())
        return false;
    try {
        return m_connection.TableExists(name);
    } catch (const CSqliteException& e) {
        LogMessage(LogLevel::Info, "%s", e.Message());
        m_lastError = e.Code();
        return false;
    }
}

bool CSlidesDB::Load(const QString& path)
{
    LOG_TRACE();
    if (!IsOpen() && !Open(path)) {
        m_table.Clear();
        return false;
    }
    m_lastError = 0;
    if (!TableExists("slides"))
        Execute(CreateStatement);
    if (ReloadTable())
        return true;
    // Damage inside the file shows only when its pages are read.
    const int code = isUnreadableDatabase(m_table.LastErrorCode()) ? m_table.LastErrorCode() : m_lastError;
    if (!isUnreadableDatabase(code))
        return false;
    if (ReplaceDamaged(code, m_table.LastErrorCode() ? "damaged pages" : "damaged schema")) {
        if (!TableExists("slides"))
            Execute(CreateStatement);
        return ReloadTable();
    }
    m_table.Clear();
    return false;
}

bool CSlidesDB::ReloadTable()
{
    LOG_TRACE();
    int expected = 0;
    try {
        expected = static_cast<int>(m_connection.ExecScalar("select count(*) from slides;"));
    } catch (const CSqliteException&) {
        // The load itself reports what is wrong.
    }
    // Stamped before the read: a commit landing in between makes the copy look older, never newer.
    CopyStamp stamp;
    const bool stamped = ReadStamp(stamp);
    const bool ok = m_table.Load(SelectAll, this, expected);
    m_stamp.reset();
    if (!ok)
        m_lastError = m_table.LastErrorCode();
    else if (stamped)
        m_stamp = stamp;
    if (ok)
        SettleHeldEmpty();
    return ok;
}

int CSlidesDB::Count()
{
    LOG_TRACE();
    if (!IsOpen() || !TableExists("slides"))
        return 0;
    try {
        return static_cast<int>(m_connection.ExecScalar("select count(*) from slides;"));
    } catch (const CSqliteException& e) {
        LogMessage(LogLevel::Info, "%s", e.Message());
        m_lastError = e.Code();
        return 0;
    }
}

void CSlidesDB::SplitPath(const QByteArray& path, QByteArray& folder, QByteArray& name)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) {
        folder = path;
        name = path;
        return;
    }
    folder = path.left(slash);
    name = path.mid(slash + 1);
}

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

int CSlidesDB::WriteRecords(
    const QList<QByteArrayList>& records, const QByteArray& columns, const QByteArray& table, bool keep, int batch)
{
    LOG_TRACE();
    m_writeFailed = false;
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
    for (qsizetype c = 0; c < columnCount; ++c)
        placeholders += c == 0 ? "?" : ",?";
    const QByteArray sql = "insert into " + table + " (" + columns + ") values (" + placeholders + ");";
    // Rows count as written once their transaction is committed; a batch whose commit fails is
    // rolled back and writing stops there.
    int written = 0;
    int pending = 0;
    auto commit = [&]() {
        if (Execute("commit transaction;")) {
            written += pending;
            pending = 0;
            return true;
        }
        LogMessage(LogLevel::Error, "ERROR: CSlidesDB::Write: commit failed (%s), %d rows not written",
            CSqliteException::CodeName(m_lastError), pending);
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
        for (qsizetype c = 0; c < columnCount; ++c)
            params.append(c < fields.size() ? fields[c] : QByteArray(""));
        if (Execute(sql, params)) {
            if (batch != 0)
                ++pending;
            else
                ++written;
        }
        if (batch != 0 && i % batch == 0) {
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
    if (elapsed == 0)
        elapsed = 10;
    const auto ms = static_cast<unsigned>(elapsed);
    LogMessage(LogLevel::Info, "CSlidesDB.Write(), %d inserts, %u ms, %d inserts/s", rows, ms,
        static_cast<int>(static_cast<unsigned>(rows) * 1000u / ms));
}

bool CSlidesDB::InsertSlide(QByteArrayView folder, QByteArrayView name, QByteArrayView style)
{
    LOG_TRACE();
    const SlideRowCheck::Fault fault = SlideRowCheck::CheckRow(folder, name, style);
    if (fault != SlideRowCheck::Fault::None) {
        LogMessage(LogLevel::Warning, "WARN: CSlidesDB::InsertSlide: %s/%s refused: %s",
            SlideRowCheck::Excerpt(folder).constData(), SlideRowCheck::Excerpt(name).constData(),
            SlideRowCheck::Reason(fault, folder.size() + 1 + name.size(), style).constData());
        return false;
    }
    try {
        InsertRow(folder, name, style);
        return true;
    } catch (const CSqliteException& e) {
        LogMessage(LogLevel::Info, "%s", e.Message());
        m_lastError = e.Code();
        return false;
    }
}

void CSlidesDB::InsertRow(QByteArrayView folder, QByteArrayView name, QByteArrayView style)
{
    const QByteArray sql = "insert into slides (folderpath,filename, style) values (?,?,?);";
    if (m_verbose) {
        LogMessage(LogLevel::Info, "%s",
            SqlForLog(sql, {folder.toByteArray(), name.toByteArray(), style.toByteArray()}).constData());
    }
    // Bound straight from the caller's bytes: this runs once per file found while indexing.
    CSqliteStatement& statement = m_connection.Prepare(sql);
    statement.BindText(1, folder);
    statement.BindText(2, name);
    statement.BindText(3, style);
    while (statement.Step()) { }
    statement.Reset();
}

bool CSlidesDB::IdAt(int position, qint64& id)
{
    QByteArray text;
    if (!m_table.SetRow(position) || !m_table.GetField("id", text))
        return false;
    bool ok = false;
    id = text.toLongLong(&ok);
    return ok;
}

bool CSlidesDB::RemoveRow(int position)
{
    LOG_TRACE();
    qint64 id = 0;
    return IdAt(position, id) && Execute("delete from slides where id=?;", {id});
}

bool CSlidesDB::SetField(int position, const QByteArray& column, const QByteArray& value)
{
    LOG_TRACE();
    if (column != "folderpath" && column != "filename" && column != "style") {
        LogMessage(LogLevel::Error, "ERROR: CSlidesDB::SetField: not a slide column: %s", column.constData());
        return false;
    }
    qint64 id = 0;
    return IdAt(position, id) && Execute("update slides set " + column + "=? where id=?;", {value, id});
}

bool CSlidesDB::SwapRows(int a, int b)
{
    LOG_TRACE();
    qint64 idA = 0;
    qint64 idB = 0;
    if (!IdAt(a, idA) || !IdAt(b, idB))
        return false;
    // -1 parks one row while the other takes its id; the three updates stand or fall together. A
    // savepoint nests inside a transaction the caller holds (BEGIN would fail there).
    const bool nested = m_connection.InTransaction();
    if (!Execute("savepoint swap_rows;"))
        return false;
    const QByteArray sql = "update slides set id=? where id=?;";
    if (Execute(sql, {qint64(-1), idB}) && Execute(sql, {idB, idA}) && Execute(sql, {idA, qint64(-1)})
        && Execute("release swap_rows;"))
        return true;
    if (nested) {
        Execute("rollback to swap_rows;");
        Execute("release swap_rows;");
    } else {
        Rollback();
    }
    return false;
}

bool CSlidesDB::RecreateTable()
{
    LOG_TRACE();
    return Execute("drop table if exists slides;") && Execute(CreateStatement);
}
