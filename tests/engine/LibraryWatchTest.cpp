// The library watcher on real folders, real inotify and a real slide list file: what the start's
// search finds, and how each change of a watched folder reaches the list.
#include "core/IniFile.h"
#include "core/Paths.h"
#include "engine/LibraryWatcher.h"
#include "engine/SlideListEdits.h"
#include "store/SlidesDB.h"
#include "tests/common/TestEnvironment.h"
#include "tests/common/WaitFor.h"
#include "tests/store/StoreTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

// Failure messages show paths as text.
static void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    *out << '"' << bytes.toStdString() << '"';
}

namespace {

void app()
{
    static int argc = 1;
    static char name[] = "test_engine_library";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
}

void makeFolder(const QByteArray& path)
{
    QDir().mkpath(QFile::decodeName(path));
}

int run(const QString& program, const QStringList& arguments)
{
    return QProcess::execute(program, arguments);
}

class LibraryWatchTest : public testing::Test
{
protected:
    LibraryWatchTest() { app(); }

    void SetUp() override
    {
        makeFolder(m_pictures);
        m_ini.Init(m_tree.Path() + QStringLiteral("/backdrift.ini"), QStringLiteral("General"));
        ASSERT_TRUE(m_db.Load(m_tree.Path() + QStringLiteral("/slidesdb")));
        QObject::connect(&m_edits, &CSlideListEdits::slideListChanged, [this] { ++m_announced; });
    }

    // The location file holds `lines` ("path|enabled|subfolders"), the settings name it.
    void locations(const QList<QByteArray>& lines)
    {
        const QString file = m_tree.Path() + QStringLiteral("/locations.dat");
        WriteFileBytes(file, lines.join("\r\n") + "\r\n");
        ASSERT_TRUE(m_ini.SetString(QStringLiteral("LocationDatabase"), file));
    }

    void start(int editsPerSlice = 2000)
    {
        CLibraryWatcher::Timing timing;
        timing.settle = 20ms;
        timing.editsPerSlice = editsPerSlice;
        m_watcher.emplace(m_ini, m_edits, timing);
        m_watcher->Start();
    }

    // The list's pictures in order, below the test's folder without its prefix.
    QByteArrayList listed() const
    {
        QByteArrayList paths;
        const CSqliteTable& table = m_db.Table();
        for (int row = 0; row < table.GetRowCount(); ++row) {
            QByteArray path = table.Value(row, table.ColumnIndex("folderpath")) + '/'
                + table.Value(row, table.ColumnIndex("filename"));
            paths.append(path.startsWith(m_tree.Root()) ? path.mid(m_tree.Root().size() + 1) : path);
        }
        return paths;
    }
    QByteArray field(int row, const char* column) const
    {
        return m_db.Table().Value(row, m_db.Table().ColumnIndex(column));
    }

    // Waits for the list to read `expected` once the watcher has nothing left to do.
    void expectListed(const QByteArrayList& expected, std::chrono::milliseconds deadline = kWaitDeadline)
    {
        WaitForEvents([&] { return m_watcher->IsIdle() && listed() == expected; }, deadline);
        EXPECT_EQ(listed(), expected);
    }

    // Anything the watcher was to do about the changes made so far is done once a file made after
    // them is listed: events are taken in order.
    void settle()
    {
        static int markers = 0;
        const QByteArray name = "marker-" + QByteArray::number(++markers) + ".jpg";
        MakeFile(m_pictures + '/' + name);
        ASSERT_TRUE(WaitForEvents([&] { return m_watcher->IsIdle() && listed().contains("pictures/" + name); }));
        ASSERT_EQ(::unlink(m_pictures + '/' + name), 0);
        ASSERT_TRUE(WaitForEvents([&] { return m_watcher->IsIdle() && !listed().contains("pictures/" + name); }));
    }

    TempTree m_tree;
    QByteArray m_pictures = m_tree.Root() + "/pictures";
    CIniFile m_ini;
    CSlidesDB m_db;
    CSlideListEdits m_edits {[this] { return &m_db; }};
    std::optional<CLibraryWatcher> m_watcher;
    int m_announced = 0;
};

// The start's search: pictures that came are appended in each folder's order, slides whose file is
// gone leave, and everything else stays as it was: slides outside the locations, slides of a
// location that cannot be searched (an unplugged disk), a folder's subfolders when "Subfolders" is
// off, disabled locations, files that are no pictures, and the program's own folder.
TEST_F(LibraryWatchTest, TheStartsSearchBringsTheListUpToDate)
{
    const QByteArray root = m_tree.Root();
    const QByteArray data = QFile::encodeName(qEnvironmentVariable("XDG_DATA_HOME"));
    const QByteArray own = QFile::encodeName(GetUserFolder(true));
    for (const QByteArray& folder : {m_pictures + "/sub", root + "/flat/deeper", root + "/disabled", own})
        makeFolder(folder);
    for (const QByteArray& file : {m_pictures + "/a.jpg", m_pictures + "/IMG_10.jpg", m_pictures + "/IMG_2.jpg",
             m_pictures + "/b.JPG", m_pictures + "/notes.txt", m_pictures + "/sub/c.jpg", root + "/flat/e.png",
             root + "/flat/deeper/f.png", root + "/disabled/g.jpg", own + "/slide.bmp", data + "/other.bmp"})
        MakeFile(file);
    ASSERT_TRUE(m_db.Execute("begin transaction;"));
    ASSERT_TRUE(m_db.InsertSlide(m_pictures, "a.jpg", "TILE"));
    ASSERT_TRUE(m_db.InsertSlide(m_pictures, "gone.jpg"));
    ASSERT_TRUE(m_db.InsertSlide(root + "/elsewhere", "x.jpg"));
    ASSERT_TRUE(m_db.InsertSlide(root + "/unplugged", "y.jpg"));
    ASSERT_TRUE(m_db.Execute("commit transaction;"));
    ASSERT_TRUE(m_db.ReloadTable());
    locations({m_pictures + "|true|true", root + "/flat/|true|false", root + "/unplugged|true|true",
        root + "/disabled|false|true", data + "|true|true"});

    start();
    const QByteArray dataFolder = data.startsWith(root) ? data.mid(root.size() + 1) : data;
    expectListed({"pictures/a.jpg", "elsewhere/x.jpg", "unplugged/y.jpg", "pictures/b.JPG", "pictures/IMG_2.jpg",
        "pictures/IMG_10.jpg", "pictures/sub/c.jpg", "flat/e.png", dataFolder + "/other.bmp"});
    EXPECT_EQ(field(0, "id"), "1");
    EXPECT_EQ(field(0, "style"), "TILE");
    EXPECT_TRUE(m_watcher->IsWatching());

    // Nothing changed since: a second start changes nothing.
    const int announced = m_announced;
    m_watcher->Restart();
    ASSERT_TRUE(WaitForEvents([&] { return m_watcher->IsIdle(); }));
    EXPECT_EQ(m_announced, announced);
}

// Pictures: complete ones join at the end, one still being written only once it is closed; a
// rename keeps the slide (its row and style) under the new name, also one that is not UTF-8; a
// rename to a name that is no picture, a delete, a move out remove it; links are pictures too.
TEST_F(LibraryWatchTest, PicturesJoinLeaveAndKeepTheirSlideWhenRenamed)
{
    MakeFile(m_pictures + "/one.jpg");
    locations({m_pictures + "|true|true"});
    start();
    expectListed({"pictures/one.jpg"});

    const int writing = ::open(m_pictures + "/half.jpg", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(writing, 0);
    ASSERT_EQ(::write(writing, "part", 4), 4);
    settle();
    EXPECT_EQ(listed(), QByteArrayList {"pictures/one.jpg"}) << "half written";
    ASSERT_EQ(::write(writing, "rest", 4), 4);
    ::close(writing);
    expectListed({"pictures/one.jpg", "pictures/half.jpg"});

    ASSERT_TRUE(m_edits.SetStyles({0}, "CENTER"));
    const QByteArray id = field(0, "id");
    ASSERT_EQ(::rename(m_pictures + "/one.jpg", m_pictures + "/caf\xe9 one.jpg"), 0);
    expectListed({"pictures/caf\xe9 one.jpg", "pictures/half.jpg"});
    EXPECT_EQ(field(0, "id"), id);
    EXPECT_EQ(field(0, "style"), "CENTER");

    ASSERT_EQ(::rename(m_pictures + "/half.jpg", m_pictures + "/half.jpg.bak"), 0);
    expectListed({"pictures/caf\xe9 one.jpg"});

    ASSERT_EQ(::link(m_pictures + "/caf\xe9 one.jpg", m_pictures + "/hard.jpg"), 0);
    ASSERT_EQ(::symlink("hard.jpg", m_pictures + "/soft.png"), 0);
    expectListed({"pictures/caf\xe9 one.jpg", "pictures/hard.jpg", "pictures/soft.png"});
    // QFile writes an unnamed file and links it in when it is complete; its close names no file.
    ASSERT_TRUE(QFile::copy(QFile::decodeName(m_pictures + "/hard.jpg"), QFile::decodeName(m_pictures + "/copy.jpg")));
    expectListed({"pictures/caf\xe9 one.jpg", "pictures/hard.jpg", "pictures/soft.png", "pictures/copy.jpg"});
    ASSERT_EQ(::unlink(m_pictures + "/copy.jpg"), 0);

    makeFolder(m_tree.Root() + "/outside");
    ASSERT_EQ(::rename(m_pictures + "/hard.jpg", m_tree.Root() + "/outside/hard.jpg"), 0);
    ASSERT_EQ(::unlink(m_pictures + "/soft.png"), 0);
    expectListed({"pictures/caf\xe9 one.jpg"});
    ASSERT_EQ(::rename(m_tree.Root() + "/outside/hard.jpg", m_pictures + "/back.jpg"), 0);
    expectListed({"pictures/caf\xe9 one.jpg", "pictures/back.jpg"});
}

// Folders: a renamed one takes its slides along (and stays watched), a new one is searched (also
// the files made in it before its watch was there) and watched, one moved out or deleted takes its
// slides away and is watched no more, one moved in brings its pictures.
TEST_F(LibraryWatchTest, FoldersCarryTheirSlidesAndNewOnesAreWatched)
{
    makeFolder(m_pictures + "/album");
    MakeFile(m_pictures + "/album/1.jpg");
    MakeFile(m_pictures + "/album/2.jpg");
    locations({m_pictures + "|true|true"});
    start();
    expectListed({"pictures/album/1.jpg", "pictures/album/2.jpg"});
    const QByteArray id = field(1, "id");

    ASSERT_EQ(::rename(m_pictures + "/album", m_pictures + "/trip"), 0);
    expectListed({"pictures/trip/1.jpg", "pictures/trip/2.jpg"});
    EXPECT_EQ(field(1, "id"), id);
    MakeFile(m_pictures + "/trip/3.jpg");
    expectListed({"pictures/trip/1.jpg", "pictures/trip/2.jpg", "pictures/trip/3.jpg"});

    makeFolder(m_pictures + "/new/deep");
    MakeFile(m_pictures + "/new/deep/4.jpg");
    expectListed({"pictures/trip/1.jpg", "pictures/trip/2.jpg", "pictures/trip/3.jpg", "pictures/new/deep/4.jpg"});
    MakeFile(m_pictures + "/new/deep/5.jpg");
    expectListed({"pictures/trip/1.jpg", "pictures/trip/2.jpg", "pictures/trip/3.jpg", "pictures/new/deep/4.jpg",
        "pictures/new/deep/5.jpg"});

    ASSERT_EQ(::rename(m_pictures + "/trip", m_tree.Root() + "/trip"), 0);
    expectListed({"pictures/new/deep/4.jpg", "pictures/new/deep/5.jpg"});
    MakeFile(m_tree.Root() + "/trip/after.jpg");
    settle();
    EXPECT_EQ(listed(), (QByteArrayList {"pictures/new/deep/4.jpg", "pictures/new/deep/5.jpg"}))
        << "a folder moved out is no longer watched";

    ASSERT_EQ(::rename(m_tree.Root() + "/trip", m_pictures + "/back"), 0);
    ASSERT_EQ(run(QStringLiteral("rm"), {QStringLiteral("-r"), QFile::decodeName(m_pictures + "/new")}), 0);
    expectListed({"pictures/back/1.jpg", "pictures/back/2.jpg", "pictures/back/3.jpg", "pictures/back/after.jpg"});

    // A folder moved in whose file is still being written: the search leaves that file to its close.
    makeFolder(m_tree.Root() + "/download");
    const int writing = ::open(m_tree.Root() + "/download/big.jpg", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(writing, 0);
    ASSERT_EQ(::rename(m_tree.Root() + "/download", m_pictures + "/download"), 0);
    settle();
    EXPECT_FALSE(listed().contains("pictures/download/big.jpg"));
    ::close(writing);
    expectListed({"pictures/back/1.jpg", "pictures/back/2.jpg", "pictures/back/3.jpg", "pictures/back/after.jpg",
        "pictures/download/big.jpg"});
}

// Copies made faster than the events are read: a folder copied whole (its files made while its
// watch is being added), and more files than the kernel's queue holds (its events are lost and the
// folders are searched again). Every file ends up listed once; the list changes in slices.
TEST_F(LibraryWatchTest, BurstsAreListedOnceInSlices)
{
    const int queue = ReadFileBytes(QStringLiteral("/proc/sys/fs/inotify/max_queued_events")).trimmed().toInt();
    if (queue <= 0 || queue > 100000)
        GTEST_SKIP() << "max_queued_events " << queue;
    const QByteArray staging = m_tree.Root() + "/staging/copied";
    makeFolder(staging);
    for (int i = 0; i < 3000; ++i)
        MakeFile(staging + "/IMG_" + QByteArray::number(i) + ".jpg");
    locations({m_pictures + "|true|true"});
    start(500);
    ASSERT_TRUE(WaitForEvents([&] { return m_watcher->IsIdle(); }));

    const int announced = m_announced;
    ASSERT_EQ(
        run(QStringLiteral("cp"), {QStringLiteral("-r"), QFile::decodeName(staging), QFile::decodeName(m_pictures)}),
        0);
    WaitForEvents([&] { return m_watcher->IsIdle() && m_db.Table().GetRowCount() >= 3000; }, 60s);
    EXPECT_EQ(m_db.Table().GetRowCount(), 3000);
    EXPECT_GE(m_announced - announced, 6) << "3000 new slides in slices of 500";

    // Two events a file, while nothing reads them: the queue overflows.
    const LogCapture log;
    const int files = queue / 2 + 500;
    for (int i = 0; i < files; ++i)
        MakeFile(m_pictures + "/burst-" + QByteArray::number(i) + ".png");
    WaitForEvents([&] { return m_watcher->IsIdle() && m_db.Table().GetRowCount() >= 3000 + files; }, 60s);
    EXPECT_EQ(m_db.Table().GetRowCount(), 3000 + files);
    EXPECT_TRUE(log.Contains("the event queue overflowed"));

    const QByteArrayList all = listed();
    EXPECT_EQ(QSet<QByteArray>(all.begin(), all.end()).size(), all.size()) << "a picture listed twice";
}

// Run by tests/engine/with-watch-limit.sh in a user namespace whose watches are limited: the
// folders that got a watch stay watched, the others are found by the search that stands in for
// them, and the log says so once.
TEST_F(LibraryWatchTest, WatchLimitFallsBackToSearchingAgain)
{
    const int limit = qEnvironmentVariableIntValue("BACKDRIFT_TEST_WATCH_LIMIT");
    if (limit <= 0)
        GTEST_SKIP() << "run through with-watch-limit.sh";
    const LogCapture log;
    for (int i = 0; i < limit + 5; ++i)
        makeFolder(m_pictures + "/folder-" + QByteArray::number(100 + i));
    locations({m_pictures + "|true|true"});
    CLibraryWatcher::Timing timing;
    timing.settle = 20ms;
    timing.fallbackRescan = 300ms;
    m_watcher.emplace(m_ini, m_edits, timing);
    m_watcher->Start();
    ASSERT_TRUE(WaitForEvents([&] { return m_watcher->IsIdle(); }));
    EXPECT_TRUE(m_watcher->IsFallback());
    EXPECT_EQ(m_watcher->WatchCount(), limit);

    MakeFile(m_pictures + "/watched.jpg");
    expectListed({"pictures/watched.jpg"});
    // The last folder of the walk got no watch: only a search finds what is made there.
    const QByteArray last = "pictures/folder-" + QByteArray::number(100 + limit + 4) + "/late.jpg";
    MakeFile(m_tree.Root() + '/' + last);
    expectListed({"pictures/watched.jpg", last}, 20s);
    EXPECT_EQ(log.Text().count("WARN: not every picture folder can be watched"), 1) << "searched again, said once";
}

} // namespace
