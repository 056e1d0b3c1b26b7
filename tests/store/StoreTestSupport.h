#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Test helpers shared by the store tests: byte paths, files, raw database reads and the log.

// A temporary folder removed with everything below it, whatever the names' bytes or the depth
// (QTemporaryDir cannot remove names that are not UTF-8, nor paths longer than PATH_MAX).
class TempTree
{
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;
    const QByteArray& Root() const { return m_root; }
    QString Path() const;

private:
    QByteArray m_root;
};

// Creates a file (and nothing else) at a byte path with the given content.
void MakeFile(const QByteArray& path, const QByteArray& content = "x");

// Every row of `sql` read straight through the SQLite C API (not through the store's classes),
// each value as bytes, NULL as "<NULL>".
QList<QByteArrayList> RawRows(const QString& databasePath, const char* sql);

// Text of PRAGMA integrity_check ("ok" for a sound file).
QByteArray IntegrityCheck(const QString& databasePath);

// Sets the log level in this test binary's settings file and starts reading the log from its end.
class LogCapture
{
public:
    explicit LogCapture(int logLevel = 2);
    ~LogCapture();
    QByteArray Text() const; // what was logged since construction
    bool Contains(const QByteArray& text) const { return Text().contains(text); }

private:
    qint64 m_start = 0;
};
