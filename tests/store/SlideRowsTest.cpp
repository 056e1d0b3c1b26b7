// Rows from outside that cannot be a slide (a path longer than the system allows, an empty path, an
// unknown style, a NUL byte) are refused one by one: logged with their line, never stored, and
// never a reason to lose the good ones.
#include "store/SlideListFile.h"
#include "store/SlideRowCheck.h"
#include "store/SlidesDB.h"
#include "tests/common/TestEnvironment.h"
#include "tests/store/StoreTestSupport.h"

#include <QFile>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using Rows = QList<QByteArrayList>;
using Fault = SlideRowCheck::Fault;

// The length is given because a text constant passed without one ends at its first NUL and would
// give an empty array.
const QByteArray kNul("\0", 1);

class SlideRowsTest : public testing::Test
{
protected:
    TempTree m_dir;
    QString m_dbPath = m_dir.Path() + QStringLiteral("/slidesdb");
    QByteArray m_root = m_dir.Root();

    Rows Slides() const { return RawRows(m_dbPath, "select folderpath, filename, style from slides order by id;"); }
};

TEST(SlideRowCheckTest, PathsAndStylesAreCheckedAtTheSystemsLimits)
{
    const QByteArray name255(255, 'n');
    // 4095 bytes: folders of at most 255 bytes each, then the name.
    QByteArray longest;
    // The loop adds 37 folders of 101 bytes with their slash, 3737 in all; one more would reach
    // 3838, so it stops. The statement after it adds a slash and 101 more bytes, then a slash and
    // the 255-byte name: 3737 + 1 + 101 + 1 + 255 = 4095.
    while (longest.size() + 101 < 3838)
        longest += "/" + QByteArray(100, 'd');
    longest += "/" + QByteArray(3838 - longest.size(), 'e') + "/" + name255;
    ASSERT_EQ(longest.size(), 4095);
    struct Case
    {
        const char* what;
        QByteArray path;
        QByteArray style;
        Fault fault;
    };
    // The total length is judged before the parts: the path of 4096 bytes ends in a name of 256,
    // yet the fault is PathTooLong. Styles must match exactly, with no change of case and no
    // trimming; an empty style is allowed.
    const Case cases[] = {
        {"plain", "/p/a.jpg", "", Fault::None},
        {"every keyword", "/p/a.jpg", "RANDOMPOSITION", Fault::None},
        {"4095 bytes, a 255-byte name", longest, "FULLBLEED", Fault::None},
        {"4096 bytes", longest + "x", "", Fault::PathTooLong},
        {"20 MB", "/" + QByteArray(20 << 20, 'a'), "", Fault::PathTooLong},
        {"a 256-byte name", "/p/" + name255 + "x", "", Fault::NameTooLong},
        {"a 256-byte folder name", "/" + name255 + "x/a.jpg", "", Fault::NameTooLong},
        {"empty", "", "TILE", Fault::EmptyPath},
        {"NUL in the path", "/p/a" + kNul + ".jpg", "", Fault::NulByte},
        {"NUL in the style", "/p/a.jpg", "TILE" + kNul, Fault::NulByte},
        {"lower case", "/p/a.jpg", "tile", Fault::UnknownStyle},
        {"a blank after it", "/p/a.jpg", "TILE ", Fault::UnknownStyle},
        {"the list's own word for none", "/p/a.jpg", "Default", Fault::UnknownStyle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SlideRowCheck::CheckPath(c.path, c.style), c.fault);
        // The same row as stored, split at its last '/'.
        QByteArray folder;
        QByteArray name;
        // The split drops the slash, which CheckRow still has to count. For the 4096-byte path,
        // folder and name are 3839 and 256 bytes, together only 4095, and without the slash the
        // fault would be NameTooLong.
        CSlidesDB::SplitPath(c.path, folder, name);
        if (!c.path.isEmpty()) {
            EXPECT_EQ(SlideRowCheck::CheckRow(folder, name, c.style), c.fault);
        }
    }
    for (const char* style : SlideRowCheck::Styles)
        EXPECT_TRUE(SlideRowCheck::IsStyle(style)) << style;
    // Found by indexing in the root folder: no folder, only a name.
    EXPECT_EQ(SlideRowCheck::CheckRow("", "a.jpg", ""), Fault::None);
    // An empty folder passes while there is a name; with both empty no path is left.
    EXPECT_EQ(SlideRowCheck::CheckRow("", "", ""), Fault::EmptyPath);
}

// Each row is one whole Import on a list that already holds one slide; "@" stands for the folder
// with the pictures a.jpg and b.jpg, "LONG" for a path of 20 MB.
TEST_F(SlideRowsTest, ImportRefusesBadLinesAndKeepsTheRest)
{
    struct Case
    {
        const char* what;
        QList<QByteArray> lines;
        bool keep;
        Rows stored; // after "old/x.jpg" when kept or nothing was written
        QList<RefusedSlide> refused;
        bool written;
    };
    const Case cases[] = {
        {"a 20 MB path on line 2 of 5", {"@/a.jpg", "LONG|TILE", "@/b.jpg|CENTER", "@/a.jpg", "@/c.jpg"}, false,
            {{"@", "a.jpg", ""}, {"@", "b.jpg", "CENTER"}, {"@", "a.jpg", "CENTER"}, {"@", "c.jpg", "CENTER"}},
            {{2, Fault::PathTooLong}}, true},
        {"the first line that is not refused must exist", {"LONG", "@/b.jpg|TILE", "@/missing.jpg"}, true,
            {{"@", "b.jpg", "TILE"}, {"@", "missing.jpg", "TILE"}}, {{1, Fault::PathTooLong}}, true},
        {"and when it does not, nothing is written", {"@/bad|tile", "@/missing.jpg", "@/a.jpg"}, false, {},
            {{1, Fault::UnknownStyle}}, false},
        {"a refused line passes no style on", {"@/a.jpg|TILE", "@/b.jpg|CENTER" + kNul, "@/b.jpg"}, true,
            {{"@", "a.jpg", "TILE"}, {"@", "b.jpg", "TILE"}}, {{2, Fault::NulByte}}, true},
        {"empty lines count as lines", {"@/a.jpg", "", "", "|STRETCH", "@/b.jpg|STRETCH"}, true,
            {{"@", "a.jpg", ""}, {"@", "b.jpg", "STRETCH"}}, {{4, Fault::EmptyPath}}, true},
        {"every line refused replaces nothing", {"LONG", "@/a.jpg|Stretch"}, false, {},
            {{1, Fault::PathTooLong}, {2, Fault::UnknownStyle}}, false},
    };
    MakeFile(m_root + "/a.jpg");
    MakeFile(m_root + "/b.jpg");
    const QByteArray longPath = "/" + QByteArray(20 << 20, 'x');

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(m_dbPath);
        CSlidesDB db;
        ASSERT_TRUE(db.Load(m_dbPath));
        ASSERT_TRUE(db.InsertSlide("old", "x.jpg"));
        QList<QByteArray> lines;
        // Each line is copied because replace changes it in place. LONG goes first, so that the
        // text of the temporary folder's path is not searched for it.
        for (QByteArray line : c.lines)
            lines.append(line.replace("LONG", longPath).replace('@', m_root));
        LogCapture log;
        const SlideImportResult result = db.Import(lines, c.keep, 50);

        Rows expected;
        if (c.keep || !c.written)
            expected.append({"old", "x.jpg", ""});
        for (QByteArrayList row : c.stored) {
            row[0].replace('@', m_root);
            expected.append(row);
        }
        EXPECT_EQ(Slides(), expected);
        EXPECT_EQ(result.ok, c.written);
        EXPECT_EQ(result.added, c.written ? c.stored.size() : 0);
        EXPECT_EQ(result.refused, c.refused.size());
        EXPECT_EQ(result.firstRefused, c.refused);
        // The window and the dialog count the same slides.
        EXPECT_EQ(db.Count(), expected.size());
        // InsertSlide does not refresh the copy, so after an import that wrote nothing it still
        // lacks the old slide. Count asks the table itself and can be checked in both cases.
        if (c.written) {
            EXPECT_EQ(db.Table().GetRowCount(), expected.size());
        }
        for (const RefusedSlide& refused : c.refused) {
            EXPECT_TRUE(
                log.Contains("WARN: CSlidesDB::Import: line " + QByteArray::number(refused.line) + " refused: "))
                << log.Text().left(2000).constData();
        }
        EXPECT_LT(log.Text().size(), 10000) << "a refused line is named, not copied into the log";
    }
}

// The tester's file: a slide list whose second line carries a 20 MB field. The four good lines are
// imported, and the list reads back whole after a restart.
TEST_F(SlideRowsTest, AnAbsurdLineInAListFileCostsOnlyThatLine)
{
    QByteArrayList pictures;
    for (const char* name : {"1.jpg", "2.jpg", "3.jpg", "4.jpg"}) {
        pictures.append(m_root + '/' + name);
        MakeFile(pictures.last());
    }
    const QString listPath = m_dir.Path() + QStringLiteral("/slides.dat");
    WriteFileBytes(listPath,
        pictures[0] + "|TILE\r\n" + m_root + "/5.jpg|" + QByteArray(20 << 20, 'S') + "\r\n" + pictures[1] + "\r\n"
            + pictures[2] + "|CENTER\r\n" + pictures[3] + "\r\n");
    {
        CSlidesDB db;
        ASSERT_TRUE(db.Load(m_dbPath));
        const SlideImportResult result = db.ImportFile(listPath, false, 50);
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.added, 4);
        EXPECT_EQ(result.firstRefused, (QList<RefusedSlide> {{2, Fault::UnknownStyle}}));
        EXPECT_EQ(db.Table().GetRowCount(), 4);
        EXPECT_EQ(db.Count(), 4);
    }
    // The first db is out of scope, so these rows come from the file and not from memory.
    CSlidesDB restarted;
    ASSERT_TRUE(restarted.Load(m_dbPath));
    EXPECT_EQ(restarted.Table().GetRowCount(), 4);
    EXPECT_FALSE(restarted.Damage());
    EXPECT_EQ(Slides(),
        (Rows {{m_root, "1.jpg", "TILE"}, {m_root, "2.jpg", "TILE"}, {m_root, "3.jpg", "CENTER"},
            {m_root, "4.jpg", "CENTER"}}));
}

TEST_F(SlideRowsTest, AddedAndFoundPathsAreCheckedLikeImportedLines)
{
    CSlidesDB db;
    ASSERT_TRUE(db.Load(m_dbPath));
    LogCapture log;
    // Faults are numbered by position in the list, from 1. The second name has 304 bytes, over the
    // limit of 255. The test creates none of these pictures: AppendPaths does not ask for the
    // first one to exist, as Import does.
    const SlideImportResult added
        = db.AppendPaths({"/p/a.jpg", "/p/" + QByteArray(300, 'n') + ".jpg", "/p/b" + kNul + ".jpg", "/p/c.jpg", ""});
    EXPECT_TRUE(added.ok);
    EXPECT_EQ(added.added, 2);
    EXPECT_EQ(added.firstRefused,
        (QList<RefusedSlide> {{2, Fault::NameTooLong}, {3, Fault::NulByte}, {5, Fault::EmptyPath}}));
    EXPECT_TRUE(log.Contains("WARN: CSlidesDB::AppendPaths: path 3 of 5 refused: a NUL byte"))
        << log.Text().constData();
    EXPECT_EQ(Slides(), (Rows {{"/p", "a.jpg", ""}, {"/p", "c.jpg", ""}}));
    EXPECT_EQ(db.Table().GetRowCount(), 2);
    // AppendPaths brings the copy up to date itself; no reload is needed here.
    EXPECT_TRUE(db.IsCopyCurrent());

    // With its only path refused the call has nothing to store, which counts as failure, while the
    // call above succeeded despite three refusals.
    const SlideImportResult none = db.AppendPaths({"/" + QByteArray(5000, 'p')});
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.added, 0);
    EXPECT_EQ(none.refused, 1);

    // Indexing's insert: refused rows give false and leave the table alone.
    EXPECT_FALSE(db.InsertSlide("/p", QByteArray(256, 'n')));
    QByteArray deep;
    // Each folder name has 200 bytes and is allowed by itself, so only the total length can be at
    // fault once /a.jpg is added.
    while (deep.size() < SlideRowCheck::MaxPathBytes)
        deep += "/" + QByteArray(200, 'd');
    EXPECT_FALSE(db.InsertSlide(deep, "a.jpg"));
    EXPECT_FALSE(db.InsertSlide("/p", "a.jpg", "tile"));
    EXPECT_FALSE(db.InsertSlide("/p", "a" + kNul));
    EXPECT_TRUE(db.InsertSlide("/p", "d.jpg", "ALIGN"));
    EXPECT_EQ(db.Count(), 3);
    EXPECT_TRUE(log.Contains("WARN: CSlidesDB::InsertSlide: /p/a.jpg refused: an unknown style \"tile\""))
        << log.Text().constData();
}

// Rows an older program (or another tool) left in the file that the copy cannot hold as they are:
// the load still succeeds, every row keeps its place, and only those values are held empty.
TEST_F(SlideRowsTest, ALoadHoldsValuesNoSlideCanHaveEmptyAndKeepsTheirRows)
{
    {
        CSlidesDB db;
        ASSERT_TRUE(db.Load(m_dbPath));
    }
    const QByteArray huge(20 << 20, 'h');
    // One value for a raw insert. The kind picks the SQLite bind call; numbers are kept as text in
    // bytes and converted there, and Null ignores bytes.
    struct Value
    {
        enum Kind { Text, Blob, Null, Integer, Real } kind;
        QByteArray bytes;
    };
    const QList<QList<Value>> rows = {
        {{Value::Text, "/p"}, {Value::Text, "1.jpg"}, {Value::Text, "TILE"}},
        {{Value::Text, huge}, {Value::Text, "2.jpg"}, {Value::Text, ""}},
        {{Value::Text, "/p"}, {Value::Blob, huge}, {Value::Text, ""}},
        {{Value::Null, {}}, {Value::Text, "4.jpg"}, {Value::Null, {}}},
        {{Value::Blob, "/p"}, {Value::Integer, "42"}, {Value::Real, "1.5"}},
        {{Value::Text, "/p"}, {Value::Text, "6.jpg"}, {Value::Text, QByteArray(5000, 's')}},
        {{Value::Text, "/p"}, {Value::Text, QByteArray(300, 'n')}, {Value::Text, "CENTER"}},
        {{Value::Text, "/p"}, {Value::Text, "8.jpg"}, {Value::Text, ""}},
    };
    // The rows go in through SQLite directly because InsertSlide would refuse the bad ones.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(m_dbPath).constData(), &raw), SQLITE_OK);
    for (const QList<Value>& row : rows) {
        sqlite3_stmt* insert = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(
                      raw, "insert into slides (folderpath, filename, style) values (?,?,?);", -1, &insert, nullptr),
            SQLITE_OK);
        // A Null value gets no bind call, since a parameter left unbound is NULL. SQLITE_STATIC
        // means that SQLite makes no copy of its own; rows outlives each statement, so the bytes
        // stay valid until it is finalized.
        for (int c = 0; c < 3; ++c) {
            const Value& v = row[c];
            const int at = c + 1;
            if (v.kind == Value::Text)
                sqlite3_bind_text(insert, at, v.bytes.constData(), static_cast<int>(v.bytes.size()), SQLITE_STATIC);
            else if (v.kind == Value::Blob)
                sqlite3_bind_blob(insert, at, v.bytes.constData(), static_cast<int>(v.bytes.size()), SQLITE_STATIC);
            else if (v.kind == Value::Integer)
                sqlite3_bind_int64(insert, at, v.bytes.toLongLong());
            else if (v.kind == Value::Real)
                sqlite3_bind_double(insert, at, v.bytes.toDouble());
        }
        EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_finalize(insert);
    }
    sqlite3_close(raw);

    LogCapture log;
    CSlidesDB db;
    ASSERT_TRUE(db.Load(m_dbPath));
    EXPECT_FALSE(db.Damage());
    const CSqliteTable& copy = db.Table();
    ASSERT_EQ(copy.GetRowCount(), 8);
    EXPECT_EQ(db.Count(), 8);
    using Held = CSqliteTable::HeldEmptyValue;
    // Each entry gives the row from 0, the column with folderpath as 1, and the size found. The
    // 300-byte name is over the limit for a name, though its path would be short enough. The name
    // 2.jpg is emptied along with its folder but is not listed.
    EXPECT_EQ(
        copy.HeldEmpty(), (std::vector<Held> {{1, 1, huge.size()}, {2, 2, huge.size()}, {5, 3, 5000}, {6, 2, 300}}));
    const auto cell = [&](int row, const char* column) { return copy.Value(row, copy.ColumnIndex(column)); };
    // A row that lost half its path loses all of it: "/2.jpg" would be another picture.
    EXPECT_EQ(cell(1, "folderpath") + '/' + cell(1, "filename"), "/");
    // Held empty is not the same as NULL: row 3 below came in as NULL and stays so.
    EXPECT_FALSE(copy.IsNull(1, copy.ColumnIndex("folderpath")));
    EXPECT_EQ(cell(2, "folderpath") + '/' + cell(2, "filename"), "/");
    EXPECT_EQ(cell(6, "folderpath") + '/' + cell(6, "filename") + '|' + cell(6, "style"), "/|CENTER");
    EXPECT_TRUE(copy.IsNull(3, copy.ColumnIndex("folderpath")));
    EXPECT_EQ(cell(4, "folderpath") + '/' + cell(4, "filename") + '|' + cell(4, "style"), "/p/42|1.5");
    EXPECT_EQ(cell(5, "style"), "");
    EXPECT_EQ(cell(7, "filename"), "8.jpg");
    // The file holds two values of 20 MB, so a bound of 10000 bytes shows that they were not kept.
    EXPECT_LT(copy.StoredBytes(), 10000u);

    // Once per row, naming the id, the value and what becomes of the slide.
    const QByteArray text = log.Text();
    // Ids 2, 3 and 7 each end up without folder and name but are logged once; id 6 makes the
    // fourth.
    EXPECT_EQ(text.count("held empty"), 4) << text.constData();
    EXPECT_TRUE(text.contains(
        "WARN: CSlidesDB: slide list row id 2 (slide 2): folderpath of 20971520 bytes held empty, too long for a path "
        "or a style; the slide is skipped"))
        << text.constData();
    EXPECT_TRUE(text.contains("row id 6 (slide 6): style of 5000 bytes held empty, too long for a path or a style; "
                              "the default style is used"));

    // Export leaves those rows out rather than write lines that cannot be imported.
    const QString listPath = m_dir.Path() + QStringLiteral("/slides.dat");
    // Ids 2, 3, 6 and 7 had a value held empty and are missing from the file, id 6 too, although
    // its path was short enough. The NULL folder of id 4 counts as empty before the slash, so its
    // line starts with /4.jpg.
    ASSERT_TRUE(ExportSlides(db, listPath));
    EXPECT_EQ(ReadFileBytes(listPath), "/p/1.jpg|TILE\r\n/4.jpg|\r\n/p/42|1.5\r\n/p/8.jpg|\r\n");
}

} // namespace
