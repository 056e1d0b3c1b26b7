#pragma once

#include "store/SlideRowCheck.h"
#include "store/SqlResult.h"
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

// What CountSlides found: the rows, and why there are none when the count failed.
struct SlideCount
{
    int rows = 0;
    SqlResult result;
};

// What MoveRows did: the positions of the moved slides afterwards (empty when the move failed).
struct [[nodiscard]] MovedRows
{
    std::vector<int> positions;
    SqlResult result;
};

// The slide list: the table "slides" in the database file and its in-memory copy, read in id order,
// which defines the slide positions (zero-based row index). Failures are logged; opening, reading
// and editing return a SqlResult that names the SQLite code of what failed. Nothing here throws.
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
    SqlResult Open(const QString& path);
    bool IsOpen() const { return m_connection.IsOpen(); }
    void Close();

    bool TableExists(const QByteArray& name);
    // Open, create the table when missing, read the in-memory copy. Damaged pages found by the read
    // are handled as by Open.
    SqlResult Load(const QString& path);
    // The damaged file the last Open or Load replaced; none when the file opened was sound.
    const std::optional<SlideListDamage>& Damage() const { return m_damage; }
    // Rows of the table itself (not of the copy); 0 when closed, without the table, or on failure,
    // which CountSlides tells apart.
    int Count() { return CountSlides().rows; }
    [[nodiscard]] SlideCount CountSlides();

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

    // The insert of one picture, inside the caller's transaction or alone. Unlike Write it logs no
    // rate line of its own. A row that fails SlideRowCheck is refused (logged) and gives false.
    bool InsertSlide(QByteArrayView folder, QByteArrayView name, QByteArrayView style = "");
    // The inserts of an indexing pass, several rows to a statement (inside its transaction).
    // QueueSlide checks and refuses a row as InsertSlide does and keeps it; FlushSlides writes the
    // kept rows in order (ids follow that order) and returns how many of them could not be written,
    // each logged as by InsertSlide. Rows still kept when the connection closes are not written.
    static constexpr qsizetype SlideBatch = 64;
    bool QueueSlide(const QByteArray& folder, const QByteArray& name);
    qsizetype QueuedSlides() const { return static_cast<qsizetype>(m_queued.size()); }
    int FlushSlides();

    // The last Write, WriteRecords or Import could not store its rows (a failed commit).
    bool WriteFailed() const { return m_writeFailed; }
    // Rolls back the open transaction, if there is one.
    void Rollback();

    SqlResult RemoveRow(int position);
    // Only the slide columns (folderpath, filename, style) can be set.
    SqlResult SetField(int position, const QByteArray& column, const QByteArray& value);
    // Both rows keep their ids swapped, or neither changes: a transaction of its own, or a savepoint
    // inside the caller's open transaction. The table only; the copy is not changed.
    SqlResult SwapRows(int a, int b);
    // drop table if exists slides; and the create statement.
    SqlResult RecreateTable();
    // Reads the in-memory copy again (the copy is current afterwards when the read succeeded).
    SqlResult ReloadTable();

    // The slides dialog's edits. Positions are rows of the in-memory copy as it was before the
    // call; duplicates and positions outside it are ignored. Each edit runs in one transaction
    // and, once committed, leaves the copy in step with the table without reading it again; a
    // failure rolls the transaction back and reads the copy again.
    SqlResult RemoveRows(const std::vector<int>& positions);
    // Moves the selected slides one place up (direction -1) or down (+1) by exchanging ids, so the
    // block moves as a whole; nothing moves when it holds the first (up) or the last (down) slide.
    // The positions of the moved slides afterwards are the input, sorted, when nothing moved.
    MovedRows MoveRows(const std::vector<int>& positions, int direction);
    SqlResult SetStyles(const std::vector<int>& positions, const QByteArray& style);
    // Drops and creates the table; the copy keeps no row.
    SqlResult RemoveAll();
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

    // The statement primitive of the database: a failure is logged with its code.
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
            , m_begun(db.RunStatement("begin transaction;"))
            , m_open(static_cast<bool>(m_begun))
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
        // How the begin went.
        SqlResult Begun() const { return m_begun; }
        SqlResult Commit()
        {
            if (!m_open)
                return m_begun ? SqlResult {CSqliteException::OwnErrorCode} : m_begun;
            const SqlResult committed = m_db.RunStatement("commit transaction;");
            m_open = !committed;
            return committed;
        }

    private:
        CSlidesDB& m_db;
        SqlResult m_begun;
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
    // None when it cannot be read (logged).
    std::optional<CopyStamp> ReadStamp();
    void StampCopy();
    // One statement; a failure is logged and named.
    SqlResult RunStatement(const QByteArray& sql, const SqlParams& params = {});
    // Runs `write` in one transaction. Once it is committed, `keepInStep` brings the copy in step
    // when the copy was current before and no other connection committed meanwhile; otherwise the
    // copy is read again. A failure rolls back, reads the copy again and is returned.
    SqlResult RunEdit(
        const char* what, const std::function<SqlResult()>& write, const std::function<void()>& keepInStep);
    // Sorted, unique, inside the copy.
    std::vector<int> CopyPositions(const std::vector<int>& positions) const;
    // The ids of the copy's rows at `positions`; none when one has no id (logged).
    std::optional<std::vector<qint64>> IdsAt(const std::vector<int>& positions) const;

    // The failure is logged.
    SqlResult OpenConnection();
    // Moves the unreadable file aside, opens a new one in its place and salvages what it can. Fails
    // with `code` when the file cannot be moved, or with what opening the new one failed with.
    SqlResult ReplaceDamaged(int code, const char* detail);
    // The name the file was moved to, or none when it could not be moved.
    std::optional<QByteArray> MoveAside(const char* detail);
    // Copies the readable rows of the kept file into the (new, open) table in one transaction.
    SlideListDamage Salvage(const QByteArray& keptPath, int code);
    // After a read of the copy: a row whose folder or name was held empty gets no path at all (an
    // empty folder and name), so it can never name another file; each such row is logged once.
    void SettleHeldEmpty();
    // The row checks of an insert: a refused row is logged and gives false.
    static bool AcceptRow(QByteArrayView folder, QByteArrayView name, QByteArrayView style);
    // The insert itself, without the row checks.
    void InsertRow(QByteArrayView folder, QByteArrayView name, QByteArrayView style);
    // InsertRow, a failure logged: false when the row was not written.
    bool TryInsertRow(QByteArrayView folder, QByteArrayView name, QByteArrayView style);
    // None when the copy has no such row (logged).
    std::optional<qint64> IdAt(int position);
    // Creates the slide table when the file has none.
    void CreateTableIfMissing();

    CSqliteTable m_table;
    bool m_verbose = false;
    bool m_writeFailed = false;
    std::optional<CopyStamp> m_stamp; // none: the copy is not known to match the table
    std::optional<SlideListDamage> m_damage;
    struct QueuedSlide
    {
        QByteArray folder;
        QByteArray name;
    };
    std::vector<QueuedSlide> m_queued; // QueueSlide's rows not yet written
};
