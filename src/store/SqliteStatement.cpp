/*
 * Wraps one compiled SQLite statement for repeated use: bind values, step through rows, read
 * columns of the current row, then reset. Bound text is not copied, so the caller's bytes must
 * stay alive and unchanged until Reset or a failed step clears the bindings. Errors are thrown
 * with the connection's message, which the next SQLite call may replace.
 */
#include "store/SqliteStatement.h"

#include "store/SqliteException.h"

#include <sqlite3.h>

CSqliteStatement::CSqliteStatement(sqlite3* db, const QByteArray& sql)
    : m_db(db)
{
    if (m_db == nullptr)
        throw CSqliteException(CSqliteException::OwnErrorCode, "Database not open");
    const char* tail = nullptr;
    // Only the first statement of the text is compiled; tail points at what follows it.
    const int rc = sqlite3_prepare_v3(
        m_db, sql.constData(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &m_stmt, &tail);
    if (rc != SQLITE_OK)
        Fail(rc);
    // SQL that is empty or just a comment compiles without error but yields no statement.
    if (m_stmt == nullptr)
        throw CSqliteException(CSqliteException::OwnErrorCode, "Null Virtual Machine pointer");
    // Blanks and semicolons don't count as a further statement: "select 1; " has no tail, "select
    // 1; select 2" has one.
    for (const char* p = tail; p && *p; ++p) {
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != ';') {
            m_hasTail = true;
            break;
        }
    }
}

CSqliteStatement::~CSqliteStatement()
{
    sqlite3_finalize(m_stmt);
}

void CSqliteStatement::Fail(int code) const
{
    throw CSqliteException(code & 0xff, sqlite3_errmsg(m_db));
}

void CSqliteStatement::Bind(const SqlParams& params)
{
    // Checked up front, since a parameter left unbound would silently read as NULL.
    if (params.size() != sqlite3_bind_parameter_count(m_stmt))
        throw CSqliteException(SQLITE_RANGE, "wrong number of bound values");
    for (int i = 0; i < params.size(); ++i) {
        const SqlValue& value = params[i];
        int rc = SQLITE_OK;
        switch (value.GetType()) {
        case SqlValue::Type::Null:
            // SQLite numbers parameters from 1, the list from 0.
            rc = sqlite3_bind_null(m_stmt, i + 1);
            break;
        case SqlValue::Type::Integer:
            rc = sqlite3_bind_int64(m_stmt, i + 1, value.Integer());
            break;
        case SqlValue::Type::Text:
            // Empty text is still text, not NULL.
            rc = sqlite3_bind_text(m_stmt, i + 1, value.Text().isNull() ? "" : value.Text().constData(),
                static_cast<int>(value.Text().size()), SQLITE_STATIC);
            break;
        }
        if (rc != SQLITE_OK)
            Fail(rc);
    }
}

void CSqliteStatement::BindText(int index, QByteArrayView text)
{
    // A null pointer would bind NULL, so an empty view without data passes "" instead.
    const int rc = sqlite3_bind_text(
        m_stmt, index, text.data() ? text.data() : "", static_cast<int>(text.size()), SQLITE_STATIC);
    if (rc != SQLITE_OK)
        Fail(rc);
}

bool CSqliteStatement::Step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The error of a failed step is reported again by reset; keep the statement reusable.
    const int code = sqlite3_errcode(m_db);
    // Copied because the reset below may overwrite the connection's message.
    QByteArray message = sqlite3_errmsg(m_db);
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    throw CSqliteException((code != SQLITE_OK ? code : rc) & 0xff, message.constData());
}

void CSqliteStatement::Reset()
{
    sqlite3_reset(m_stmt);
    // Resetting alone keeps the old values, and with them pointers to text the caller may since
    // have freed.
    sqlite3_clear_bindings(m_stmt);
}

int CSqliteStatement::ColumnCount() const
{
    return sqlite3_column_count(m_stmt);
}

const char* CSqliteStatement::ColumnName(int column) const
{
    const char* name = sqlite3_column_name(m_stmt, column);
    return name ? name : "";
}

bool CSqliteStatement::IsNull(int column) const
{
    // Ask before reading the column as text: a conversion leaves the reported type undefined.
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

bool CSqliteStatement::IsInteger(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_INTEGER;
}

const char* CSqliteStatement::ColumnText(int column, int& length) const
{
    // Text first, then bytes: fetching the text may convert the value and so change its length.
    // The pointer lasts until the next step, reset or conversion of the column.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    length = sqlite3_column_bytes(m_stmt, column);
    return text ? text : "";
}

qint64 CSqliteStatement::ColumnBytes(int column) const
{
    return sqlite3_column_bytes(m_stmt, column);
}

qint64 CSqliteStatement::ColumnInt64(int column) const
{
    // NULL and text that doesn't start with a number read as 0.
    return sqlite3_column_int64(m_stmt, column);
}
