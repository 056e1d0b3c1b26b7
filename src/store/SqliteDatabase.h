#pragma once

#include "store/SqlValue.h"
#include "store/SqliteConnection.h"

#include <QString>

// A database file and its connection. Execute runs one statement; this base raises
// CSqliteException on failure, CSlidesDB logs and swallows it instead.
class CSqliteDatabase
{
public:
    CSqliteDatabase();
    virtual ~CSqliteDatabase();
    CSqliteDatabase(const CSqliteDatabase&) = delete;
    CSqliteDatabase& operator=(const CSqliteDatabase&) = delete;

    // Values reach the statement as bound parameters ('?' placeholders), never as SQL text.
    virtual bool Execute(const QByteArray& sql, const SqlParams& params = {});

    CSqliteConnection& Connection() { return m_connection; }
    const QString& Path() const { return m_path; }

protected:
    CSqliteConnection m_connection;
    QString m_path;
};
