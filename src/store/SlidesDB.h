#pragma once

#include "store/SlideRowCheck.h"
#include "store/SqliteDatabase.h"
#include "store/SqliteTable.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class CIniFile;

// A line (or path) that could not become a slide: its number, from 1, and why.
struct RefusedSlide
{
    qint64 line = 0;
    SlideRowCheck::Fault fault = SlideRowCheck::Fault::None;
    bool operator==(const RefusedSlide&) const = default;
};

// What Import, ImportFile or AppendPaths did. Each refused line is logged ("WARN: ...") with its
// number and why.
struct SlideImportResult
{
    static constexpr int NamedRefusals = 5;

    int added = 0;                    // rows stored (committed)
    int refused = 0;                  // lines refused as no slide
    QList<RefusedSlide> firstRefused; // the first NamedRefusals of them
    // False when nothing was imported (the file could not be read, the first picture does not exist,
    // every line was refused) or a write failed.
    bool ok = false;

    explicit operator bool() const { return ok; }
    void Refuse(qint64 line, SlideRowCheck::Fault fault)
    {
        if (++refused <= NamedRefusals)
            firstRefused.append({line, fault});
    }
};

// A slide list file that SQLite could not read: kept under a new name, and what was saved from it
// into the new list that took its place.
struct SlideListDamage
{
    QString keptPath;  // "<file>.corrupt-<timestamp>", its write-ahead log beside it as "...-wal"
    QByteArray reason; // SQLite's code name: "SQLITE_CORRUPT" or "SQLITE_NOTADB"
    int salvaged = 0;  // rows copied into the new list, in their order
    int dropped = 0;   // rows read but refused by the row checks (each logged)
};

// The slide list: the table "slides" in the database file and its in-memory copy, read in id order,
// which defines the slide positions (zero-based row index). Failures are logged and reported as
// false, 0 or empty; nothing here throws.
//
// Picture paths are bytes from the file system, '/'-separated; folderpath has no trailing '/'. Rows
// written from outside pass SlideRowCheck; a row already in the file that breaks the copy's limits
// (a value longer than a path can be) stays in the copy with that value empty, and is logged.

class CSlidesDB : public CSqliteDatabase
{
public:
    static constexpr const char* CreateStatement
        = "create table slides (id integer primary key autoincrement, folderpath text, filename text, style text);";
    static constexpr const char* SelectAll = "select * from slides order by 1;";
    static constexpr const char* SlideColumns = "folderpath,filename, style";

    CSlidesDB();
    ~CSlidesDB() override;

    // Opens (or creates) the file once; a file that is not a readable database is moved aside
    // as "<file>.corrupt-<timestamp>", a new one is created in its place and the rows that can still
    // be read from the kept file are copied into it (Damage() tells).
    bool Open(const QString& path);
    bool IsOpen() const { return m_connection.IsOpen(); }
    void Close();

    bool TableExists(const QByteArray& name);
    // Open, create the table when missing, read the in-memory copy. Damaged pages found by the read
    // are handled as by Open.
    bool Load(const QString& path);
    // The damaged file the last Open or Load replaced; none when the file opened was sound.
    const std::optional<SlideListDamage>& Damage() const { return m_damage; }
    // The SQLite codes of a file that is damaged or no database: SQLITE_CORRUPT, SQLITE_NOTADB.
    static bool IsDamageCode(int code) { return code == 11 || code == 26; }
    // Rows of the table itself (not of the copy); 0 when closed, without the table, or on failure.
    int Count();

    // Lines "path[|style[|...]]" become rows; a line without a style takes the one of the line
    // before. Empty lines are skipped; line numbers count them (the line's place in `lines`, from 1).
    // A line that fails SlideRowCheck is refused: logged, not written, its style not passed on. When
    // the first line not refused does not name an existing file, or every line is refused, nothing
    // is written. With batch > 0 the copy is read again afterwards.
    SlideImportResult Import(const QList<QByteArray>& lines, bool keep, int batch);
    // The lines of a slide list file through Import. A file that cannot be read changes nothing.
    SlideImportResult ImportFile(const QString& path, bool keep, int batch);
    // Rows of `separator`-joined fields, cut or padded to the column count, inserted into `table`.
    // Without keep the slide table is recreated first; with batch > 0 inserts are committed every
    // batch rows. Returns the number of rows written (committed). A commit that fails is logged,
    // its batch rolled back and writing stops; WriteFailed() then tells so.
    int Write(const QList<QByteArray>& rows, const QByteArray& columns, char separator, const QByteArray& table,
        bool keep, int batch);
    // Rows given as fields (a field may hold the separator).
    int WriteRecords(
        const QList<QByteArrayList>& records, const QByteArray& columns, const QByteArray& table, bool keep, int batch);

    // The insert of one found picture (used by indexing, inside its transaction). Unlike Write it
    // logs no rate line of its own; the indexing pass logs one for all its inserts. A row that fails
    // SlideRowCheck is refused (logged) and gives false.
    bool InsertSlide(QByteArrayView folder, QByteArrayView name, QByteArrayView style = "");

    // The last Write, WriteRecords or Import could not store its rows (a failed commit).
    bool WriteFailed() const { return m_writeFailed; }
    // Rolls back the open transaction, if there is one.
    void Rollback();

    bool RemoveRow(int position);
    // Only the slide columns (folderpath, filename, style) can be set.
    bool SetField(int position, const QByteArray& column, const QByteArray& value);
    // Both rows keep their ids swapped, or neither changes: a transaction of its own, or a savepoint
    // inside the caller's open transaction. The table only; the copy is not changed.
    bool SwapRows(int a, int b);
    // drop table if exists slides; and the create statement.
    bool RecreateTable();
    // Reads the in-memory copy again (the copy is current afterwards when the read succeeded).
    bool ReloadTable();

    // The slides dialog's edits. Positions are rows of the in-memory copy as it was before the
    // call; duplicates and positions outside it are ignored. Each edit runs in one transaction
    // and, once committed, leaves the copy in step with the table without reading it again; a
    // failure rolls the transaction back and reads the copy again.
    bool RemoveRows(const std::vector<int>& positions);
    // Moves the selected slides one place up (direction -1) or down (+1) by exchanging ids, so the
    // block moves as a whole; nothing moves when it holds the first (up) or the last (down) slide.
    // Returns the positions of the moved slides afterwards (the input, sorted, when nothing moved).
    std::vector<int> MoveRows(const std::vector<int>& positions, int direction);
    bool SetStyles(const std::vector<int>& positions, const QByteArray& style);
    // Drops and creates the table; the copy keeps no row.
    bool RemoveAll();
    // One row per picture path ("folder/name"), empty style, appended in transaction batches of 50;
    // the copy gains the new rows. A path that fails SlideRowCheck is refused (logged with its
    // number in `paths`, from 1).
    SlideImportResult AppendPaths(const QList<QByteArray>& paths);
    // The copy shows the table as it is now: nothing was written to the table since it was read
    // or kept in step, on this connection or another.
    bool IsCopyCurrent();

    CSqliteTable& Table() { return m_table; }
    const CSqliteTable& Table() const { return m_table; }

    void SetVerbose(bool verbose) { m_verbose = verbose; }
    // The verbose flag from "DatabaseStatementVerbose" (default false).
    void ReadSettings(const CIniFile& ini);
    bool IsVerbose() const { return m_verbose; }
    // The SQLite code of the last failure (0 when none since the last Load).
    int LastErrorCode() const { return m_lastError; }

    bool Execute(const QByteArray& sql, const SqlParams& params = {}) override;

    // Splits a whole path from outside (a slide list line, a path added by hand) at its last '/':
    // the folder before it, the name after it; a path without '/' gives itself as both.
    static void SplitPath(const QByteArray& path, QByteArray& folder, QByteArray& name);
    // The copy's limits: a folder or style longer than a path, a name longer than a file name, is
    // held empty.
    static QList<CSqliteTable::ColumnLimit> SlideColumnLimits();

    // "CSlidesDB.Write(), %d inserts, %u ms, %d inserts/s" for `rows` inserts since `startTick`.
    static void LogWrite(int rows, quint64 startTick);
    // Milliseconds of a monotonic clock.
    static quint64 TickCount();

private:
    // A transaction that is rolled back unless committed: a step that fails leaves the table as it
    // was before the first one.
    class Transaction
    {
    public:
        explicit Transaction(CSlidesDB& db)
            : m_db(db)
            , m_open(db.Execute("begin transaction;"))
        {
        }
        ~Transaction()
        {
            if (m_open)
                m_db.Rollback();
        }
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        bool IsOpen() const { return m_open; }
        bool Commit()
        {
            if (!m_open || !m_db.Execute("commit transaction;"))
                return false;
            m_open = false;
            return true;
        }

    private:
        CSlidesDB& m_db;
        bool m_open;
    };

    // What the copy was read or kept in step against: this connection's count of changed rows, and
    // the file's data version (other connections' commits) and schema version (drop, create).
    struct CopyStamp
    {
        qint64 changes = 0;
        qint64 dataVersion = 0;
        qint64 schemaVersion = 0;
    };
    bool ReadStamp(CopyStamp& stamp);
    void StampCopy();
    // Runs `write` in one transaction. Once it is committed, `keepInStep` brings the copy in step
    // when the copy was current before and no other connection committed meanwhile; otherwise the
    // copy is read again. A failure rolls back, reads the copy again and returns false.
    bool RunEdit(const char* what, const std::function<bool()>& write, const std::function<void()>& keepInStep);
    // Sorted, unique, inside the copy.
    std::vector<int> CopyPositions(const std::vector<int>& positions) const;
    bool IdsAt(const std::vector<int>& positions, std::vector<qint64>& ids) const;

    // 0 when open, else the SQLite code of the failure (logged).
    int OpenConnection();
    // Moves the unreadable file aside, opens a new one in its place and salvages what it can.
    bool ReplaceDamaged(int code, const char* detail);
    // The name the file was moved to, or none when it could not be moved.
    std::optional<QByteArray> MoveAside(const char* detail);
    // Copies the readable rows of the kept file into the (new, open) table in one transaction.
    SlideListDamage Salvage(const QByteArray& keptPath, int code);
    // After a read of the copy: a row whose folder or name was held empty gets no path at all (an
    // empty folder and name), so it can never name another file; each such row is logged once.
    void SettleHeldEmpty();
    // The insert itself, without the row checks.
    void InsertRow(QByteArrayView folder, QByteArrayView name, QByteArrayView style);
    bool IdAt(int position, qint64& id);

    CSqliteTable m_table;
    bool m_verbose = false;
    bool m_writeFailed = false;
    int m_lastError = 0;
    std::optional<CopyStamp> m_stamp; // none: the copy is not known to match the table
    std::optional<SlideListDamage> m_damage;
};
