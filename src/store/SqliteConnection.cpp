/*
 * Owns one SQLite handle and a cache of compiled statements keyed by their SQL text. ExecDML and
 * ExecScalar both get their statement from Prepare, bind, step and reset it, so it goes back to
 * the cache without values or an open cursor. Failures surface as CSqliteException with the code
 * cut to its low byte, the primary result code.
 */
#include "store/SqliteConnection.h"

#include "store/SqliteException.h"
#include "store/SqliteStatement.h"

#include <QFile>

#include <sqlite3.h>

namespace {
constexpr size_t kMaxCachedStatements = 32;
}

CSqliteConnection::CSqliteConnection() = default;

CSqliteConnection::~CSqliteConnection()
{
    Close();
}

// A connection belongs to one thread at a time (the indexing worker opens its own), so SQLite's
// per-call locking is not needed.
void CSqliteConnection::Open(const QString& path, Access access)
{
    Close();
    sqlite3* db = nullptr;
    const int mode = access == Access::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, mode | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open can still yield a handle; its message is copied first because closing
        // frees it.
        const QByteArray message = db ? QByteArray(sqlite3_errmsg(db)) : QByteArray(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        throw CSqliteException(rc & 0xff, message.constData());
    }
    m_db = db;
    sqlite3_busy_timeout(m_db, BusyTimeoutMs);
}

void CSqliteConnection::Close()
{
    m_cache.clear(); // statements are finalized before their connection goes
    if (m_db != nullptr)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

void CSqliteConnection::CloseKeepingLog()
{
    // Must be set while the handle is open: it stops the last close from checkpointing the log and
    // deleting it.
    if (m_db != nullptr)
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    Close();
}

bool CSqliteConnection::InTransaction() const
{
    // SQLite leaves autocommit mode at BEGIN and returns to it on commit or rollback, including a
    // rollback it does by itself after some errors.
    return m_db != nullptr && sqlite3_get_autocommit(m_db) == 0;
}

// The reference stays valid until Close or until a new text finds the cache full: with 32
// statements held, the 33rd distinct text drops them all. Don't hold one across calls that may
// prepare other SQL. Asking for the same text again resets the statement a caller may still be
// stepping.
CSqliteStatement& CSqliteConnection::Prepare(const QByteArray& sql)
{
    if (m_db == nullptr)
        throw CSqliteException(CSqliteException::OwnErrorCode, "Database not open");
    const std::string key(sql.constData(), static_cast<size_t>(sql.size()));
    auto it = m_cache.find(key);
    if (it != m_cache.end()) {
        it->second->Reset();
        return *it->second;
    }
    if (m_cache.size() >= kMaxCachedStatements)
        m_cache.clear();
    auto statement = std::make_unique<CSqliteStatement>(m_db, sql);
    return *m_cache.emplace(key, std::move(statement)).first->second;
}

int CSqliteConnection::ExecDML(const QByteArray& sql, const SqlParams& params)
{
    if (m_db == nullptr)
        throw CSqliteException(CSqliteException::OwnErrorCode, "Database not open");
    CSqliteStatement& statement = Prepare(sql);
    if (params.isEmpty() && statement.HasTail()) {
        // Text of several statements (no values) runs whole, as sqlite3_exec would.
        char* error = nullptr;
        const int rc = sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, &error);
        if (rc != SQLITE_OK) {
            const QByteArray message = error ? QByteArray(error) : QByteArray(sqlite3_errmsg(m_db));
            sqlite3_free(error);
            throw CSqliteException(rc & 0xff, message.constData());
        }
        return sqlite3_changes(m_db);
    }
    statement.Bind(params);
    // Rows are discarded; stepping to the end completes the statement. If a step throws, Step has
    // already reset it.
    while (statement.Step()) { }
    statement.Reset();
    return sqlite3_changes(m_db);
}

qint64 CSqliteConnection::ExecScalar(const QByteArray& sql, const SqlParams& params)
{
    CSqliteStatement& statement = Prepare(sql);
    statement.Bind(params);
    if (!statement.Step() || statement.ColumnCount() < 1) {
        statement.Reset();
        throw CSqliteException(CSqliteException::OwnErrorCode, "Invalid scalar query");
    }
    // Read before the reset, which discards the current row.
    const qint64 value = statement.ColumnInt64(0);
    statement.Reset();
    return value;
}

bool CSqliteConnection::TableExists(const QByteArray& name)
{
    return ExecScalar("select count(*) from sqlite_master where type='table' and name=?;", {name}) > 0;
}
