#pragma once

#include "store/SqliteException.h"

// What a store operation came to: SQLITE_OK (0), or the SQLite result code of what failed
// (CSqliteException::OwnErrorCode for the store's own refusals: no such row, not a slide column).
// SQLite's exceptions stay inside the store; this is what leaves it.
struct [[nodiscard]] SqlResult
{
    int code = 0;

    static SqlResult Of(const CSqliteException& e) { return {e.Code()}; }
    // No database to work on: it could not be opened or read (SQLITE_CANTOPEN).
    static SqlResult NoDatabase() { return {14}; }
    explicit operator bool() const { return code == 0; }
    // "SQLITE_READONLY" and the like, for the log.
    const char* CodeName() const { return CSqliteException::CodeName(code); }
    // The file is damaged or no database (SQLITE_CORRUPT, SQLITE_NOTADB).
    bool IsDamage() const;
    bool operator==(const SqlResult&) const = default;
};
