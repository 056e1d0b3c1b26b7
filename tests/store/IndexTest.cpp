#include "store/CSVFile.h"
#include "store/EventLoopProgressView.h"
#include "store/IndexCriteria.h"
#include "store/IndexProgress.h"
#include "store/IndexRun.h"
#include "store/SlidesDB.h"
#include "tests/common/TestEnvironment.h"
#include "tests/common/WaitFor.h"
#include "tests/store/StoreTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Rows = QList<QByteArrayList>;

// A windowless view that remembers every text line it was given and when.
class RecordingView : public CEventLoopProgressView
{
public:
    struct Line
    {
        QString text;
        // Milliseconds since the view was constructed, on the same clock as m_closedAt, so the two
        // can be compared.
        qint64 ms;
    };
    QList<Line> m_lines;
    QElapsedTimer m_clock;
    qint64 m_closedAt = -1;

    RecordingView() { m_clock.start(); }
    void SetTextLine(const QString& text) override
    {
        // The tests also read m_textLine, which is not set here, so the call to the base class has
        // to stay.
        CEventLoopProgressView::SetTextLine(text);
        m_lines.append({text, m_clock.elapsed()});
    }
    void Close() override
    {
        m_closedAt = m_clock.elapsed();
        CEventLoopProgressView::Close();
    }
    // Time of the first line with exactly this text, or -1 if it was not shown. Callers check for
    // -1 before they subtract two of these times.
    qint64 FirstShown(const QString& text) const
    {
        for (const Line& line : m_lines) {
            if (line.text == text)
                return line.ms;
        }
        return -1;
    }
};

// Hands a pass a view that outlives it, so its figures can be read afterwards.
class ForwardingView : public IIndexProgressView
{
public:
    // Holds only a reference, so the view must outlive the pass. The closed flag is optional and
    // may be null.
    ForwardingView(RecordingView& view, std::atomic_bool* closed = nullptr)
        : m_view(view)
        , m_closed(closed)
    {
    }
    void SetTitle(const QString& t) override { m_view.SetTitle(t); }
    void SetTextLine(const QString& t) override { m_view.SetTextLine(t); }
    void SetBar(int p) override { m_view.SetBar(p); }
    void SetLabels(const QString& l, const QString& r, const QString& c) override { m_view.SetLabels(l, r, c); }
    void SetCancelEnabled(bool e) override { m_view.SetCancelEnabled(e); }
    void SetCancelHandler(std::function<void()> h) override { m_view.SetCancelHandler(std::move(h)); }
    void RunModal() override { m_view.RunModal(); }
    void Close() override
    {
        // Raised before the view closes, so that a slide found from this moment on counts as one
        // found after the close.
        if (m_closed)
            *m_closed = true;
        m_view.Close();
    }

private:
    RecordingView& m_view;
    std::atomic_bool* m_closed;
};

class IndexTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Static because QCoreApplication keeps references to argc and argv.
        static int argc = 1;
        static char name[] = "test_store_index";
        static char* argv[] = {name, nullptr};
        if (QCoreApplication::instance() == nullptr)
            new QCoreApplication(argc, argv); // lives for the whole test binary
    }

    // Must stay the first member: the two paths below are built from it, and members are
    // initialised in the order of declaration.
    TempTree m_tree;
    QString m_dbPath = m_tree.Path() + QStringLiteral("/slidesdb");
    QByteArray m_pics = m_tree.Root() + "/pics";

    void SetUp() override { ASSERT_EQ(::mkdir(m_pics.constData(), 0755), 0); }
    // Creates one level only, so "one" has to be made before "one/sub".
    QByteArray Folder(const QByteArray& relative) const
    {
        const QByteArray path = m_pics + '/' + relative;
        ::mkdir(path.constData(), 0755);
        return path;
    }
    void Files(const QByteArray& folder, int count, const char* suffix = ".jpg") const
    {
        for (int i = 0; i < count; ++i)
            MakeFile(folder + "/" + QByteArray::number(i) + suffix);
    }
    // Reads the file by its path instead of the in-memory table, in id order, which is the order
    // of insertion.
    Rows Slides() const { return RawRows(m_dbPath, "select folderpath, filename, style from slides order by id;"); }
};

TEST(IndexProgressValuesTest, BarFillsOncePerThousandFiles)
{
    struct Case
    {
        int indexed, bar;
        const char *left, *right, *counter;
    };
    const Case cases[] = {
        {0, 0, "0", "1000", "Indexed: 0"},
        {9, 0, "0", "1000", "Indexed: 9"},
        {999, 99, "0", "1000", "Indexed: 999"},
        {1000, 0, "1000", "2000", "Indexed: 1000"},
        {2500, 50, "2000", "3000", "Indexed: 2500"},
        {123456, 45, "123000", "124000", "Indexed: 123456"},
    };
    for (const Case& c : cases) {
        // The bar is the part below a full thousand, divided by ten and rounded down: 123456
        // leaves 456, which gives 45, between the labels 123000 and 124000. At exactly 1000 the
        // bar starts again at 0 and both labels move on.
        const IndexProgressValues v = ProgressValuesFor(c.indexed);
        EXPECT_EQ(v.bar, c.bar) << c.indexed;
        EXPECT_EQ(v.left, QLatin1String(c.left));
        EXPECT_EQ(v.right, QLatin1String(c.right));
        EXPECT_EQ(v.counter, QLatin1String(c.counter));
    }
}

// One pass over a folder tree of 2500 files, followed from the filter string to the final figures,
// the rows and the log lines.
TEST_F(IndexTest, ProgressViewEndsWithTheCountOfTheFolder)
{
    const QByteArray big = Folder("big");
    Files(big, 2500);
    CSlidesDB db;
    ASSERT_TRUE(db.Load(m_dbPath));

    RecordingView view;
    IndexCriteria criteria;
    criteria.folder = m_pics;
    criteria.filter = "*.bmp;*.gif; *.jpg";
    criteria.searchSubFolders = true;
    criteria.owner = &db;
    IndexCallbacks::Install(criteria);
    CIndexSlides indexer([&view] { return std::make_unique<ForwardingView>(view); });
    // The indexer counts into this same criteria object, as the check of criteria.indexed after
    // the pass shows, so it has to stay alive until Index returns.
    indexer.SetOptions(criteria);
    // The filter is split at each ';' and the blank before "*.jpg" is dropped; with the blank
    // kept, that pattern would match none of these files.
    EXPECT_EQ(indexer.Filters(), (QList<QByteArray> {"*.bmp", "*.gif", "*.jpg"}));
    LogCapture log;
    indexer.Index();

    EXPECT_EQ(view.m_title, QStringLiteral("Indexing Slides"));
    EXPECT_EQ(view.m_lines.value(0).text, QStringLiteral("..."));
    // The line shows the folder in which files were found, not the parent folder the search began
    // in.
    EXPECT_EQ(view.m_textLine, QString::fromUtf8(big));
    EXPECT_EQ(view.m_counter, QStringLiteral("Indexed: 2500"));
    EXPECT_EQ(view.m_left, QStringLiteral("2000"));
    EXPECT_EQ(view.m_right, QStringLiteral("3000"));
    EXPECT_EQ(view.m_bar, 50);
    EXPECT_TRUE(view.m_closeRequested);
    EXPECT_EQ(criteria.indexed, 2500);
    // The in-memory table already holds the new rows when Index returns; the test does not reload
    // it.
    EXPECT_EQ(db.Table().GetRowCount(), 2500);
    EXPECT_TRUE(log.Contains("CFileSearch::Search(" + m_pics + ") m_bSearchSubFolder=TRUE"));
    EXPECT_TRUE(log.Contains("CSlidesDB.Write(), 2500 inserts, ")) << "one rate line for the pass";
    EXPECT_FALSE(log.Contains("CSlidesDB.Write(), 1 inserts, "));
    EXPECT_TRUE(log.Contains("Returning from CIndexSlides::Index"));
}

// Cancel after 300 files: the stop flag ends the walk, the rows so far are committed and kept, the
// view shows the cancel texts in order and closes only after the worker has returned.
TEST_F(IndexTest, CancelKeepsTheRowsWrittenSoFar)
{
    const QByteArray folder = Folder("many");
    Files(folder, 1000);
    CSlidesDB db;
    ASSERT_TRUE(db.Load(m_dbPath));
    db.InsertSlide("/old", "kept.jpg");

    RecordingView view;
    std::atomic_int insertsAfterClose {0};
    std::atomic_bool closed {false};
    std::atomic<qint64> workerReturnedAt {-1};
    int countDuringPass = -1;
    int reloadDuringPass = -1;
    IndexCriteria criteria;
    criteria.folder = m_pics;
    criteria.filter = "*.jpg";
    criteria.searchSubFolders = true;
    criteria.owner = &db;
    IndexCallbacks::Install(criteria);
    criteria.onSlideFound = [&](IndexCriteria& c) {
        if (closed)
            ++insertsAfterClose;
        IndexCallbacks::OnSlideFound(c);
        if (c.indexed == 300) {
            // The user presses Cancel now; the worker waits until the flag is up and then lingers,
            // so the view has to wait for it in rounds.
            QMetaObject::invokeMethod(
                qApp,
                [&] {
                    // The user interface reads its own connection meanwhile (the tray's Slides):
                    // it sees the committed rows only, not the pass's open transaction.
                    countDuringPass = db.Count();
                    reloadDuringPass = db.ReloadTable() ? db.Table().GetRowCount() : -1;
                    view.RequestCancel();
                },
                Qt::QueuedConnection);
            WaitFor(
                [&] { return c.progress->IsStopRequested(); }, std::chrono::seconds(20), std::chrono::milliseconds(1));
            QThread::msleep(1200);
        }
    };
    criteria.onWorkerEnd = [&](IndexCriteria& c) {
        IndexCallbacks::OnWorkerEnd(c);
        workerReturnedAt = view.m_clock.elapsed();
    };
    CIndexSlides indexer([&view, &closed] { return std::make_unique<ForwardingView>(view, &closed); });
    indexer.SetOptions(criteria);
    indexer.Index();

    EXPECT_EQ(criteria.indexed, 300);
    EXPECT_EQ(countDuringPass, 1);
    EXPECT_EQ(reloadDuringPass, 1);
    EXPECT_EQ(db.Count(), 301);
    EXPECT_EQ(db.Table().GetRowCount(), 301);
    EXPECT_EQ(insertsAfterClose, 0);
    EXPECT_FALSE(view.m_cancelEnabled);

    const qint64 cancelled = view.FirstShown(QStringLiteral("Operation cancelled. Please wait..."));
    const qint64 waiting = view.FirstShown(QStringLiteral("Please wait..."));
    ASSERT_GE(cancelled, 0);
    ASSERT_GE(waiting, 0);
    EXPECT_GE(waiting - cancelled, CIndexProgress::CancelRoundMs - 50);
    EXPECT_GE(view.m_closedAt, workerReturnedAt.load());
    EXPECT_EQ(view.m_lines.last().text, QStringLiteral("Please wait...")) << "the folder line came back after cancel";
    EXPECT_EQ(IntegrityCheck(m_dbPath), "ok");
}

// The run over the folder list: only rows enabled with exactly "true", subfolders only with
// exactly "true", replace or append.
TEST_F(IndexTest, RunIndexesTheEnabledFolderRows)
{
    const QByteArray one = Folder("one");
    const QByteArray sub = Folder("one/sub");
    const QByteArray two = Folder("two");
    const QByteArray off = Folder("off");
    MakeFile(one + "/a.JPG");
    MakeFile(one + "/a.jpeg");
    MakeFile(one + "/O'Brien.jpg");
    MakeFile(sub + "/deep.jpg");
    MakeFile(two + "/b.jpg");
    MakeFile(off + "/never.jpg");
    // The folder "off" is listed three times, each time not enabled for another reason: "TRUE" in
    // capitals, no flags at all, and "false". All three still become rows, so the list has six
    // entries, of which three are run.
    WriteFileBytes(m_tree.Path() + QStringLiteral("/locationdatabase.dat"),
        one + "|true|true\r\n" + two + "|true|false\r\n" + off + "|TRUE|true\r\n" + off + "\r\n" + off
            + "|false|true\r\n" + m_pics + "/missing|true|true\r\n");
    CCSVFile list;
    ASSERT_TRUE(list.Open(m_tree.Path() + QStringLiteral("/locationdatabase.dat"), "|", 3));
    const QList<IndexFolderRow> rows = FolderRowsFromList(list);
    ASSERT_EQ(rows.size(), 6);

    CSlidesDB db;
    ASSERT_TRUE(db.Load(m_dbPath));
    db.InsertSlide("/old", "x.jpg");
    int views = 0;
    // Called once for each pass, which makes the number of views the number of passes.
    const auto makeView = [&views] {
        ++views;
        return std::make_unique<CEventLoopProgressView>();
    };
    // "a.JPG" belongs here because the filter ignores case; "a.jpeg" does not match "*.jpg". A set
    // is used because the order of files within a folder is not fixed.
    const std::set<QByteArrayList> expected
        = {{one, "a.JPG", ""}, {one, "O'Brien.jpg", ""}, {sub, "deep.jpg", ""}, {two, "b.jpg", ""}};

    // Append: the old row stays first, the new ones follow.
    EXPECT_EQ(IndexFolderRows(db, rows, "*.jpg", false, makeView), 4);
    EXPECT_EQ(views, 3); // one pass per enabled row, the missing folder included
    Rows appended = Slides();
    ASSERT_EQ(appended.size(), 5);
    // Takes the old row out as well, so the set comparison below covers the four new rows only.
    EXPECT_EQ(appended.takeFirst(), (QByteArrayList {"/old", "x.jpg", ""}));
    EXPECT_EQ(std::set<QByteArrayList>(appended.begin(), appended.end()), expected);
    EXPECT_EQ(appended.last(), (QByteArrayList {two, "b.jpg", ""})) << "rows follow the order of the list";

    // Append again: duplicates are not looked for.
    EXPECT_EQ(IndexFolderRows(db, rows, "*.jpg", false, makeView), 4);
    // 5 rows from before plus the same 4 once more.
    EXPECT_EQ(db.Count(), 9);

    // Replace: ids start again at 1.
    EXPECT_EQ(IndexFolderRows(db, rows, "*.jpg", true, makeView), 4);
    const Rows replaced = Slides();
    EXPECT_EQ(std::set<QByteArrayList>(replaced.begin(), replaced.end()), expected);
    // A plain delete of the rows would not be enough for this: the numbering has to start over
    // too, so four rows get exactly the ids 1 to 4.
    EXPECT_EQ(RawRows(m_dbPath, "select min(id), max(id) from slides;"), (Rows {{"1", "4"}}));
    EXPECT_EQ(db.Table().GetRowCount(), 4);
}

// A found file reaches its row as the walk saw it: the folder without the trailing '/' it was
// named with, and the name byte for byte, whatever a slide list line could not carry.
TEST_F(IndexTest, FolderAndNameReachTheRowAsFound)
{
    const QByteArray odd = Folder("odd");
    // '|' separates the fields of a slide list line, a line break ends it, "\xE9" alone is not
    // valid UTF-8, and the apostrophe is the SQL string delimiter. Each would be damaged by a
    // detour through text lines, a QString or unescaped SQL.
    const QByteArrayList names = {"bar|name.jpg", "line\nbreak.jpg", "caf\xE9.jpg", "O'Brien.jpg"};
    for (const QByteArray& name : names)
        MakeFile(odd + '/' + name);
    CSlidesDB db;
    ASSERT_TRUE(db.Load(m_dbPath));
    // Two trailing slashes, so removing just one would still leave a folder that differs from the
    // expected one.
    const QList<IndexFolderRow> rows = {{odd + "//", "true", "false"}};
    EXPECT_EQ(IndexFolderRows(db, rows, "*.jpg", true, [] { return std::make_unique<CEventLoopProgressView>(); }), 4);
    const Rows found = Slides();
    std::set<QByteArrayList> expected;
    for (const QByteArray& name : names)
        expected.insert({odd, name, ""});
    EXPECT_EQ(std::set<QByteArrayList>(found.begin(), found.end()), expected);
}

// The rows go in several to a statement: across batches, a batch cut short by the end of the pass
// and a subfolder in the middle of a folder, the ids follow the walk exactly (each folder in a file
// manager's order, a subfolder's rows where the subfolder stands).
TEST_F(IndexTest, RowsFollowTheWalkAcrossBatches)
{
    const QByteArray middle = Folder("p50 more");
    for (int i = 0; i < 150; ++i)
        MakeFile(m_pics + "/p" + QByteArray::number(i) + ".jpg");
    for (int i = 0; i < 70; ++i)
        MakeFile(middle + "/q" + QByteArray::number(i) + ".jpg");
    Rows expected;
    for (int i = 0; i < 150; ++i) {
        if (i == 50) {
            for (int j = 0; j < 70; ++j)
                expected.append(
                    {QByteArray::number(expected.size() + 1), middle, "q" + QByteArray::number(j) + ".jpg"});
        }
        expected.append({QByteArray::number(expected.size() + 1), m_pics, "p" + QByteArray::number(i) + ".jpg"});
    }
    static_assert(CSlidesDB::SlideBatch < 150 && 220 % CSlidesDB::SlideBatch != 0);

    CSlidesDB db;
    ASSERT_TRUE(db.Load(m_dbPath));
    const QList<IndexFolderRow> rows = {{m_pics, "true", "true"}};
    EXPECT_EQ(IndexFolderRows(db, rows, "*.jpg", true, [] { return std::make_unique<CEventLoopProgressView>(); }), 220);
    EXPECT_EQ(RawRows(m_dbPath, "select id, folderpath, filename from slides order by id;"), expected);
    EXPECT_EQ(db.Table().GetRowCount(), 220);
}

// A row that SQLite will not store (here a trigger refuses it) fails alone: the rest of its batch is
// written in order, the failure is logged, and the count says what was written.
TEST_F(IndexTest, ARowThatCannotBeWrittenFailsAlone)
{
    for (int i = 0; i < 100; ++i)
        MakeFile(m_pics + "/" + QByteArray::number(i) + ".jpg");
    CSlidesDB db;
    ASSERT_TRUE(db.Load(m_dbPath));
    ASSERT_TRUE(db.Execute("create trigger refuse before insert on slides when new.filename = '10.jpg' "
                           "begin select raise(abort, 'refused by the test'); end;"));
    LogCapture log;
    const QList<IndexFolderRow> rows = {{m_pics, "true", "false"}};
    EXPECT_EQ(IndexFolderRows(db, rows, "*.jpg", false, [] { return std::make_unique<CEventLoopProgressView>(); }), 99);
    Rows expected;
    for (int i = 0; i < 100; ++i) {
        if (i != 10)
            expected.append({m_pics, QByteArray::number(i) + ".jpg", ""});
    }
    EXPECT_EQ(Slides(), expected);
    EXPECT_TRUE(log.Contains("refused by the test")) << log.Text().constData();
    EXPECT_TRUE(log.Contains("CSlidesDB.Write(), 99 inserts, ")) << log.Text().constData();
}

// A picture deeper than the system's path limit can be walked to but never opened by its path: it
// is refused (and logged), its neighbours are indexed, and the count says what was written.
TEST_F(IndexTest, APictureBeyondThePathLimitIsRefused)
{
    const QByteArray top = Folder("top");
    MakeFile(top + "/near.jpg");
    // Built with descriptors: the path is longer than the calls that take paths accept.
    int fd = ::open(top.constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    const QByteArray level(200, 'd');
    for (int depth = 0; depth < 21; ++depth) {
        ASSERT_EQ(::mkdirat(fd, level.constData(), 0755), 0);
        const int next = ::openat(fd, level.constData(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    const int far = ::openat(fd, "far.jpg", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(far, 0);
    ::close(far);
    ::close(fd);

    CSlidesDB db;
    ASSERT_TRUE(db.Load(m_dbPath));
    LogCapture log;
    const QList<IndexFolderRow> rows = {{top, "true", "true"}};
    EXPECT_EQ(IndexFolderRows(db, rows, "*.jpg", true, [] { return std::make_unique<CEventLoopProgressView>(); }), 1);
    EXPECT_EQ(Slides(), (Rows {{top, "near.jpg", ""}}));
    EXPECT_TRUE(log.Contains("/far.jpg refused: a path of ")) << log.Text().constData();
}

} // namespace
