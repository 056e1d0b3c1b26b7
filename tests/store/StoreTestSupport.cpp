/*
 * Gives the store tests a throwaway folder, files at byte paths, rows read directly through
 * SQLite, and the part of the log that a test caused. MakeFile hands its path bytes straight to
 * the system call, so names that are not UTF-8 work. LogCapture objects share one settings file
 * and one log, and the destructor clears the level, so their lifetimes must not overlap.
 */
#include "tests/store/StoreTestSupport.h"

#include "base/Log.h"
#include "core/Paths.h"
#include "tests/common/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cstdlib>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

TempTree::TempTree()
{
    QByteArray pattern = "/tmp/bds-XXXXXX";
    // mkdtemp writes the created name over the X's in the pattern's own buffer; on failure the
    // root stays empty.
    if (::mkdtemp(pattern.data()) != nullptr)
        m_root = pattern;
}

TempTree::~TempTree()
{
    // An empty root fails this prefix check, so rm runs only for a folder that was created.
    if (m_root.startsWith("/tmp/bds-"))
        QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), QFile::decodeName(m_root)});
}

QString TempTree::Path() const
{
    return QFile::decodeName(m_root);
}

void MakeFile(const QByteArray& path, const QByteArray& content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;
    const ssize_t written = ::write(fd, content.constData(), static_cast<size_t>(content.size()));
    (void)written;
    ::close(fd);
}

QList<QByteArrayList> RawRows(const QString& databasePath, const char* sql)
{
    QList<QByteArrayList> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(databasePath).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually returns a handle even when opening fails, and that handle must be closed
        // too; closing null does nothing.
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QByteArrayList row;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
                    row.append("<NULL>");
                    continue;
                }
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                // The length is asked for after the text conversion, so it counts the converted
                // bytes, and zero bytes inside a value are kept.
                row.append(QByteArray(text, sqlite3_column_bytes(stmt, c)));
            }
            rows.append(row);
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

QByteArray IntegrityCheck(const QString& databasePath)
{
    const QList<QByteArrayList> rows = RawRows(databasePath, "PRAGMA integrity_check;");
    QByteArrayList lines;
    for (const QByteArrayList& row : rows)
        lines.append(row.join(' '));
    return lines.isEmpty() ? QByteArray("<no answer>") : lines.join('\n');
}

LogCapture::LogCapture(int logLevel)
{
    WriteFileBytes(GetSettingsFilePath(), "[General]\nloglevel=" + QByteArray::number(logLevel) + "\n");
    LogForTests::Reset();
    // Measured after the reset, so whatever the log holds by now stays out of Text().
    m_start = QFileInfo(GetLogFilePath()).size();
}

LogCapture::~LogCapture()
{
    WriteFileBytes(GetSettingsFilePath(), "[General]\n");
    LogForTests::Reset();
}

QByteArray LogCapture::Text() const
{
    return ReadFileBytes(GetLogFilePath()).mid(m_start);
}
