/*
 * Builds the error text once, at construction, so that reading it later cannot fail.
 */
#include "store/SqliteException.h"

#include <cstdio>

namespace {
// The index is the result code, 0 to 28, so the order must not change: 11 gives SQLITE_CORRUPT.
constexpr const char* kCodeNames[] = {"SQLITE_OK", "SQLITE_ERROR", "SQLITE_INTERNAL", "SQLITE_PERM", "SQLITE_ABORT",
    "SQLITE_BUSY", "SQLITE_LOCKED", "SQLITE_NOMEM", "SQLITE_READONLY", "SQLITE_INTERRUPT", "SQLITE_IOERR",
    "SQLITE_CORRUPT", "SQLITE_NOTFOUND", "SQLITE_FULL", "SQLITE_CANTOPEN", "SQLITE_PROTOCOL", "SQLITE_EMPTY",
    "SQLITE_SCHEMA", "SQLITE_TOOBIG", "SQLITE_CONSTRAINT", "SQLITE_MISMATCH", "SQLITE_MISUSE", "SQLITE_NOLFS",
    "SQLITE_AUTH", "SQLITE_FORMAT", "SQLITE_RANGE", "SQLITE_NOTADB", "SQLITE_NOTICE", "SQLITE_WARNING"};
}

CSqliteException::CSqliteException(int code, const char* message)
    : m_code(code)
{
    const char* name = CodeName(code);
    const char* text = message ? message : "";
    // The first pass only measures; the second writes n characters plus the terminator, for which
    // QByteArray keeps room beyond its size.
    const int n = std::snprintf(nullptr, 0, "%s[%d]: %s", name, code, text);
    m_text.resize(n);
    std::snprintf(m_text.data(), static_cast<size_t>(n) + 1, "%s[%d]: %s", name, code, text);
}

const char* CSqliteException::CodeName(int code)
{
    // Extended codes miss the table: 266 is unknown, while its low byte 10 gives SQLITE_IOERR.
    if (code >= 0 && code < static_cast<int>(std::size(kCodeNames)))
        return kCodeNames[code];
    switch (code) {
    case 100:
        return "SQLITE_ROW";
    case 101:
        return "SQLITE_DONE";
    case OwnErrorCode:
        return "CPPSQLITE_ERROR";
    default:
        return "UNKNOWN_ERROR";
    }
}
