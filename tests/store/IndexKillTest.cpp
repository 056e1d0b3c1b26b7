/*
 * Measures one complete run of the helper program, then starts it again and again on the same
 * starting database and kills it at a random moment of that span. Start launches the helper with
 * its standard output on a pipe, and Finish drains that pipe and reaps the process, so each Start
 * needs one Finish. After each kill the database rows are compared with sets built while the
 * picture tree was made, using the count of "committed" lines as the lower bound.
 */
#include "store/SlidesDB.h"
#include "tests/store/StoreTestSupport.h"

#include <QElapsedTimer>
#include <QFile>

#include "tests/common/TestEnvironment.h"

#include <csignal>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Row = QByteArrayList;

struct Child
{
    pid_t pid = -1;
    int out = -1;
};

// The caller owns the returned pid and read end; Finish gives up both.
Child Start(const QList<QByteArray>& args)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        // These pointers borrow the bytes of args, which outlives the execv call. The first entry
        // doubles as the program path, and execv needs the null entry at the end.
        std::vector<char*> argv;
        for (const QByteArray& arg : args)
            argv.push_back(const_cast<char*>(arg.constData()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied
        // from the test process, and 127 makes the caller's status check fail.
        _exit(127);
    }
    ::close(fds[1]);
    return {pid, fds[0]};
}

// Reads to end of file before waiting, so a child with much output cannot block on a full pipe
// while the parent waits for it. End of file comes only because Start closed the parent's copy of
// the write end.
QByteArray Finish(const Child& child, int& status)
{
    QByteArray out;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(child.out, buffer, sizeof buffer)) > 0)
        out.append(buffer, n);
    ::close(child.out);
    ::waitpid(child.pid, &status, 0);
    return out;
}

// kill -9 at random moments of a real indexing run (five folders, one transaction each): the file
// always passes the integrity check and holds exactly the rows of the passes that committed,
// never part of a pass, and the rows from before the run are untouched.
TEST(IndexKillTest, KilledRunLeavesExactlyTheCommittedPasses)
{
    TempTree tree;
    constexpr int kRoots = 5;
    QList<QByteArray> roots;
    // Multisets, so that a row written twice shows up as a difference instead of merging with its
    // twin.
    QList<std::multiset<Row>> passRows;
    for (int r = 0; r < kRoots; ++r) {
        const QByteArray root = tree.Root() + "/root" + QByteArray::number(r);
        ::mkdir(root.constData(), 0755);
        roots.append(root);
        std::multiset<Row> rows;
        for (int d = 0; d < 10; ++d) {
            const QByteArray dir = root + "/d" + QByteArray::number(d);
            ::mkdir(dir.constData(), 0755);
            for (int f = 0; f < 300; ++f) {
                // Every tenth file is a .txt that the filter must leave out: 270 pictures per
                // folder, 2700 per root.
                const QByteArray name = "p" + QByteArray::number(f) + (f % 10 == 0 ? ".txt" : ".jpg");
                MakeFile(dir + '/' + name);
                if (!name.endsWith(".txt"))
                    rows.insert({dir, name, ""});
            }
        }
        passRows.append(rows);
    }
    const QString base = tree.Path() + QStringLiteral("/base.db");
    std::multiset<Row> before;
    {
        CSlidesDB db;
        ASSERT_TRUE(db.Load(base));
        for (int i = 0; i < 50; ++i) {
            db.InsertSlide("/before", "b" + QByteArray::number(i) + ".jpg", "TILE");
            before.insert({"/before", "b" + QByteArray::number(i) + ".jpg", "TILE"});
        }
        // Moves everything from the write-ahead log into the main file, because only the bytes of
        // base.db are copied for the later runs.
        db.Execute("PRAGMA wal_checkpoint(TRUNCATE);");
    }
    const QByteArray baseBytes = ReadFileBytes(base);
    const QString dbPath = tree.Path() + QStringLiteral("/slidesdb");
    const QByteArray dbArg = QFile::encodeName(dbPath);
    QList<QByteArray> args = {STORE_INDEX_HELPER, dbArg, "*.jpg"};
    args.append(roots);

    // The side files must go as well: a log left by a killed run does not belong to the restored
    // database.
    const auto fresh = [&] {
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(dbPath + QLatin1String(suffix));
        WriteFileBytes(dbPath, baseBytes);
    };

    // A whole run first, to learn how long one takes.
    fresh();
    QElapsedTimer clock;
    clock.start();
    int status = 0;
    const QByteArray full = Finish(Start(args), status);
    const qint64 fullUs = clock.nsecsElapsed() / 1000;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_EQ(full.count("committed\n"), kRoots);
    qsizetype total = static_cast<qsizetype>(before.size());
    for (const std::multiset<Row>& rows : passRows)
        total += static_cast<qsizetype>(rows.size());
    // Five passes of 2700 rows and the 50 earlier ones make 13550.
    ASSERT_EQ(RawRows(dbPath, "select count(*) from slides;"), (QList<Row> {{QByteArray::number(total)}}));

    std::random_device device;
    const unsigned seed = device();
    std::mt19937 random(seed);
    // Both ends count, so a kill may come before the first pass or after the last. A child that
    // has already ended stays a zombie until Finish reaps it, so its pid is still its own when the
    // signal is sent.
    std::uniform_int_distribution<qint64> moment(0, fullUs);
    std::set<int> passesSeen;
    constexpr int kRuns = 24;
    for (int run = 0; run < kRuns; ++run) {
        fresh();
        const qint64 at = moment(random);
        const Child child = Start(args);
        ::usleep(static_cast<useconds_t>(at));
        ::kill(child.pid, SIGKILL);
        const QByteArray out = Finish(child, status);
        const int reported = static_cast<int>(out.count("committed\n"));
        SCOPED_TRACE(QStringLiteral("seed %1, run %2, kill at %3 us of %4, %5 passes reported")
                         .arg(seed)
                         .arg(run)
                         .arg(at)
                         .arg(fullUs)
                         .arg(reported)
                         .toStdString());

        ASSERT_EQ(IntegrityCheck(dbPath), "ok");
        const QList<Row> rows = RawRows(dbPath, "select folderpath, filename, style from slides order by id;");
        std::multiset<Row> all(rows.begin(), rows.end());
        std::multiset<Row> old;
        std::multiset<Row> added;
        // The folder "/before" belongs to no root, so it alone separates the earlier rows from
        // those of the run.
        for (const Row& row : all)
            (row[0] == "/before" ? old : added).insert(row);
        EXPECT_EQ(old, before);
        // A pass may have committed just before the kill but after its last report.
        int matched = -1;
        // With 2 passes reported, the added rows must equal those of the first 2 or the first 3
        // roots, 5400 or 8100 rows. The upper bound stops at kRoots, since no further pass exists.
        for (int passes = reported; passes <= std::min(reported + 1, kRoots); ++passes) {
            std::multiset<Row> expected;
            for (int r = 0; r < passes; ++r)
                expected.insert(passRows[r].begin(), passRows[r].end());
            if (added == expected)
                matched = passes;
        }
        EXPECT_GE(matched, 0) << added.size() << " rows are not a whole number of committed passes";
        passesSeen.insert(matched);
    }
    QByteArray seen;
    for (int passes : passesSeen)
        seen += ' ' + QByteArray::number(passes);
    std::printf("note: a whole run took %lld us (seed %u); kills left these numbers of passes:%s\n",
        static_cast<long long>(fullUs), seed, seen.constData());
    // The kills did land at different stages of the run.
    EXPECT_GE(passesSeen.size(), 3u);
}

} // namespace
