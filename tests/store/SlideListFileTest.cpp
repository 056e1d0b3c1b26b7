/*
 * Checks slide lists as plain files: what an export writes byte for byte, what an import makes of
 * such lines, and how CCSVFile pads and saves its rows. Each test gets its own temporary folder
 * for the database and the list file. Stored slides are queried from the database and written
 * lists are compared as raw bytes, so the in-memory copy alone cannot satisfy a check.
 */
#include "store/SlideListFile.h"
#include "store/CSVFile.h"
#include "store/SlidesDB.h"
#include "tests/common/TestEnvironment.h"
#include "tests/store/StoreTestSupport.h"

#include <QFile>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Rows = QList<QByteArrayList>;

class SlideListFileTest : public testing::Test
{
protected:
    TempTree m_dir;
    QString m_dbPath = m_dir.Path() + QStringLiteral("/slidesdb");
    QString m_listPath = m_dir.Path() + QStringLiteral("/slides.dat");
    QByteArray m_root = m_dir.Root();

    Rows Slides() const { return RawRows(m_dbPath, "select folderpath, filename, style from slides order by id;"); }
};

TEST_F(SlideListFileTest, ExportWritesOneLinePerSlideInIdOrder)
{
    CSlidesDB db;
    ASSERT_TRUE(db.Load(m_dbPath));
    db.InsertSlide("/pics", "a.jpg");
    db.InsertSlide("/pics", "b.jpg", "TILE");
    db.InsertSlide("/pics/caf\xE9", "\xF0\x9F\x8C\x85 O'Brien.jpg", "CENTER");
    db.InsertSlide("/pics", "bar|name.jpg");
    db.InsertSlide("/pics", "line\nbreak.jpg");
    db.InsertSlide("/pics", "c.jpg");
    // InsertSlide does not refresh the in-memory copy, and SwapRows takes row positions in that
    // copy, so the reload has to come first. The swap then puts b.jpg ahead of a.jpg in the file.
    ASSERT_TRUE(db.ReloadTable());
    ASSERT_TRUE(db.SwapRows(0, 1));

    LogCapture log(1);
    // Lines without a style still end in a bar. Without it c.jpg, which follows a CENTER line,
    // would take over CENTER when the list is imported.
    ASSERT_TRUE(ExportSlides(db, m_listPath));
    // Rows whose path would break the line format are left out (and logged), not written wrongly.
    EXPECT_EQ(ReadFileBytes(m_listPath),
        "/pics/b.jpg|TILE\r\n/pics/a.jpg|\r\n/pics/caf\xE9/\xF0\x9F\x8C\x85 O'Brien.jpg|CENTER\r\n/pics/c.jpg|\r\n");
    EXPECT_TRUE(log.Contains("WARN: ExportSlides: skipped /pics/bar|name.jpg"));
    EXPECT_TRUE(log.Contains("WARN: ExportSlides: skipped /pics/line"));
}

TEST_F(SlideListFileTest, ImportFileReadsTheNonEmptyLines)
{
    const QByteArray a = m_root + "/a.jpg";
    const QByteArray odd = m_root + "/\xFF odd.jpg";
    MakeFile(a);
    MakeFile(odd);
    // CR LF and lone LF both end lines; empty lines are skipped, a line of blanks is not empty.
    WriteFileBytes(m_listPath, a + "|TILE\r\n\r\n" + odd + "\n\n   \r\n" + a + "|\n");

    CSlidesDB db;
    ASSERT_TRUE(db.Load(m_dbPath));
    ASSERT_TRUE(db.ImportFile(m_listPath, false, 50));
    // The second path has no bar and takes TILE from the line before. The three blanks hold no
    // slash, so they become both folder and name, again with TILE. The last line has a bar with
    // nothing after it, which sets the style back to empty.
    EXPECT_EQ(Slides(),
        (Rows {{m_root, "a.jpg", "TILE"}, {m_root, "\xFF odd.jpg", "TILE"}, {"   ", "   ", "TILE"},
            {m_root, "a.jpg", ""}}));
    EXPECT_EQ(db.Table().GetRowCount(), 4);

    // Export, then import into an emptied list: the same slides come back.
    ASSERT_TRUE(ExportSlides(db, m_listPath));
    const Rows before = Slides();
    ASSERT_TRUE(db.ImportFile(m_listPath, false, 50));
    EXPECT_EQ(Slides(), before);

    // A list that cannot be read leaves the slides alone, even when they were to be replaced.
    EXPECT_FALSE(db.ImportFile(m_dir.Path() + QStringLiteral("/gone.dat"), false, 50));
    EXPECT_FALSE(db.ImportFile(m_dir.Path(), false, 50));
    EXPECT_EQ(Slides(), before);

    // A list whose first picture is missing adds nothing, though later lines are valid.
    WriteFileBytes(m_listPath, m_root + "/missing.jpg\r\n" + a + "\r\n");
    ASSERT_FALSE(db.ImportFile(m_listPath, true, 50));
    EXPECT_EQ(Slides(), before);
}

TEST_F(SlideListFileTest, WriteLinesReplacesTheFileWhole)
{
    WriteFileBytes(m_listPath, "old content that is longer than the new one\r\n");
    ASSERT_TRUE(WriteLines(m_listPath, {"one", "", "tw\xC3\xB6"}));
    EXPECT_EQ(ReadFileBytes(m_listPath), "one\r\n\r\ntw\xC3\xB6\r\n");

    LogCapture log(0);
    EXPECT_FALSE(WriteLines(m_dir.Path() + QStringLiteral("/no/such/folder/list.dat"), {"x"}));
    EXPECT_TRUE(log.Contains("ERROR: WriteLines: cannot write "));

    // The old file stays whole when the new one cannot be written.
    if (::geteuid() != 0) {
        ::chmod(m_root.constData(), 0500);
        // The mode forbids new entries in the folder but not writing to the existing file, so the
        // refusal shows that WriteLines has to create a file there first.
        EXPECT_FALSE(WriteLines(m_listPath, {"new"}));
        ::chmod(m_root.constData(), 0700);
        EXPECT_EQ(ReadFileBytes(m_listPath), "one\r\n\r\ntw\xC3\xB6\r\n");
    } else {
        std::printf("note: running as root, which writes into a read-only folder; that check is skipped\n");
    }
}

TEST_F(SlideListFileTest, FolderListFieldsArePaddedToTheColumnCount)
{
    WriteFileBytes(m_listPath, "/photos|true|false\r\n/only/path\r\n\r\n/x|TRUE|true|extra\r\n/end|\r\n");
    CCSVFile csv;
    ASSERT_TRUE(csv.Open(m_listPath, "|", 3));
    ASSERT_EQ(csv.GetRowCount(), 4);

    struct Case
    {
        int row, column;
        QByteArray value;
    };
    // Row 2 keeps its fourth field although three columns were asked for; a field or row past the
    // end reads as empty.
    const Case cases[] = {
        {0, 0, "/photos"},
        {0, 1, "true"},
        {0, 2, "false"},
        {1, 0, "/only/path"},
        {1, 1, ""},
        {1, 2, ""},
        {2, 1, "TRUE"},
        {2, 3, "extra"},
        {2, 4, ""},
        {3, 1, ""},
        {3, 2, ""},
        {9, 0, ""},
    };
    LogCapture log;
    for (const Case& c : cases)
        EXPECT_EQ(csv.GetRow(c.row, c.column), c.value) << c.row << "," << c.column;
    EXPECT_TRUE(log.Contains("GetRow(0,0) -> /photos\r\n"));

    // Changed rows are padded too: SetRow with one field is saved as /end||, and the added row
    // gets an empty middle field.
    csv.SetField(1, 1, "true");
    csv.SetRow(3, {"/end"});
    const int added = csv.AddRow();
    csv.SetField(added, 0, "/new \xFF");
    csv.SetField(added, 2, "true");
    ASSERT_TRUE(csv.Save());
    EXPECT_EQ(ReadFileBytes(m_listPath),
        "/photos|true|false\r\n/only/path|true|\r\n/x|TRUE|true|extra\r\n/end||\r\n/new \xFF||true\r\n");

    CCSVFile missing;
    // Unlike ImportFile, opening a missing file succeeds and gives no rows.
    EXPECT_TRUE(missing.Open(m_dir.Path() + QStringLiteral("/absent.dat"), "|", 3));
    EXPECT_EQ(missing.GetRowCount(), 0);

    // There is one field more than there are separators, so even an empty text gives one field.
    EXPECT_EQ(CCSVFile::Split("", "|"), (QList<QByteArray> {""}));
    EXPECT_EQ(CCSVFile::Split("a|", "|"), (QList<QByteArray> {"a", ""}));
    EXPECT_EQ(CCSVFile::Split("|a||b", "|"), (QList<QByteArray> {"", "a", "", "b"}));
}

} // namespace
