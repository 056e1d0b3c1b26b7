// Slide store benchmarks (figures, not tests):
//   bench_store index [folders] [files per folder]  the real indexing run vs `find <root> -type f`
//   bench_store load [rows]                         CSlidesDB::Load of a table of `rows` slides
//   bench_store insert [rows]                       inserts per second (indexing and import paths)
//   bench_store edits [rows]                        the slides dialog's edits on a table of `rows`
// Everything happens in a temporary folder below $TMPDIR (default /tmp) that is removed at the end.
#include "base/Log.h"
#include "base/Settings.h"
#include "store/EventLoopProgressView.h"
#include "store/FileSearch.h"
#include "store/IndexRun.h"
#include "store/SlidesDB.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The walk alone, reporting into nothing: the floor of an indexing run.
class CountingSearch : public CFileSearch
{
public:
    // Counts the files reported to OnFileFound(); read by main() after the search.
    int m_files = 0;

protected:
    void OnFileFound(const QByteArray&, QByteArrayView) override { ++m_files; }
    void OnFolderFound(const QByteArray&) override { }
};

// The program's own default "ImageFilter", whatever formats it names.
constexpr const char* kFilter = Settings::ImageFilter.def;

// Works on a copy and needs at least one value. Five rounds give index 2, the true middle; an even
// count gives the upper of the two middle values.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// User and system time together, counted since the process began, so callers subtract an earlier
// reading. 1 second and 250,000 microseconds give 1250 ms. With RUSAGE_CHILDREN only children that
// have been waited for are included.
double cpuMs(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Returns the elapsed time from before the fork until find has ended, so starting the process is
// part of the figure. The processor time is read after waitpid(), because a child's usage is added
// to RUSAGE_CHILDREN only then.
double runFind(const QByteArray& root, double* cpu = nullptr)
{
    const double cpuBefore = cpuMs(RUSAGE_CHILDREN);
    QElapsedTimer clock;
    clock.start();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The output goes to /dev/null, so that a terminal's drawing of the paths is not measured.
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::execlp("find", "find", root.constData(), "-type", "f", static_cast<char*>(nullptr));
        // Reached only when find could not be started. _exit() leaves without flushing the output
        // buffers copied from the parent, which would print its text twice.
        _exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (cpu != nullptr)
        *cpu = cpuMs(RUSAGE_CHILDREN) - cpuBefore;
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// The kernel's record of the largest resident size so far, in kB. From "VmHWM: 12345 kB" the first
// six characters are cut off, the blanks trimmed and the first word taken, giving 12345. Returns
// -1 if the file or the line is not there.
long vmHwmKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

int benchIndex(int folders, int filesPerFolder)
{
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path()) + "/pictures";
    ::mkdir(root.constData(), 0755);
    // 100 top folders, each holding folders/100 folders of pictures.
    const int groups = std::max(1, folders / 100);
    int made = 0;
    for (int g = 0; g < groups; ++g) {
        const QByteArray group = root + "/album-" + QByteArray::number(g);
        ::mkdir(group.constData(), 0755);
        // Whole-number division, so the tree can be a little smaller than asked: 350 folders make
        // 3 groups of 116, which is 348. The printed count uses the same division, 348 + 3 = 351,
        // and the files are counted as they are made.
        for (int f = 0; f < folders / groups; ++f) {
            const QByteArray folder = group + "/event-" + QByteArray::number(f);
            ::mkdir(folder.constData(), 0755);
            for (int i = 0; i < filesPerFolder; ++i) {
                const QByteArray file = folder + "/IMG_" + QByteArray::number(10000 + i) + ".jpg";
                ::close(::open(file.constData(), O_WRONLY | O_CREAT, 0644));
                ++made;
            }
        }
    }
    std::printf(
        "tree: %d files in %d folders below %s\n", made, groups * (folders / groups) + groups, root.constData());

    runFind(root); // warm the caches for both
    std::vector<double> findMs;
    std::vector<double> indexMs;
    std::vector<double> findCpu;
    std::vector<double> indexCpu;
    int indexed = 0;
    for (int round = 0; round < 5; ++round) {
        double cpu = 0;
        // find and the indexing run alternate within each round, so a slow spell of the machine is
        // likelier to touch both than to favour one.
        findMs.push_back(runFind(root, &cpu));
        findCpu.push_back(cpu);
        // A new database for each round, loaded before the clock starts, so no run meets the rows
        // of the last.
        const QString dbPath = dir.path() + QStringLiteral("/slidesdb") + QString::number(round);
        CSlidesDB db;
        if (!db.Load(dbPath))
            return 1;
        QElapsedTimer clock;
        clock.start();
        // RUSAGE_SELF covers all threads of this process, so with several at work the processor
        // time can exceed the elapsed time.
        const double cpuBefore = cpuMs(RUSAGE_SELF);
        indexed = IndexFolderRows(
            db, {{root, "true", "true"}}, kFilter, true, [] { return std::make_unique<CEventLoopProgressView>(); });
        indexMs.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        indexCpu.push_back(cpuMs(RUSAGE_SELF) - cpuBefore);
        std::printf(
            "round %d: find %.1f ms (cpu %.1f), indexing run %.1f ms (cpu %.1f); %d files, %d rows in the copy\n",
            round, findMs.back(), findCpu.back(), indexMs.back(), indexCpu.back(), indexed, db.Table().GetRowCount());
    }
    const double f = median(findMs);
    const double i = median(indexMs);
    // 200 ms for find and 280 ms for indexing would print a ratio of 1.40, within the target.
    std::printf("median: find -type f %.1f ms, indexing run %.1f ms, ratio %.2f (target <= 1.5)\n", f, i, i / f);
    std::printf("median processor time: find %.1f ms, indexing run %.1f ms, ratio %.2f\n", median(findCpu),
        median(indexCpu), median(indexCpu) / median(findCpu));
    // Compares the files indexed in the last round with those made, so a fast but incomplete run
    // does not pass.
    return indexed == made ? 0 : 1;
}

// Runs in a process of its own, started by benchLoad(). The peak is read before the load because
// it never falls; the difference between the two printed values is what the load added to it.
int benchLoadChild(const QString& dbPath)
{
    const long before = vmHwmKb();
    CSlidesDB db;
    QElapsedTimer clock;
    clock.start();
    const bool ok = bool(db.Load(dbPath));
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    std::printf("CSlidesDB::Load: %d rows in %.1f ms; peak RSS %.1f MB (%.1f MB before the load)%s\n",
        db.Table().GetRowCount(), ms, static_cast<double>(vmHwmKb()) / 1024.0, static_cast<double>(before) / 1024.0,
        ok ? "" : " FAILED");
    // QFile::copy() does not overwrite, so of several loads only the first makes the copy, and an
    // older file of that name stays as it is.
    if (qEnvironmentVariableIsSet("BENCH_STORE_KEEP")) // keep the file for profiling
        QFile::copy(dbPath, qEnvironmentVariable("BENCH_STORE_KEEP"));
    return ok ? 0 : 1;
}

// Builds the table once, then has this same program load it three times, which is why it needs the
// path it was started by.
int benchLoad(int rows, const char* self)
{
    QTemporaryDir dir;
    const QString dbPath = dir.path() + QStringLiteral("/slidesdb");
    {
        CSlidesDB db;
        if (!db.Load(dbPath))
            return 1;
        // One transaction for all rows; otherwise SQLite would commit every insert by itself.
        db.Execute("begin transaction;");
        for (int i = 0; i < rows; ++i) {
            // A hundred slides to a folder and a thousand folders to an album: i = 123456 gives
            // album-1/event-1234 and IMG_20056.JPG. Every seventh row, from the first, has a
            // style.
            db.InsertSlide("/home/someone/Pictures/2019/album-" + QByteArray::number(i / 100000) + "/event-"
                    + QByteArray::number(i / 100),
                "IMG_" + QByteArray::number(20000 + i % 100) + ".JPG", i % 7 == 0 ? "TILE" : "");
        }
        db.Execute("commit transaction;");
        // Moves the write-ahead log into the main file and empties it, so the size printed below
        // is that of the whole database. It has to come after the commit.
        db.Execute("PRAGMA wal_checkpoint(TRUNCATE);");
    }
    std::printf("database: %d rows, %.1f MB\n", rows, static_cast<double>(QFile(dbPath).size()) / (1024.0 * 1024.0));
    // The children write to the same output. Text still in this process's buffer would otherwise
    // appear after theirs when the output is a pipe or file.
    std::fflush(stdout);
    // Each load in a fresh process, so its peak memory is the load's own.
    for (int round = 0; round < 3; ++round) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QString::fromLocal8Bit(self), {QStringLiteral("load-child"), dbPath});
        // No time limit, as the usual 30 seconds could be too short for a very large table.
        // Waiting also keeps the loads from running side by side.
        child.waitForFinished(-1);
    }
    return 0;
}

// Times three ways of storing the same paths: one statement for each slide, queued slides sent in
// batches, and Write() with ready-made lines.
int benchInsert(int rows)
{
    QTemporaryDir dir;
    CSlidesDB db;
    if (!db.Load(dir.path() + QStringLiteral("/slidesdb")))
        return 1;

    QElapsedTimer clock;
    clock.start();
    db.Execute("begin transaction;");
    for (int i = 0; i < rows; ++i)
        db.InsertSlide(
            "/home/someone/Pictures/event-" + QByteArray::number(i / 100), "IMG_" + QByteArray::number(i) + ".jpg");
    db.Execute("commit transaction;");
    // Read after the commit, so the cost of making the rows permanent is in the rate.
    double s = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    std::printf("single inserts (one transaction): %d rows in %.3f s, %.0f inserts/s\n", rows, s, rows / s);

    if (!db.RecreateTable())
        return 1;
    // Restarted only now, which leaves RecreateTable() out of the second figure.
    clock.restart();
    db.Execute("begin transaction;");
    int failed = 0;
    for (int i = 0; i < rows; ++i) {
        db.QueueSlide(
            "/home/someone/Pictures/event-" + QByteArray::number(i / 100), "IMG_" + QByteArray::number(i) + ".jpg");
        // The queue is sent as soon as it reaches a full batch, so it does not grow with the
        // number of rows.
        if (db.QueuedSlides() >= CSlidesDB::SlideBatch)
            failed += db.FlushSlides();
    }
    // Sends the last, partly filled batch; without it those rows would stay in the queue. With a
    // batch of 100, say, 250 rows would leave 50 for this call.
    failed += db.FlushSlides();
    db.Execute("commit transaction;");
    s = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    std::printf("indexing inserts (%lld to a statement, one transaction): %d rows in %.3f s, %.0f inserts/s%s\n",
        static_cast<long long>(CSlidesDB::SlideBatch), rows, s, rows / s, failed == 0 ? "" : " FAILED");

    // The lines are put together before the clock starts, so the third figure has only the
    // writing, while the two loops above also build their paths under the clock.
    QList<QByteArray> lines;
    for (int i = 0; i < rows; ++i)
        lines.append("/home/someone/Pictures/event-" + QByteArray::number(i / 100) + "|IMG_" + QByteArray::number(i)
            + ".jpg|TILE");
    clock.restart();
    db.Write(lines, CSlidesDB::SlideColumns, '|', "slides", false, 50);
    s = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    std::printf("CSlidesDB::Write, batch 50: %d rows in %.3f s, %.0f inserts/s\n", rows, s, rows / s);
    return 0;
}

double msSince(const QElapsedTimer& clock)
{
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// A second database object fills the table and is closed first, so that the timed Load() meets a
// finished file. The edits then follow one another on one list, each starting from what the last
// one left. After the 10,000 removals at least 2,000 rows must remain for the block moves, so
// `rows` should be 12,000 or more.
int benchEdits(int rows)
{
    QTemporaryDir dir;
    const QString dbPath = dir.path() + QStringLiteral("/slidesdb");
    CSlidesDB db;
    {
        CSlidesDB writer;
        if (!writer.Load(dbPath))
            return 1;
        writer.Execute("begin transaction;");
        for (int i = 0; i < rows; ++i) {
            writer.InsertSlide("/home/someone/Pictures/2019/album-" + QByteArray::number(i / 100000) + "/event-"
                    + QByteArray::number(i / 100),
                "IMG_" + QByteArray::number(20000 + i % 100) + ".JPG", i % 7 == 0 ? "TILE" : "");
        }
        writer.Execute("commit transaction;");
        writer.Execute("PRAGMA wal_checkpoint(TRUNCATE);");
    }
    // 10,000 positions spread over the list.
    auto spread = [](int count, int total) {
        std::vector<int> positions;
        // One position from the middle of each step, ascending and without repeats: 10,000 of
        // 1,000,000 give step 100 and positions 50, 150 and so on to 999,950. With fewer rows than
        // asked for, the step is 1 and every position is taken.
        const int step = std::max(1, total / count);
        for (int p = step / 2; p < total && static_cast<int>(positions.size()) < count; p += step)
            positions.push_back(p);
        return positions;
    };
    QElapsedTimer clock;
    bool ok = true;
    // The edit is written as an argument and so has run before this body reads the clock; the time
    // covers it and its check. One failure keeps ok false to the end, but the later edits still
    // run.
    auto report = [&](const char* what, bool result) {
        std::printf("%-40s %8.1f ms%s\n", what, msSince(clock), result ? "" : " FAILED");
        ok = ok && result;
    };

    clock.start();
    report("Load", db.Load(dbPath) && db.Table().GetRowCount() == rows);
    const std::vector<int> removed = spread(10000, db.Table().GetRowCount());
    clock.restart();
    report("RemoveRows of 10,000 spread", bool(db.RemoveRows(removed)));

    // A run of neighbouring rows from the middle: of 990,000 rows, positions 495,000 to 495,999.
    std::vector<int> block(1000);
    for (int i = 0; i < 1000; ++i)
        block[static_cast<size_t>(i)] = db.Table().GetRowCount() / 2 + i;
    clock.restart();
    const std::vector<int> up = db.MoveRows(block, -1).positions;
    report("MoveRows of a block of 1,000 up", up.size() == block.size() && up.front() == block.front() - 1);
    clock.restart();
    // Moves the positions that the first move returned, so a correct pair of moves ends exactly
    // where the block began.
    const std::vector<int> down = db.MoveRows(up, +1).positions;
    report("MoveRows of a block of 1,000 down", down == block);

    // Taken from the present count, since positions spread over the original list could lie past
    // its end after the removal.
    const std::vector<int> styled = spread(10000, db.Table().GetRowCount());
    clock.restart();
    report("SetStyles on 10,000 spread", bool(db.SetStyles(styled, "STRETCH")));

    QList<QByteArray> paths;
    for (int i = 0; i < 100; ++i)
        paths.append("/home/someone/Pictures/new/IMG_" + QByteArray::number(i) + ".jpg");
    clock.restart();
    report("AppendPaths of 100", db.AppendPaths(paths).added == 100);
    // Moves and styles leave the count alone, so 1,000,000 rows become 1,000,000 - 10,000 + 100 =
    // 990,100.
    const int expected = rows - static_cast<int>(removed.size()) + 100;
    // Checked before ReloadTable(), which would hide a copy in memory that had drifted from the
    // database.
    const bool complete = db.IsCopyCurrent() && db.Table().GetRowCount() == expected;
    std::printf("copy in step after the edits: %s\n", complete ? "yes" : "NO");
    ok = ok && complete;

    clock.restart();
    report("ReloadTable (for comparison)", db.ReloadTable() && db.Table().GetRowCount() == expected);
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "index")
        return benchIndex(argc > 2 ? std::atoi(argv[2]) : 10000, argc > 3 ? std::atoi(argv[3]) : 10);
    if (mode == "load")
        return benchLoad(argc > 2 ? std::atoi(argv[2]) : 1000000, argv[0]);
    // Not meant to be typed: benchLoad() starts this mode with the path of the table it has built.
    if (mode == "load-child" && argc > 2)
        return benchLoadChild(QFile::decodeName(argv[2]));
    // The tree is given by the user and stays; only the list goes into the temporary folder.
    if (mode == "index-tree" && argc > 2) {
        // One indexing run over an existing tree (for profiling).
        QTemporaryDir dir;
        CSlidesDB db;
        if (!db.Load(dir.path() + QStringLiteral("/slidesdb")))
            return 1;
        QElapsedTimer clock;
        clock.start();
        const double cpu = cpuMs(RUSAGE_SELF);
        const int n = IndexFolderRows(db, {{QByteArray(argv[2]), "true", "true"}}, kFilter, true,
            [] { return std::make_unique<CEventLoopProgressView>(); });
        std::printf("indexing run: %d files in %.1f ms (%.1f ms of processor time)\n", n,
            static_cast<double>(clock.nsecsElapsed()) / 1e6, cpuMs(RUSAGE_SELF) - cpu);
        return 0;
    }
    if (mode == "walk-tree" && argc > 2) {
        CountingSearch search;
        // The filter is one text with semicolons between its patterns, and each is added by itself
        // before the search starts.
        for (const QByteArray& pattern : QByteArray(kFilter).split(';'))
            search.AddFilter(pattern);
        search.SetSearchSubFolder(true);
        QElapsedTimer clock;
        clock.start();
        const double cpu = cpuMs(RUSAGE_SELF);
        search.Search(QByteArray(argv[2]));
        // Set beside the index-tree figure for the same folder, this shows how much of an indexing
        // run is spent on more than the walk.
        std::printf("walk alone: %d files in %.1f ms (%.1f ms of processor time)\n", search.m_files,
            static_cast<double>(clock.nsecsElapsed()) / 1e6, cpuMs(RUSAGE_SELF) - cpu);
        return 0;
    }
    if (mode == "insert")
        return benchInsert(argc > 2 ? std::atoi(argv[2]) : 100000);
    if (mode == "edits")
        return benchEdits(argc > 2 ? std::atoi(argv[2]) : 1000000);
    std::fprintf(stderr, "usage: %s index [folders] [files] | load [rows] | insert [rows] | edits [rows]\n", argv[0]);
    return 2;
}
