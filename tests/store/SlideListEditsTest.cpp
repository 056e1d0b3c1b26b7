// The slides dialog's edits: each changes the table in one transaction and keeps the in-memory
// copy in step without reading it again. After every edit the copy must equal a fresh read of the
// file, cell for cell.
#include "store/SlidesDB.h"
#include "tests/store/StoreTestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Rows = QList<QByteArrayList>;

// Each test gets its own temporary directory and compares up to three views of one list: the copy
// in memory (CopyColumn), the rows in the file (TableColumn, RawRows) and a second CSlidesDB that
// loads the file afresh (ExpectCopyMatchesTable). A wrong edit and a copy that drifted from a
// right edit therefore fail at different checks.
class SlideListEditsTest : public testing::Test
{
protected:
    TempTree m_dir;
    // Built from m_dir, so it has to stay declared after it: members are initialised in order of
    // declaration.
    QString m_path = m_dir.Path() + QStringLiteral("/slidesdb");

    // Rows "f/1" .. "f/<count>" with ids 1 .. count, read into the copy.
    void MakeSlides(CSlidesDB& db, int count)
    {
        // Tests that call this in a loop remove the file first, so Load starts from a missing file
        // and the ids begin at 1 again. A failing ASSERT here only leaves this helper; the calling
        // test goes on.
        ASSERT_TRUE(db.Load(m_path));
        // One transaction for all the inserts; without it SQLite would commit each row by itself,
        // which is slow for the test with 1000 rows.
        ASSERT_TRUE(db.Execute("begin transaction;"));
        for (int i = 1; i <= count; ++i)
            ASSERT_TRUE(db.InsertSlide("f", QByteArray::number(i)));
        ASSERT_TRUE(db.Execute("commit transaction;"));
        // InsertSlide writes the table only and leaves the copy behind, so the copy has to be read
        // before a test can start from a current one.
        ASSERT_TRUE(db.ReloadTable());
        ASSERT_TRUE(db.IsCopyCurrent());
    }

    // One column of the table in id order, comma-joined.
    QByteArray TableColumn(const char* column) const
    {
        // The argument is pasted into the statement as it stands, so an SQL expression such as "id
        // || folderpath || filename" works as well as a column name.
        const QByteArray sql = QByteArray("select ") + column + " from slides order by id;";
        QByteArrayList values;
        for (const QByteArrayList& row : RawRows(m_path, sql.constData()))
            values.append(row.value(0));
        return values.join(',');
    }

    // Joins the values in the copy's own row order without sorting, so comparing the result with
    // TableColumn also checks that the copy is in id order.
    static QByteArray CopyColumn(const CSlidesDB& db, const char* column)
    {
        const CSqliteTable& table = db.Table();
        QByteArrayList values;
        for (int r = 0; r < table.GetRowCount(); ++r)
            values.append(table.Value(r, table.ColumnIndex(column)));
        return values.join(',');
    }

    // The key property: the copy equals a table newly read from the file, every cell.
    void ExpectCopyMatchesTable(const CSlidesDB& db) const
    {
        // A second connection sees only what has been committed, so call this once the edit's
        // transaction has ended.
        CSlidesDB fresh;
        ASSERT_TRUE(fresh.Load(m_path));
        const CSqliteTable& copy = db.Table();
        const CSqliteTable& read = fresh.Table();
        // Names and row count are asserted first because the loops below use the fresh table's
        // indexes on both tables.
        ASSERT_EQ(copy.ColumnNames(), read.ColumnNames());
        ASSERT_EQ(copy.GetRowCount(), read.GetRowCount());
        for (int r = 0; r < read.GetRowCount(); ++r) {
            for (int c = 0; c < read.GetColumnCount(); ++c) {
                // NULL and empty text are different cells but can look alike as bytes, so the null
                // state is compared too.
                if (copy.Value(r, c) != read.Value(r, c) || copy.IsNull(r, c) != read.IsNull(r, c)) {
                    ADD_FAILURE() << "row " << r << " column " << c << ": copy '" << copy.Value(r, c).constData()
                                  << "', table '" << read.Value(r, c).constData() << "'";
                    // Stops at the first difference; one row out of place would otherwise report
                    // nearly all the cells after it.
                    return;
                }
            }
        }
    }
};

TEST_F(SlideListEditsTest, RemoveRowsDeletesByIdAndKeepsTheGaps)
{
    // Positions count from 0 and ids from 1. In the second case 4 and 0 name ids 5 and 1, the
    // repeated 4 counts once, and -1 and 9 are ignored, which leaves 2,3,4.
    const struct
    {
        const char* what;
        std::vector<int> positions;
        const char* ids; // left in the table, which are also the file names
    } cases[] = {
        {"slides 2 and 3 of 5", {1, 2}, "1,4,5"},
        {"unsorted, repeated and out of range", {4, -1, 0, 4, 9}, "2,3,4"},
        {"every slide", {0, 1, 2, 3, 4}, ""},
        {"nothing selected", {}, "1,2,3,4,5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(m_path);
        CSlidesDB db;
        MakeSlides(db, 5);
        EXPECT_TRUE(db.RemoveRows(c.positions));
        // Slide i was made with both id i and name "i", so the two columns must stay equal: a
        // removal that renumbered the remaining rows would show up here.
        EXPECT_EQ(TableColumn("id"), c.ids);
        EXPECT_EQ(TableColumn("filename"), c.ids);
        EXPECT_EQ(CopyColumn(db, "id"), c.ids);
        EXPECT_TRUE(db.IsCopyCurrent());
        ExpectCopyMatchesTable(db);
    }
}

TEST_F(SlideListEditsTest, MoveRowsMovesTheBlockOnePlaceAndStopsAtTheEdges)
{
    // In the first case {2,1,2} is the block at positions 1 and 2; moved up, 1,2,3,4 becomes
    // 2,3,1,4 and the block is then at 0 and 1. One selected slide at the edge holds back the
    // whole selection: with {1,4} moving down in a list of 5, position 1 stays as well.
    const struct
    {
        const char* what;
        int count;
        std::vector<int> positions;
        int direction;
        const char* names; // file names in position order afterwards; the ids stay 1..count
        std::vector<int> moved;
    } cases[] = {
        {"block up", 4, {2, 1, 2}, -1, "2,3,1,4", {0, 1}},
        {"block down", 4, {1, 2}, +1, "1,4,2,3", {2, 3}},
        {"block holding the first slide stays", 4, {0, 1}, -1, "1,2,3,4", {0, 1}},
        {"block holding the last slide stays, others too", 5, {1, 4}, +1, "1,2,3,4,5", {1, 4}},
        {"separate slides up", 5, {1, 3}, -1, "2,1,4,3,5", {0, 2}},
        {"separate slides down", 5, {0, 2}, +1, "2,1,4,3,5", {1, 3}},
        {"a position outside the list is dropped", 4, {3, 9}, -1, "1,2,4,3", {2}},
        {"only positions outside the list", 3, {-1, 7}, -1, "1,2,3", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(m_path);
        CSlidesDB db;
        MakeSlides(db, c.count);
        // A move changes which file stands at which id, not the set of ids, so this list must read
        // the same afterwards.
        const QByteArray ids = TableColumn("id");
        const MovedRows moved = db.MoveRows(c.positions, c.direction);
        // A move that changes nothing, at an edge or with no valid position, still counts as
        // success; the returned positions tell where the selected slides are now, sorted and
        // without repeats.
        EXPECT_TRUE(moved.result);
        EXPECT_EQ(moved.positions, c.moved);
        EXPECT_EQ(TableColumn("filename"), c.names);
        EXPECT_EQ(TableColumn("id"), ids);
        EXPECT_EQ(CopyColumn(db, "filename"), c.names);
        EXPECT_TRUE(db.IsCopyCurrent());
        ExpectCopyMatchesTable(db);
    }
}

// Styles are stored as text (Default is empty text, never NULL), and restyling many rows stores
// each style once: a million rows restyled twice must not hold two million copies.
TEST_F(SlideListEditsTest, SetStylesStoresTheStyleOnceForAllRows)
{
    CSlidesDB db;
    MakeSlides(db, 1000);
    ASSERT_TRUE(db.SetStyles({0, 2, 4}, "TILE"));
    // Positions 0, 2 and 4 are styled and 1 and 3 are empty, so the column starts
    // "TILE,,TILE,,TILE"; 15 characters reach into the third style.
    EXPECT_EQ(TableColumn("style").left(15), "TILE,,TILE,,TIL");
    ExpectCopyMatchesTable(db);
    ASSERT_TRUE(db.SetStyles({2}, ""));
    // A null QByteArray must be stored as empty text just like "", which the query for NULL styles
    // below confirms.
    ASSERT_TRUE(db.SetStyles({4}, QByteArray()));
    EXPECT_EQ(TableColumn("style").left(8), "TILE,,,,");
    EXPECT_TRUE(RawRows(m_path, "select id from slides where style is null;").isEmpty());
    ExpectCopyMatchesTable(db);

    std::vector<int> all(1000);
    for (int i = 0; i < 1000; ++i)
        all[static_cast<size_t>(i)] = i;
    ASSERT_TRUE(db.SetStyles(all, "STRETCH"));
    // Measured when all rows already have one style, so only growth from further restyling counts.
    // CENTER and STRETCH are 13 characters together and fit the margin of 16; a copy for each of
    // the 1000 rows would add thousands of bytes.
    const size_t bytes = db.Table().StoredBytes();
    ASSERT_TRUE(db.SetStyles(all, "CENTER"));
    ASSERT_TRUE(db.SetStyles(all, "STRETCH"));
    EXPECT_LE(db.Table().StoredBytes(), bytes + 16);
    EXPECT_TRUE(db.IsCopyCurrent());
    ExpectCopyMatchesTable(db);
}

TEST_F(SlideListEditsTest, RemoveAllLeavesAnEmptyTableAndAnEmptyCopy)
{
    CSlidesDB db;
    MakeSlides(db, 3);
    ASSERT_TRUE(db.RemoveAll());
    EXPECT_TRUE(db.TableExists("slides"));
    EXPECT_EQ(db.Count(), 0);
    EXPECT_EQ(db.Table().GetRowCount(), 0);
    // The column names must outlast the rows, since ColumnIndex looks columns up by name in the
    // copy.
    EXPECT_EQ(db.Table().ColumnNames(), (QByteArrayList {"id", "folderpath", "filename", "style"}));
    EXPECT_TRUE(db.IsCopyCurrent());
    ExpectCopyMatchesTable(db);

    EXPECT_EQ(db.AppendPaths({"/p/a.jpg"}).added, 1);
    // Id 1, folder "/p" and name "a.jpg" run together. Unlike RemoveRows, which leaves gaps,
    // RemoveAll lets the ids start from 1 again.
    EXPECT_EQ(TableColumn("id || folderpath || filename"), "1/pa.jpg");
    ExpectCopyMatchesTable(db);
}

TEST_F(SlideListEditsTest, AppendPathsAddsExactlyTheNewRows)
{
    QList<QByteArray> many;
    for (int i = 0; i < 120; ++i)
        many.append("/pictures/event-" + QByteArray::number(i / 7) + "/IMG_" + QByteArray::number(i) + ".jpg");
    // The odd names hold a '|', bytes that are not valid UTF-8, nested folders and no folder at
    // all; they must come through byte for byte.
    const struct
    {
        const char* what;
        QList<QByteArray> paths;
    } cases[] = {
        {"odd names", {"/p/a|b.jpg", "/p/odd\xff\x01\x7f name.jpg", "/deep/er/x.png", "plain.jpg"}},
        {"more than one batch", many},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(m_path);
        CSlidesDB db;
        MakeSlides(db, 3);
        ASSERT_TRUE(db.RemoveRows({2})); // the new ids follow the largest ever given, not the count
        EXPECT_EQ(db.AppendPaths(c.paths).added, c.paths.size());

        const CSqliteTable& copy = db.Table();
        ASSERT_EQ(copy.GetRowCount(), 2 + c.paths.size());
        EXPECT_EQ(CopyColumn(db, "filename").left(4), "1,2,");
        for (int i = 0; i < c.paths.size(); ++i) {
            QByteArray folder;
            QByteArray name;
            // The expected parts come from the class's own SplitPath, so this checks that
            // AppendPaths stores the same split, not that the split itself is right.
            CSlidesDB::SplitPath(c.paths[i], folder, name);
            // Ids 1 and 2 remain in rows 0 and 1 and id 3 was removed, so path i belongs in row 2
            // + i with id 4 + i.
            const int row = 2 + i;
            EXPECT_EQ(copy.Value(row, copy.ColumnIndex("folderpath")), folder);
            EXPECT_EQ(copy.Value(row, copy.ColumnIndex("filename")), name);
            EXPECT_EQ(copy.Value(row, copy.ColumnIndex("id")), QByteArray::number(4 + i));
            EXPECT_FALSE(copy.IsNull(row, copy.ColumnIndex("style")));
            EXPECT_TRUE(copy.Value(row, copy.ColumnIndex("style")).isEmpty());
        }
        EXPECT_TRUE(db.IsCopyCurrent());
        ExpectCopyMatchesTable(db);
    }
}

// Writes that do not keep the copy in step, on this connection or from another one, make it not
// current; reading it again makes it current.
TEST_F(SlideListEditsTest, IsCopyCurrentSeesEveryWriteSinceTheRead)
{
    CSlidesDB db;
    MakeSlides(db, 3);
    CSlidesDB other;
    ASSERT_TRUE(other.Load(m_path));
    // The cases share both connections and run on the list the previous one left, so their order
    // matters; two of them are run by the second connection to show that foreign commits are
    // noticed.
    const struct
    {
        const char* what;
        std::function<bool()> write;
    } cases[] = {
        {"insert through Execute", [&] { return db.Execute("insert into slides (folderpath) values ('x');"); }},
        {"InsertSlide", [&] { return db.InsertSlide("g", "h"); }},
        {"Write", [&] { return db.Write({"a|b|"}, CSlidesDB::SlideColumns, '|', "slides", true, 0) == 1; }},
        {"a swap of the table alone", [&] { return bool(db.SwapRows(0, 1)); }},
        {"delete of every row", [&] { return db.Execute("delete from slides;"); }},
        {"RecreateTable", [&] { return bool(db.RecreateTable()); }},
        {"commit by a second connection", [&] { return other.InsertSlide("o", "p"); }},
        {"drop and create by a second connection", [&] { return bool(other.RecreateTable()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Some writes empty the list, and the swap needs two rows, so the list is filled up again
        // before the next case.
        if (db.Table().GetRowCount() < 2) {
            ASSERT_TRUE(db.AppendPaths({"/r/1", "/r/2"}));
        }
        ASSERT_TRUE(db.ReloadTable());
        // Without this starting point, the false expected after the write could be left over from
        // an earlier case.
        ASSERT_TRUE(db.IsCopyCurrent());
        ASSERT_TRUE(c.write());
        EXPECT_FALSE(db.IsCopyCurrent());
        ASSERT_TRUE(db.ReloadTable());
        EXPECT_TRUE(db.IsCopyCurrent());
    }

    // An edit on a copy that is not current reads the copy again instead of keeping a stale one.
    ASSERT_TRUE(db.AppendPaths({"/r/3", "/r/4"}));
    // The second connection's row is missing from db's copy at this point. Had RemoveRows only
    // patched its copy, "the back" would not appear at the end of it.
    ASSERT_TRUE(other.InsertSlide("behind", "the back"));
    ASSERT_TRUE(db.RemoveRows({0}));
    EXPECT_TRUE(db.IsCopyCurrent());
    EXPECT_TRUE(CopyColumn(db, "filename").endsWith(",the back"));
    ExpectCopyMatchesTable(db);
    ASSERT_TRUE(other.InsertSlide("behind", "again"));
    EXPECT_EQ(db.AppendPaths({"/r/5"}).added, 1);
    EXPECT_TRUE(CopyColumn(db, "filename").endsWith(",again,5"));
    EXPECT_TRUE(db.IsCopyCurrent());
    ExpectCopyMatchesTable(db);
    // The same rule for a row written by this very connection: SetStyles has to notice that
    // InsertSlide left the copy behind.
    ASSERT_TRUE(db.InsertSlide("own", "written.jpg"));
    ASSERT_TRUE(db.SetStyles({0}, "TILE"));
    EXPECT_TRUE(CopyColumn(db, "filename").endsWith(",5,written.jpg"));
    EXPECT_TRUE(db.IsCopyCurrent());
    ExpectCopyMatchesTable(db);
}

// A statement that fails halfway (a trigger refuses one row) rolls the whole edit back, reports the
// failure with SQLite's code and leaves the copy equal to the table.
TEST_F(SlideListEditsTest, AFailingEditRollsBackAndLeavesTheCopyEqualToTheTable)
{
    // Each edit also touches rows that the trigger lets through: the style case changes ids 1 and
    // 5 and only 5 is refused. A half-done edit would therefore show against the rows saved before
    // it.
    const struct
    {
        const char* what;
        const char* trigger;
        std::function<SqlResult(CSlidesDB&)> edit;
    } cases[] = {
        {"remove", "before delete on slides when old.id=1",
            [](CSlidesDB& db) {
                return db.RemoveRows({0, 2});
            }},
        {"move", "before update on slides when old.id=4",
            [](CSlidesDB& db) {
                const MovedRows moved = db.MoveRows({2, 3}, -1);
                // A failed move reports no new positions, so a caller has nothing to select by
                // mistake.
                EXPECT_TRUE(moved.positions.empty());
                return moved.result;
            }},
        {"style", "before update on slides when old.id=5",
            [](CSlidesDB& db) {
                return db.SetStyles({0, 4}, "TILE");
            }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(m_path);
        CSlidesDB db;
        MakeSlides(db, 5);
        // raise(abort) undoes only the failing statement and leaves the transaction open; the edit
        // must roll back itself, which the InTransaction check below verifies.
        ASSERT_TRUE(db.Execute(
            QByteArray("create trigger refuse ") + c.trigger + " begin select raise(abort, 'refused'); end;"));
        // Brings the copy up to date after the trigger was created, so the edit starts from a
        // current copy and its failure is the only thing tested.
        ASSERT_TRUE(db.ReloadTable());
        const Rows before = RawRows(m_path, "select * from slides order by id;");
        LogCapture log;
        EXPECT_STREQ(c.edit(db).CodeName(), "SQLITE_CONSTRAINT");
        EXPECT_EQ(RawRows(m_path, "select * from slides order by id;"), before);
        EXPECT_FALSE(db.Connection().InTransaction());
        EXPECT_TRUE(log.Contains("failed (SQLITE_CONSTRAINT); the slide list is read again")) << log.Text().constData();
        EXPECT_TRUE(db.IsCopyCurrent());
        ExpectCopyMatchesTable(db);
    }
}

// A list that cannot be written: each edit fails with SQLITE_READONLY, changes nothing and leaves the
// copy equal to the table, whether the connection is read-only or the file (the file's mode binds
// users other than root only).
TEST_F(SlideListEditsTest, EditsOfAReadOnlyListFailWithSqliteReadonly)
{
    const struct
    {
        const char* what;
        std::function<SqlResult(CSlidesDB&)> edit;
    } edits[] = {
        {"RemoveRows", [](CSlidesDB& db) { return db.RemoveRows({0}); }},
        {"MoveRows", [](CSlidesDB& db) { return db.MoveRows({1}, -1).result; }},
        {"SetStyles",
            [](CSlidesDB& db) {
                return db.SetStyles({0, 2}, "TILE");
            }},
        {"RemoveAll", [](CSlidesDB& db) { return db.RemoveAll(); }},
        {"SwapRows", [](CSlidesDB& db) { return db.SwapRows(0, 2); }},
    };
    for (const bool fileReadOnly : {false, true}) {
        SCOPED_TRACE(fileReadOnly ? "file without write permission" : "read-only connection");
        if (fileReadOnly && ::geteuid() == 0)
            continue;
        QFile::remove(m_path);
        {
            // The writer lives in its own block so that its connection is closed before the file
            // mode changes; db then opens the file as it is found.
            CSlidesDB writer;
            MakeSlides(writer, 3);
        }
        if (fileReadOnly) {
            ASSERT_EQ(::chmod(QFile::encodeName(m_path).constData(), 0444), 0);
        }
        CSlidesDB db;
        ASSERT_TRUE(db.Load(m_path));
        if (!fileReadOnly) {
            // query_only makes SQLite refuse writes on this connection alone, while the file
            // itself stays writable.
            ASSERT_TRUE(db.Execute("PRAGMA query_only=ON;"));
        }
        // Taken once for all the edits: none of them may change anything, so each is held against
        // the same rows.
        const Rows before = RawRows(m_path, "select * from slides order by id;");
        for (const auto& e : edits) {
            SCOPED_TRACE(e.what);
            EXPECT_STREQ(e.edit(db).CodeName(), "SQLITE_READONLY");
            EXPECT_EQ(RawRows(m_path, "select * from slides order by id;"), before);
            // A transaction left open by one failed edit would carry over into the next one, which
            // uses the same connection.
            EXPECT_FALSE(db.Connection().InTransaction());
            ExpectCopyMatchesTable(db);
        }
        ::chmod(QFile::encodeName(m_path).constData(), 0644);
    }
}

// A swap is all or nothing alone and inside a transaction the caller holds; a failing swap inside
// it undoes only its own updates.
TEST_F(SlideListEditsTest, SwapRowsNestsInsideAnOpenTransaction)
{
    for (const bool outer : {false, true}) {
        SCOPED_TRACE(outer ? "inside a transaction" : "alone");
        QFile::remove(m_path);
        CSlidesDB db;
        MakeSlides(db, 3);
        if (outer) {
            ASSERT_TRUE(db.Execute("begin transaction;"));
        }
        EXPECT_TRUE(db.SwapRows(0, 2));
        // The swap must neither commit the caller's transaction nor leave one of its own open.
        EXPECT_EQ(db.Connection().InTransaction(), outer);
        if (outer) {
            // The names are read from the file next, so the swap has to be committed first.
            ASSERT_TRUE(db.Execute("commit transaction;"));
        }
        EXPECT_EQ(TableColumn("filename"), "3,2,1");

        // Id -1 taken: the first of the three updates fails.
        if (outer) {
            ASSERT_TRUE(db.Execute("begin transaction;"));
        }
        ASSERT_TRUE(db.Execute("insert into slides (id, filename) values (-1, 'parked');"));
        EXPECT_FALSE(db.SwapRows(0, 1));
        EXPECT_EQ(db.Connection().InTransaction(), outer);
        if (outer) {
            ASSERT_TRUE(db.Execute("commit transaction;"));
        }
        // The parked row has id -1 and sorts first. That it is there at all shows that the failed
        // swap did not roll back the insert made before it in the caller's transaction, and 3,2,1
        // shows that the swap itself left no trace.
        EXPECT_EQ(TableColumn("filename"), "parked,3,2,1");
    }
}

} // namespace
