#pragma once

#include "store/SqlValue.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <unordered_map>

struct sqlite3;
class CSqliteStatement;

// One SQLite connection (RAII): opened with a busy time-out of 60000 ms, closed on destruction.
// Every failure raises CSqliteException. Values reach SQL only as bound parameters; prepared
// statements are kept for reuse, so the per-file insert of indexing is compiled once.
class CSqliteConnection
{
public:
    static constexpr int BusyTimeoutMs = 60000;
    enum class Access { ReadWrite, ReadOnly };

    CSqliteConnection();
    ~CSqliteConnection();
    CSqliteConnection(const CSqliteConnection&) = delete;
    CSqliteConnection& operator=(const CSqliteConnection&) = delete;

    // ReadWrite creates the file when missing; ReadOnly never writes to it.
    void Open(const QString& path, Access access = Access::ReadWrite);
    void Close(); // safe when closed
    // Closes without moving the write-ahead log into the file (the last connection does otherwise):
    // a damaged file and its log are kept as they were.
    void CloseKeepingLog();
    bool IsOpen() const { return m_db != nullptr; }
    // An explicit transaction is open (begun and neither committed nor rolled back).
    bool InTransaction() const;

    // Runs one statement without result rows; returns the number of rows changed.
    int ExecDML(const QByteArray& sql, const SqlParams& params = {});
    // The integer in the first column of the first row ("Invalid scalar query" when there is none).
    qint64 ExecScalar(const QByteArray& sql, const SqlParams& params = {});
    bool TableExists(const QByteArray& name);

    // A statement from the cache, reset and ready for Bind/Step.
    CSqliteStatement& Prepare(const QByteArray& sql);

    sqlite3* Handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
    std::unordered_map<std::string, std::unique_ptr<CSqliteStatement>> m_cache;
};
