#include "store/SlidesDB.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "store/SqliteException.h"
#include "tests/common/TestEnvironment.h"
#include "tests/store/StoreTestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using Rows = QList<QByteArrayList>;

class SlidesDBTest : public testing::Test
{
protected:
    TempTree m_dir;
    QString m_dbPath = m_dir.Path() + QStringLiteral("/slidesdb");
    QByteArray m_root = QFile::encodeName(m_dir.Path());

    Rows Slides() const { return RawRows(m_dbPath, "select folderpath, filename, style from slides order by id;"); }
    QByteArray Pic(const char* name) const { return m_root + '/' + name; }
};

// The slides dialog, indexing and import all reach the table through Import; each row of this table
// is one complete call on a database that already holds one slide.
TEST_F(SlidesDBTest, ImportLinesBecomeRowsByTheFirstLineRule)
{
    struct Case
    {
        const char* what;
        QList<QByteArray> lines; // "@" stands for the temporary folder
        bool keep;
        Rows expected; // after the existing row "old/x.jpg" when kept
        bool unchanged;
    };
    const Case cases[] = {
        {"bare path", {"@/a.jpg"}, true, {{"@", "a.jpg", ""}}, false},
        {"style and extra field", {"@/a.jpg|TILE|extra"}, true, {{"@", "a.jpg", "TILE"}}, false},
        {"style inherited by a line without bar", {"@/a.jpg|TILE", "@/b.jpg", "@/a.jpg|", "@/b.jpg"}, true,
            {{"@", "a.jpg", "TILE"}, {"@", "b.jpg", "TILE"}, {"@", "a.jpg", ""}, {"@", "b.jpg", ""}}, false},
        {"missing first picture writes nothing", {"@/missing.jpg", "@/a.jpg"}, false, {}, true},
        {"first line naming a folder writes nothing", {"@/sub", "@/a.jpg"}, false, {}, true},
        {"missing later picture is inserted", {"@/a.jpg", "@/missing.jpg|CENTER"}, true,
            {{"@", "a.jpg", ""}, {"@", "missing.jpg", "CENTER"}}, false},
        {"replace drops the old rows", {"@/b.jpg|STRETCH"}, false, {{"@", "b.jpg", "STRETCH"}}, false},
        {"empty list without keep empties the table", {}, false, {}, false},
        {"a path without slash is folder and name", {"@/a.jpg", "plain.jpg"}, true,
            {{"@", "a.jpg", ""}, {"plain.jpg", "plain.jpg", ""}}, false},
    };
    MakeFile(Pic("a.jpg"));
    MakeFile(Pic("b.jpg"));
    QDir(m_dir.Path()).mkdir(QStringLiteral("sub"));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(m_dbPath);
        CSlidesDB db;
        ASSERT_TRUE(db.Load(m_dbPath));
        ASSERT_TRUE(db.InsertSlide("old", "x.jpg"));
        LogCapture log;
        QList<QByteArray> lines;
        for (QByteArray line : c.lines)
            lines.append(line.replace('@', m_root));
        db.Import(lines, c.keep, 50);

        Rows expected;
        if (c.keep || c.unchanged)
            expected.append({"old", "x.jpg", ""});
        for (QByteArrayList row : c.expected) {
            row[0].replace('@', m_root);
            expected.append(row);
        }
        EXPECT_EQ(Slides(), expected);
        // With a batch size the in-memory copy follows the table.
        EXPECT_EQ(db.Table().GetRowCount(), c.unchanged ? 0 : expected.size());
        if (!c.unchanged) {
            EXPECT_TRUE(log.Contains("CSlidesDB.Write(), " + QByteArray::number(c.expected.size()) + " inserts, "));
        }
    }
}

// Names as the file system gives them: every byte must come back exactly, and no value may change
// what the statement does.
TEST_F(SlidesDBTest, AnyFileNameRoundTripsUnchanged)
{
    const QByteArray names[] = {
        "O'Brien.jpg",
        "100%_off.jpg",
        "a|b.jpg",
        "line\nbreak.jpg",
        "emoji \xF0\x9F\x8C\x85.jpg",
        "latin1 caf\xE9.jpg",
        "raw \xFF\xFE\x80.png",
        "x'); drop table slides; --.jpg",
        "?.jpg",
    };
    CSlidesDB db;
    ASSERT_TRUE(db.Load(m_dbPath));
    const QByteArray folder = "/pics/\xC3\x28 odd'folder";
    for (const QByteArray& name : names)
        ASSERT_TRUE(db.InsertSlide(folder, name, "TILE"));
    ASSERT_TRUE(db.ReloadTable());

    const Rows rows = Slides();
    ASSERT_EQ(rows.size(), std::size(names));
    for (size_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE(names[i].toHex().constData());
        EXPECT_EQ(rows[i], (QByteArrayList {folder, names[i], "TILE"}));
        const int row = static_cast<int>(i);
        EXPECT_EQ(db.Table().Value(row, db.Table().ColumnIndex("filename")), names[i]);
        EXPECT_EQ(db.Table().Value(row, db.Table().ColumnIndex("folderpath")), folder);
    }

    // The same bytes through a slide list line (which cannot carry '|' or a line break).
    QFile::remove(m_dbPath + QStringLiteral(".import"));
    const QByteArray weird = Pic("caf\xE9 O'Brien 100%_\xFF.jpg");
    MakeFile(weird);
    ASSERT_TRUE(db.Import({weird + "|CENTER"}, false, 50));
    EXPECT_EQ(Slides(), (Rows {{m_root, "caf\xE9 O'Brien 100%_\xFF.jpg", "CENTER"}}));
}

TEST_F(SlidesDBTest, WriteCutsAndPadsFieldsToTheColumnCount)
{
    CSlidesDB db;
    ASSERT_TRUE(db.Load(m_dbPath));
    LogCapture log;
    const int inserted
        = db.Write({"f|n|s|extra|more", "f2|n2", "", "f3;n3|x"}, CSlidesDB::SlideColumns, '|', "slides", false, 2);
    EXPECT_EQ(inserted, 4);
    EXPECT_EQ(Slides(), (Rows {{"f", "n", "s"}, {"f2", "n2", ""}, {"", "", ""}, {"f3;n3", "x", ""}}));
    EXPECT_TRUE(log.Contains("CSlidesDB.Write(), 4 inserts, ")) << log.Text().constData();
    EXPECT_TRUE(log.Text().contains(" inserts/s"));
    // The table and column list are statement text, so only plain names are taken.
    EXPECT_EQ(db.Write({"a|b|c"}, "folderpath) values (1,2,3); --", '|', "slides", true, 0), 0);
    EXPECT_EQ(db.Write({"a|b|c"}, CSlidesDB::SlideColumns, '|', "slides; drop table slides", true, 0), 0);
    EXPECT_EQ(Slides().size(), 4);
}

TEST_F(SlidesDBTest, PositionEditsActOnTheRowsOfTheCopy)
{
    CSlidesDB db;
    ASSERT_TRUE(db.Load(m_dbPath));
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        db.InsertSlide("/p", name);
    ASSERT_TRUE(db.ReloadTable());

    ASSERT_TRUE(db.SwapRows(0, 1));
    ASSERT_TRUE(db.SetField(2, "style", "TILE"));
    ASSERT_TRUE(db.ReloadTable());
    EXPECT_EQ(Slides(), (Rows {{"/p", "b.jpg", ""}, {"/p", "a.jpg", ""}, {"/p", "c.jpg", "TILE"}}));
    EXPECT_TRUE(RawRows(m_dbPath, "select id from slides where id=-1;").isEmpty());
    EXPECT_EQ(RawRows(m_dbPath, "select id from slides order by id;"), (Rows {{"1"}, {"2"}, {"3"}}));

    ASSERT_TRUE(db.RemoveRow(1));
    ASSERT_TRUE(db.ReloadTable());
    EXPECT_EQ(Slides(), (Rows {{"/p", "b.jpg", ""}, {"/p", "c.jpg", "TILE"}}));

    LogCapture log;
    EXPECT_FALSE(db.RemoveRow(7));
    EXPECT_FALSE(db.SwapRows(0, -1));
    EXPECT_FALSE(db.SetField(0, "style='x', filename", "TILE"));
    EXPECT_FALSE(db.SetField(0, "id", "5"));
    EXPECT_EQ(Slides().size(), 2);
    EXPECT_TRUE(log.Contains("CPPSQLITE_ERROR[1000]: Invalid row index requested"));
    EXPECT_TRUE(log.Contains("ERROR: CSlidesDB::SetField: not a slide column: style='x', filename"));
}

// A commit that fails (here a reference checked only at commit, from a trigger on the slide table)
// is reported, and its rows are not counted as written; the connection is left without a
// transaction, so the next write works.
TEST_F(SlidesDBTest, AFailedCommitIsReportedAndItsBatchRolledBack)
{
    CSlidesDB db;
    ASSERT_TRUE(db.Load(m_dbPath));
    MakeFile(Pic("a.jpg"));
    ASSERT_TRUE(db.Execute("PRAGMA foreign_keys=ON;"));
    ASSERT_TRUE(db.Execute("create table albums (id integer primary key);"));
    ASSERT_TRUE(db.Execute("create table links (album integer references albums(id) deferrable initially deferred);"));
    ASSERT_TRUE(
        db.Execute("create trigger each_slide after insert on slides begin insert into links values (7); end;"));

    LogCapture log;
    EXPECT_FALSE(db.Import({Pic("a.jpg"), Pic("b.jpg"), Pic("c.jpg")}, true, 50));
    EXPECT_TRUE(db.WriteFailed());
    EXPECT_TRUE(log.Contains("ERROR: CSlidesDB::Write: commit failed (SQLITE_CONSTRAINT)")) << log.Text().constData();
    EXPECT_EQ(db.Write({"f|n|s", "g|m|t"}, CSlidesDB::SlideColumns, '|', "slides", true, 1), 0);
    EXPECT_TRUE(Slides().isEmpty());

    ASSERT_TRUE(db.Execute("insert into albums values (7);"));
    EXPECT_TRUE(db.Import({Pic("a.jpg"), Pic("b.jpg")}, true, 50));
    EXPECT_FALSE(db.WriteFailed());
    EXPECT_EQ(Slides(), (Rows {{m_root, "a.jpg", ""}, {m_root, "b.jpg", ""}}));
}

// Swapping is three updates; when one fails (a trigger refuses it) none of them stays.
TEST_F(SlidesDBTest, ASwapIsAllOrNothing)
{
    CSlidesDB db;
    ASSERT_TRUE(db.Load(m_dbPath));
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        db.InsertSlide("/p", name);
    ASSERT_TRUE(db.ReloadTable());
    ASSERT_TRUE(db.Execute(
        "create trigger keep_first before update on slides when old.id = 1 begin select raise(abort, 'kept'); end;"));
    const Rows before = RawRows(m_dbPath, "select id, filename from slides order by id;");

    EXPECT_EQ(db.SwapRows(0, 1).code, SQLITE_CONSTRAINT);
    EXPECT_EQ(RawRows(m_dbPath, "select id, filename from slides order by id;"), before);

    // The connection is left without a transaction: the next swap commits.
    ASSERT_TRUE(db.Execute("drop trigger keep_first;"));
    EXPECT_TRUE(db.SwapRows(0, 1));
    EXPECT_EQ(RawRows(m_dbPath, "select id, filename from slides order by id;"),
        (Rows {{"1", "b.jpg"}, {"2", "a.jpg"}, {"3", "c.jpg"}}));
}

// A list that cannot be opened is no empty list: the load names what SQLite said, and the row
// edits name their own refusals.
TEST_F(SlidesDBTest, FailuresNameTheirCode)
{
    QDir(m_dir.Path()).mkdir(QStringLiteral("folder"));
    const struct
    {
        const char* what;
        QString path;
        int code;
    } loads[] = {
        {"no such folder", m_dir.Path() + QStringLiteral("/missing/slidesdb"), SQLITE_CANTOPEN},
        {"a folder in the file's place", m_dir.Path() + QStringLiteral("/folder"), SQLITE_CANTOPEN},
        {"a sound file", m_dbPath, SQLITE_OK},
    };
    for (const auto& c : loads) {
        SCOPED_TRACE(c.what);
        CSlidesDB db;
        EXPECT_EQ(db.Load(c.path).code, c.code);
    }

    CSlidesDB db;
    ASSERT_TRUE(db.Load(m_dbPath));
    db.InsertSlide("/p", "a.jpg");
    ASSERT_TRUE(db.ReloadTable());
    EXPECT_EQ(db.RemoveRow(1).code, CSqliteException::OwnErrorCode) << "no second slide";
    EXPECT_EQ(db.SetField(0, "id", "5").code, CSqliteException::OwnErrorCode) << "not a slide column";
    EXPECT_EQ(db.SetField(0, "style", "TILE").code, SQLITE_OK);
    ASSERT_TRUE(db.Execute("PRAGMA query_only=ON;"));
    EXPECT_EQ(db.SetField(0, "style", "CENTER").code, SQLITE_READONLY);
    EXPECT_EQ(db.RecreateTable().code, SQLITE_READONLY);
}

TEST_F(SlidesDBTest, CountQueriesTheTableAndCreatesNothing)
{
    CSlidesDB closed;
    EXPECT_EQ(closed.Count(), 0);

    CSlidesDB db;
    ASSERT_TRUE(db.Open(m_dbPath));
    EXPECT_EQ(db.Count(), 0);
    EXPECT_FALSE(db.TableExists("slides"));

    ASSERT_TRUE(db.Load(m_dbPath));
    db.InsertSlide("/p", "a.jpg");
    db.InsertSlide("/p", "b.jpg");
    // The copy lags until it is read again; the count does not.
    EXPECT_EQ(db.Table().GetRowCount(), 0);
    EXPECT_EQ(db.Count(), 2);
}

TEST_F(SlidesDBTest, KitErrorsReachTheLogWithTheirCodeNames)
{
    EXPECT_STREQ(CSqliteException(1, "x").Message(), "SQLITE_ERROR[1]: x");
    EXPECT_STREQ(CSqliteException(25, "x").Message(), "SQLITE_RANGE[25]: x");
    EXPECT_STREQ(CSqliteException(101, "x").Message(), "SQLITE_DONE[101]: x");
    EXPECT_STREQ(CSqliteException(1000, "Database not open").Message(), "CPPSQLITE_ERROR[1000]: Database not open");
    EXPECT_STREQ(CSqliteException(26, "x").Message(), "SQLITE_NOTADB[26]: x");
    EXPECT_STREQ(CSqliteException(29, "x").Message(), "UNKNOWN_ERROR[29]: x");

    CSlidesDB db;
    ASSERT_TRUE(db.Load(m_dbPath));
    db.InsertSlide("/p", "a.jpg");
    ASSERT_TRUE(db.ReloadTable());
    LogCapture log;
    EXPECT_FALSE(db.Execute("select * from nope;"));
    EXPECT_TRUE(log.Contains("\tSQLITE_ERROR[1]: no such table: nope\r\n")) << log.Text().constData();

    // A failed load keeps the rows held before.
    EXPECT_EQ(db.Table().Load("select * from nope;").code, SQLITE_ERROR);
    EXPECT_EQ(db.Table().GetRowCount(), 1);

    // Verbose statements show their values; the statement itself ran with them bound.
    EXPECT_FALSE(db.IsVerbose());
    WriteFileBytes(GetSettingsFilePath(), "[General]\nloglevel=2\nDatabaseStatementVerbose=true\n");
    CIniFile ini;
    ini.Init(GetSettingsFilePath(), QString::fromLatin1(Settings::Section));
    db.ReadSettings(ini);
    EXPECT_TRUE(db.IsVerbose());
    db.InsertSlide("/p", "O'Brien.jpg");
    EXPECT_TRUE(log.Contains("insert into slides (folderpath,filename, style) values ('/p','O''Brien.jpg','');"))
        << log.Text().constData();

    CSlidesDB closed;
    EXPECT_FALSE(closed.Execute("begin transaction;"));
    EXPECT_TRUE(log.Contains("CPPSQLITE_ERROR[1000]: Database not open"));
}

// The indexing worker writes through its own connection while this one keeps reading.
TEST_F(SlidesDBTest, SecondConnectionReadsWhileAWriteTransactionIsOpen)
{
    CSlidesDB ui;
    ASSERT_TRUE(ui.Load(m_dbPath));
    ui.InsertSlide("/p", "before.jpg");
    EXPECT_EQ(RawRows(m_dbPath, "PRAGMA journal_mode;"), (Rows {{"wal"}}));

    CSlidesDB worker;
    ASSERT_TRUE(worker.Open(m_dbPath));
    ASSERT_TRUE(worker.Execute("begin transaction;"));
    ASSERT_TRUE(worker.InsertSlide("/p", "during.jpg"));

    // Not blocked by the open write transaction, and it sees the committed state only.
    EXPECT_TRUE(ui.ReloadTable());
    EXPECT_EQ(ui.Table().GetRowCount(), 1);
    EXPECT_EQ(ui.Count(), 1);

    ASSERT_TRUE(worker.Execute("commit transaction;"));
    EXPECT_TRUE(ui.ReloadTable());
    EXPECT_EQ(ui.Table().GetRowCount(), 2);
}

} // namespace
