#pragma once

#include "store/SqlValue.h"

#include <QByteArray>
#include <QByteArrayView>

struct sqlite3;
struct sqlite3_stmt;

// A prepared statement (RAII). Errors raise CSqliteException with SQLite's code and message.
class CSqliteStatement
{
public:
    CSqliteStatement(sqlite3* db, const QByteArray& sql);
    ~CSqliteStatement();
    CSqliteStatement(const CSqliteStatement&) = delete;
    CSqliteStatement& operator=(const CSqliteStatement&) = delete;

    // Binds every parameter in order; the values must outlive the next Step().
    void Bind(const SqlParams& params);
    // Binds text bytes to parameter `index` (from 1) without copying them.
    void BindText(int index, QByteArrayView text);
    // One step: true while a row is ready, false when done.
    bool Step();
    // Ready for the next run; bindings are cleared.
    void Reset();

    int ColumnCount() const;
    const char* ColumnName(int column) const;
    bool IsNull(int column) const;
    bool IsInteger(int column) const;
    // The column's text bytes and their length (valid until the next Step or Reset).
    const char* ColumnText(int column, int& length) const;
    // The length of the column's text or blob, without fetching it.
    qint64 ColumnBytes(int column) const;
    qint64 ColumnInt64(int column) const;

    // True when the prepared text left more than blanks after the first statement.
    bool HasTail() const { return m_hasTail; }

private:
    [[noreturn]] void Fail(int code) const;

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    bool m_hasTail = false;
};
