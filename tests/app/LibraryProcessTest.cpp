// The watched picture folders with the real program in a private X server: pictures copied in,
// deleted and renamed while it runs, a burst of ten thousand, changes made while it was not
// running, and the setting that turns watching off.
#include "tests/app/SlideProcessFixture.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QSet>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

struct Row
{
    QByteArray id;
    QByteArray folder;
    QByteArray name;
    QByteArray style;
};

// Whether process `pid` holds an inotify watch on the folder `path` (/proc/<pid>/fdinfo names each
// watch's inode).
bool watchesFolder(qint64 pid, const QString& path)
{
    struct stat folder = {};
    if (::stat(QFile::encodeName(path).constData(), &folder) != 0)
        return false;
    const QByteArray inode = "ino:" + QByteArray::number(qulonglong(folder.st_ino), 16) + ' ';
    QDirIterator fds(QStringLiteral("/proc/%1/fdinfo").arg(pid), QDir::Files);
    while (fds.hasNext()) {
        for (const QByteArray& line : ReadFileBytes(fds.next()).split('\n')) {
            if (line.startsWith("inotify wd:") && line.contains(inode))
                return true;
        }
    }
    return false;
}

class LibraryProcessTest : public SlideProcessTest
{
protected:
    void SetUp() override
    {
        SlideProcessTest::SetUp();
        WriteFileBytes(m_env.userFolder() + QStringLiteral("/locationdatabase.dat"),
            QFile::encodeName(m_pictures) + "|true|true\r\n");
    }

    std::vector<Row> rows() const
    {
        CSlidesDB database;
        std::vector<Row> rows;
        if (!database.Load(m_env.userFolder() + QStringLiteral("/slidesdb")))
            return rows;
        const CSqliteTable& table = database.Table();
        for (int row = 0; row < table.GetRowCount(); ++row) {
            rows.push_back(
                {table.Value(row, table.ColumnIndex("id")), table.Value(row, table.ColumnIndex("folderpath")),
                    table.Value(row, table.ColumnIndex("filename")), table.Value(row, table.ColumnIndex("style"))});
        }
        return rows;
    }
    QByteArrayList names() const
    {
        QByteArrayList names;
        for (const Row& row : rows())
            names.append(row.name);
        return names;
    }

    // A plain-coloured photo made outside the watched folder, to be copied in.
    QString photoOf(QRgb colour) const
    {
        const QString path = m_env.root() + QStringLiteral("/outside-%1.jpg").arg(colour, 0, 16);
        QImage photo(900, 600, QImage::Format_RGB32);
        photo.fill(colour);
        photo.save(path, "JPEG", 95);
        return path;
    }

    void startAndWaitForTheSearch()
    {
        startFirst();
        ASSERT_TRUE(WaitFor([&] { return count("Picture folders searched") > 0; }, 20s, 10ms));
    }

    qint64 pid() const { return m_running.back()->processId(); }

    QString m_pictures = m_env.root() + QStringLiteral("/pictures");
};

TEST_F(LibraryProcessTest, APictureCopiedInIsListedAndShownAndADeletedOneLeaves)
{
    startAndWaitForTheSearch();
    EXPECT_TRUE(watchesFolder(pid(), m_pictures));
    EXPECT_EQ(names().size(), 5u);

    const QRgb orange = qRgb(240, 120, 0);
    ASSERT_TRUE(QFile::copy(photoOf(orange), m_pictures + QStringLiteral("/photo5.jpg")));
    ASSERT_TRUE(WaitFor([&] { return names().value(5) == "photo5.jpg"; }, 10s, 10ms)) << names().join(' ').constData();
    m_colourAt.append(orange);
    EXPECT_EQ(run({QStringLiteral("-goto"), QStringLiteral("6")}), 0);
    expectRootShows(5);

    ASSERT_TRUE(QFile::remove(m_pictures + QStringLiteral("/photo1.jpg")));
    EXPECT_TRUE(WaitFor([&] { return !names().contains("photo1.jpg"); }, 10s, 10ms));
    EXPECT_EQ(names(), (QByteArrayList {"photo0.jpg", "photo2.jpg", "photo3.jpg", "photo4.jpg", "photo5.jpg"}));
    EXPECT_EQ(run({QStringLiteral("-quit")}), 0);
}

// The renamed picture (to a name that is not UTF-8) keeps its row, its place and its style, and is
// shown from there.
TEST_F(LibraryProcessTest, ARenamedPictureKeepsItsSlide)
{
    {
        CSlidesDB database;
        ASSERT_TRUE(database.Load(m_env.userFolder() + QStringLiteral("/slidesdb")));
        ASSERT_TRUE(database.SetStyles({2}, "TILE"));
    }
    const Row before = rows()[2];
    startAndWaitForTheSearch();
    const QByteArray renamed = "ph\xf6to two.jpg";
    ASSERT_EQ(
        ::rename(QFile::encodeName(m_pictures) + '/' + before.name, QFile::encodeName(m_pictures) + '/' + renamed), 0);
    ASSERT_TRUE(WaitFor([&] { return rows()[2].name == renamed; }, 10s, 10ms));
    const Row after = rows()[2];
    EXPECT_EQ(after.id, before.id);
    EXPECT_EQ(after.style, "TILE");
    EXPECT_EQ(rows().size(), 5u);
    EXPECT_EQ(run({QStringLiteral("-goto"), QStringLiteral("3")}), 0);
    expectRootShows(2);
    EXPECT_EQ(run({QStringLiteral("-quit")}), 0);
    // QTemporaryDir cannot remove a name that is not UTF-8.
    ::unlink(QFile::encodeName(m_pictures) + '/' + renamed);
}

// Ten thousand files copied at once (a folder copied whole) are each listed once, in slices, while
// forwarded commands are answered all along.
TEST_F(LibraryProcessTest, TenThousandFilesCopiedAtOnceAreListedOnceWhileTheWindowAnswers)
{
    const QString staging = m_env.root() + QStringLiteral("/staging/burst");
    QDir().mkpath(staging);
    for (int i = 0; i < 10000; ++i)
        WriteFileBytes(staging + QStringLiteral("/IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0')), "x");
    startAndWaitForTheSearch();

    QProcess copy;
    copy.start(QStringLiteral("cp"), {QStringLiteral("-r"), staging, m_pictures});
    ASSERT_TRUE(copy.waitForStarted());
    qint64 slowest = 0;
    for (int next = 0; next < 4 && names().size() < 10005u; ++next) {
        QElapsedTimer clock;
        clock.start();
        // A generous deadline: the time itself is bench_library_watch's figure.
        EXPECT_EQ(RunProgram(environment(), {QStringLiteral("-next")}, 5000).exitCode, 0) << "next " << next;
        slowest = std::max(slowest, clock.elapsed());
    }
    std::printf("slowest forwarded -next during the burst: %lld ms\n", static_cast<long long>(slowest));
    ASSERT_TRUE(copy.waitForFinished(60000));
    EXPECT_EQ(copy.exitCode(), 0);
    ASSERT_TRUE(WaitFor([&] { return names().size() >= 10005u; }, 120s, 50ms)) << names().size();
    QSet<QByteArray> paths;
    for (const Row& row : rows())
        paths.insert(row.folder + '/' + row.name);
    EXPECT_EQ(paths.size(), 10005);
    EXPECT_EQ(rows().size(), 10005u);
    EXPECT_GT(count("Picture folders changed"), 1) << "written in slices";
    EXPECT_EQ(run({QStringLiteral("-quit")}), 0);
}

// What changed while no instance ran is found at the next start: gone pictures leave, new ones
// (a renamed one is one of them) join at the end in the folder's order, the others keep their rows.
TEST_F(LibraryProcessTest, ChangesWhileNotRunningAreFoundAtTheStart)
{
    const std::vector<Row> before = rows();
    ASSERT_TRUE(QFile::remove(m_pictures + QStringLiteral("/photo0.jpg")));
    ASSERT_TRUE(
        QFile::rename(m_pictures + QStringLiteral("/photo3.jpg"), m_pictures + QStringLiteral("/photo3-b.jpg")));
    ASSERT_TRUE(QFile::copy(photoOf(qRgb(240, 120, 0)), m_pictures + QStringLiteral("/photo5.jpg")));
    QDir().mkpath(m_pictures + QStringLiteral("/sub"));
    ASSERT_TRUE(QFile::copy(photoOf(qRgb(0, 200, 200)), m_pictures + QStringLiteral("/sub/photo6.jpg")));

    startAndWaitForTheSearch();
    const QByteArrayList expected {
        "photo1.jpg", "photo2.jpg", "photo4.jpg", "photo3-b.jpg", "photo5.jpg", "photo6.jpg"};
    EXPECT_TRUE(WaitFor([&] { return names() == expected; }, 10s, 10ms)) << names().join(' ').constData();
    const std::vector<Row> after = rows();
    ASSERT_EQ(after.size(), 6u);
    EXPECT_EQ(after[0].id, before[1].id);
    EXPECT_EQ(after[2].id, before[4].id);
    EXPECT_EQ(after[5].folder, QFile::encodeName(m_pictures) + "/sub");
    EXPECT_EQ(run({QStringLiteral("-quit")}), 0);
}

TEST_F(LibraryProcessTest, WithWatchFoldersOffNothingIsWatched)
{
    writeSettings({QStringLiteral("WatchFolders=false")});
    ASSERT_TRUE(QFile::copy(photoOf(qRgb(240, 120, 0)), m_pictures + QStringLiteral("/photo5.jpg")));
    startFirst();
    ASSERT_TRUE(WaitFor([&] { return count("Picture folders are not watched (WatchFolders=false)") == 1; }, 20s, 10ms));
    EXPECT_FALSE(watchesFolder(pid(), m_pictures));
    EXPECT_EQ(names().size(), 5u) << "no search at the start either";
    EXPECT_EQ(count("Picture folders searched"), 0);
    EXPECT_EQ(run({QStringLiteral("-quit")}), 0);
}

} // namespace
