// The library watcher's benchmarks (figures, not tests):
//   bench_library_watch index [folders] [files]  indexing a tree without watching, and with the
//                                                watcher's start (watches and search) after it
//   bench_library_watch latency [samples]        from a file's close to its slide in the list
//   bench_library_watch burst [files]            files copied at once: until all are listed, and
//                                                the longest the event loop was kept from running
//   bench_library_watch next [files]             the real program (needs DISPLAY): forwarded -next
//                                                answered while a copy of that many files is listed
// Everything happens in a temporary folder below $TMPDIR (default /tmp) that is removed at the end.
#include "bench/common/BenchPhoto.h"
#include "bench/common/BenchProcess.h"
#include "bench/common/BenchTree.h"
#include "core/IniFile.h"
#include "engine/LibraryWatcher.h"
#include "engine/SlideListEdits.h"
#include "store/EventLoopProgressView.h"
#include "store/IndexRun.h"
#include "store/InotifyWatch.h"
#include "store/LibraryScan.h"
#include "store/SlidesDB.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char* kFilter = "*.bmp;*.gif;*.jpg;*.jpeg;*.dib;*.png";

// Reads nanoseconds and divides, so fractions of a millisecond survive that a whole-millisecond
// reading would drop.
double msOf(const QElapsedTimer& clock)
{
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// Sorts its own copy, so the caller's samples keep their order. The index is p times the count,
// cut to a whole number and held at the last element: 200 samples with p = 0.95 give index 190,
// and p = 1.0 gives 200, held at 199, the longest. An empty list gives -1, and that case is
// decided first because size() - 1 would wrap round for it.
double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[std::min(values.size() - 1, static_cast<size_t>(p * values.size()))];
}

// A settings file whose location file names `folder` (subfolders on).
void writeLocations(CIniFile& ini, const QString& dir, const QByteArray& folder)
{
    const QString list = dir + QStringLiteral("/locations.dat");
    QFile file(list);
    file.open(QIODevice::WriteOnly);
    file.write(folder + "|true|true\r\n");
    // Closed before the settings name it, so the whole line is in the file when somebody reads it.
    file.close();
    ini.Init(dir + QStringLiteral("/backdrift.ini"), QStringLiteral("General"));
    if (!ini.SetString(QStringLiteral("LocationDatabase"), list))
        std::fprintf(stderr, "the settings cannot be written\n");
}

// The condition is tested before the first pass, so one that already holds runs no events. There
// is no time limit: callers must wait for something that the event loop, or a thread beside it,
// will bring about.
void runUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

int benchIndex(int folders, int filesPerFolder)
{
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path()) + "/pictures";
    const int made = MakePictureTree(root, folders, filesPerFolder);
    // The folder count is worked out here, not returned by the tree builder: 10,000 folders give
    // 10,000 + 100 + 1 = 10,101.
    std::printf("tree: %d files in %d folders\n", made, folders + std::max(1, folders / 100) + 1);
    CIniFile ini;
    writeLocations(ini, dir.path(), root);
    std::vector<double> indexMs, watchMs, watchedIndexMs, walkMs, walkWatchedMs;
    int watches = 0;
    // Loading stays outside the clock, so ms holds the indexing alone; it is written only when the
    // list could be loaded. The database object ends with the call, so the caller opens the same
    // file afresh afterwards.
    const auto index = [&](const QString& path, double& ms) {
        CSlidesDB db;
        if (!db.Load(path))
            return -1;
        QElapsedTimer clock;
        clock.start();
        const int indexed = IndexFolderRows(
            db, {{root, "true", "true"}}, kFilter, true, [] { return std::make_unique<CEventLoopProgressView>(); });
        ms = msOf(clock);
        return indexed;
    };
    // Five rounds, so that the medians printed at the end are not moved by a single disturbed one.
    for (int round = 0; round < 5; ++round) {
        // Each round gets a new list file, so indexing does not start from the rows of the round
        // before. The file lies beside the pictures folder, not below it, and writing it makes no
        // events in the watched tree.
        const QString listPath = dir.path() + QStringLiteral("/slidesdb") + QString::number(round);
        double ms = 0;
        const int indexed = index(listPath, ms);
        indexMs.push_back(ms);
        // What the program does after the wizard's indexing: the watcher's start on the same list.
        CSlidesDB db;
        if (!db.Load(listPath))
            return 1;
        // The edits reach the list through a reference to db, and the watcher is given the edits.
        // Declared in this order they are destroyed in reverse, watcher first, so neither outlives
        // what it refers to.
        CSlideListEdits edits([&db] { return &db; });
        CLibraryWatcher watcher(ini, edits);
        QElapsedTimer clock;
        clock.start();
        watcher.Start();
        // The time runs until the watcher reports itself idle, not just until Start() returns, so
        // work it does through the event loop is counted too.
        runUntil([&] { return watcher.IsIdle(); });
        watchMs.push_back(msOf(clock));
        watches = watcher.WatchCount();
        // Indexing again while every folder is watched.
        index(listPath + QStringLiteral("-watched"), ms);
        // By now ms holds the second indexing, which went to a list of its own while the watcher
        // was still alive.
        watchedIndexMs.push_back(ms);
        // The search and its comparison with the list alone, without and with a watch on each folder.
        for (const bool watched : {false, true}) {
            // A new watch object for each pass, so the second pass does not find watches left by
            // the first.
            CInotifyWatch watch;
            LibraryScanRequest request;
            request.locations = {{root, true}};
            request.filter = kFilter;
            request.watch = watched ? &watch : nullptr;
            request.database = listPath;
            clock.restart();
            const LibraryScanResult found = ScanLibrary(request);
            (watched ? walkWatchedMs : walkMs).push_back(msOf(clock));
            // The list was indexed from this same tree, so a right search finds every file and has
            // nothing to edit. A difference is only reported; the round's figures are still kept.
            if (found.found != made || !found.edits.empty())
                std::fprintf(stderr, "the search found %d of %d, %zu edits\n", found.found, made, found.edits.size());
        }
        std::printf("round %d: indexing %.1f ms (%d files), while watched %.1f ms; watcher's start %.1f ms (%d "
                    "watches); search %.1f ms, with watches %.1f ms\n",
            round, indexMs.back(), indexed, watchedIndexMs.back(), watchMs.back(), watches, walkMs.back(),
            walkWatchedMs.back());
    }
    const double i = Median(indexMs);
    const double w = Median(watchMs);
    // The combined figure adds two medians: 400 ms of indexing and 100 ms of start would print 500
    // ms and 1.25 times.
    std::printf("median: indexing without watching %.1f ms, while every folder is watched %.1f ms; indexing with the "
                "watcher's start after it %.1f ms (%.2f times); the search alone %.1f ms, with a watch on each of %d "
                "folders %.1f ms\n",
        i, Median(watchedIndexMs), i + w, (i + w) / i, Median(walkMs), watches, Median(walkWatchedMs));
    return 0;
}

// A watcher on an empty folder of a slide list in a temporary folder.
struct WatchedFolder
{
    // The order of the members matters. The folder's path is built from dir, so dir comes first;
    // the watcher comes last and is destroyed first, while the list, the edits and the settings
    // still exist. The temporary folder goes last, after the database in it is closed.
    QTemporaryDir dir;
    QByteArray folder = QFile::encodeName(dir.path()) + "/pictures";
    CIniFile ini;
    CSlidesDB db;
    // The lambda holds this object's address, so a WatchedFolder must stay where it was built and
    // not be copied or moved.
    CSlideListEdits edits {[this] { return &db; }};
    std::unique_ptr<CLibraryWatcher> watcher;

    // The folder and the settings are made before the watcher that needs them, and the list is
    // loaded before it starts. Returning only when the watcher is idle keeps its first search out
    // of the callers' figures. False means that the list did not load or nothing is being watched,
    // and the callers then stop with exit code 1.
    bool Start()
    {
        ::mkdir(folder.constData(), 0755);
        writeLocations(ini, dir.path(), folder);
        if (!db.Load(dir.path() + QStringLiteral("/slidesdb")))
            return false;
        watcher = std::make_unique<CLibraryWatcher>(ini, edits);
        watcher->Start();
        runUntil([&] { return watcher->IsIdle(); });
        return watcher->IsWatching();
    }
};

// One file at a time, so each sample is the whole way of a single file and not its share of a
// batch.
int benchLatency(int samples)
{
    WatchedFolder library;
    if (!library.Start())
        return 1;
    const QByteArray content(200 * 1024, 'p');
    std::vector<double> latencies;
    for (int i = 0; i < samples; ++i) {
        const QByteArray path = library.folder + "/IMG_" + QByteArray::number(i) + ".jpg";
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT, 0644);
        // A short write counts as a failure too, as the sample would not have the intended 204,800
        // bytes.
        if (fd < 0 || ::write(fd, content.constData(), size_t(content.size())) != content.size())
            return 1;
        QElapsedTimer clock;
        ::close(fd);
        // Started once close() has returned, so neither the writing nor the closing is part of the
        // latency.
        clock.start();
        // The list starts empty and each sample adds one row: the third file, i = 2, waits for
        // exactly 3 rows.
        runUntil([&] { return library.db.Table().GetRowCount() == i + 1; });
        latencies.push_back(msOf(clock));
        // Waits for the watcher to finish what it still does after the row appeared, or that work
        // would be charged to the next sample.
        runUntil([&] { return library.watcher->IsIdle(); });
    }
    std::printf("close to listed, %d files one at a time: median %.1f ms, 95th percentile %.1f ms, longest %.1f ms "
                "(target 2000; %lld ms of it is the gathering of events)\n",
        samples, Median(latencies), percentile(latencies, 0.95), percentile(latencies, 1.0),
        static_cast<long long>(CLibraryWatcher::Timing {}.settle.count()));
    return 0;
}

int benchBurst(int files)
{
    WatchedFolder library;
    if (!library.Start())
        return 1;
    // The event loop's pulse: the longest gap between two ticks is how long it could not answer.
    QElapsedTimer pulse;
    double longestGap = 0;
    QTimer tick;
    // Runs on the main thread from the event loop inside runUntil(), so longestGap needs no lock.
    // The timer is set to 5 ms, so a gap of about that length is the resting value; a step that
    // blocks the loop for 40 ms shows as a gap of at least 40.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, msOf(pulse));
        pulse.restart();
    });
    tick.start(5);
    pulse.start();
    QElapsedTimer clock;
    clock.start();
    double copied = 0;
    // The files are made on a second thread because the main thread has to keep running the event
    // loop that is being measured.
    std::thread copier([&] {
        const QByteArray content(4096, 'p');
        for (int i = 0; i < files; ++i) {
            // Starting at 100000 keeps the names equally long, from IMG_100000.jpg on, for up to
            // 900,000 files.
            const QByteArray path = library.folder + "/IMG_" + QByteArray::number(100000 + i) + ".jpg";
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT, 0644);
            if (fd >= 0 && ::write(fd, content.constData(), size_t(content.size())) < 0)
                std::fprintf(stderr, "write failed\n");
            ::close(fd);
        }
        // Written by the copying thread and read only after join(), which is what makes the plain
        // double usable here.
        copied = msOf(clock);
    });
    // At least, not exactly: rows may arrive many at a time, and a count that jumped past the
    // target would otherwise keep this waiting for good. The exact number is checked by the exit
    // code at the end.
    runUntil([&] { return library.db.Table().GetRowCount() >= files; });
    const double listed = msOf(clock);
    copier.join();
    std::printf("%d files made at once: made in %.1f ms, all listed after %.1f ms; the event loop was kept at most "
                "%.1f ms (target: answers within 1000 ms)\n",
        files, copied, listed, longestGap);
    return library.db.Table().GetRowCount() == files ? 0 : 1;
}

// Opens the list anew for each call, so it sees what the running program has stored by then. A
// list that cannot be loaded gives -1, which is below the number benchNext() waits for, so its
// loop simply tries again.
int slideCount(const QString& database)
{
    CSlidesDB db;
    return db.Load(database) ? db.Table().GetRowCount() : -1;
}

int benchNext(int files)
{
    // Checked before any file is made; exit code 2 is also what wrong usage gives.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "run inside an X server: tools/with-x11.sh bench_library_watch next\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString user = dir.path() + QStringLiteral("/data/backdrift");
    for (const QString& folder : {user, dir.path() + QStringLiteral("/config"), dir.path() + QStringLiteral("/run")})
        QDir().mkpath(folder);
    // The XDG rules ask for a runtime directory that only its owner can use.
    QFile::setPermissions(
        dir.path() + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Set before the first program is started, since child processes inherit the environment. They
    // turn the program away from the user's own settings and slides to the temporary folders.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path() + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path() + QStringLiteral("/config")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path() + QStringLiteral("/run")));
    qputenv("BACKDRIFT_WALLPAPER_ROUTE", "x11");
    const QString pictures = dir.path() + QStringLiteral("/pictures");
    QDir().mkpath(pictures);
    for (int i = 0; i < 5; ++i)
        writePhotoJpeg(pictures + QStringLiteral("/photo%1.jpg").arg(i), 1920, 1280, 90);
    // Small photos, so that a -next that reaches them shows them.
    const QString staging = dir.path() + QStringLiteral("/staging/burst");
    // The staging folder lies outside the pictures folder, so its files become part of the library
    // only when they are copied.
    QDir().mkpath(staging);
    writePhotoJpeg(dir.path() + QStringLiteral("/small.jpg"), 160, 120, 80);
    QFile small(dir.path() + QStringLiteral("/small.jpg"));
    small.open(QIODevice::ReadOnly);
    // The photo is encoded once and its bytes are written for every file, which keeps the
    // preparation short for 10,000 of them.
    const QByteArray photo = small.readAll();
    for (int i = 0; i < files; ++i) {
        // Padded to five digits: 42 becomes IMG_00042.jpg.
        QFile file(staging + QStringLiteral("/IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly) || file.write(photo) != photo.size())
            return 1;
    }
    QFile ini(user + QStringLiteral("/backdrift.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write("[General]\nStartWithWindows=false\nScheduleType=Manual\n");
    ini.close();
    QFile list(user + QStringLiteral("/locationdatabase.dat"));
    list.open(QIODevice::WriteOnly);
    list.write(QFile::encodeName(pictures) + "|true|true\r\n");
    list.close();

    const QByteArray program = BACKDRIFT_EXE;
    const QString database = user + QStringLiteral("/slidesdb");
    {
        // Indexed as the wizard does: a program with an empty list opens the wizard instead.
        CSlidesDB db;
        // Must list exactly the five photos made above, as the later target of files + 5 counts on
        // them. The braces close this database before the program opens the same file.
        if (!db.Load(database)
            || IndexFolderRows(db, {{QFile::encodeName(pictures), "true", "true"}}, kFilter, true,
                   [] { return std::make_unique<CEventLoopProgressView>(); })
                != 5)
            return 1;
    }
    // This instance stays running; the timed runs below are further processes that hand their
    // command to it.
    const pid_t first = SpawnQuiet({program, "-hide"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (TimeRun({program, "ready?"}) < 0)
        return 1;
    // Three runs before the copy give the idle figure to compare with.
    std::vector<double> quiet;
    for (int i = 0; i < 3; ++i)
        quiet.push_back(TimeRun({program, "-next"}));
    QElapsedTimer clock;
    clock.start();
    // The pictures folder exists, so cp makes a burst folder inside it, and the new files arrive
    // one level down.
    const pid_t copy = SpawnQuiet({"cp", "-r", QFile::encodeName(staging), QFile::encodeName(pictures)});
    std::vector<double> during;
    int count = 0;
    // The count is taken again before each run, so after the loop it is the latest one. Counting
    // happens between the timed runs and is not in their figures. After 120 seconds the loop gives
    // up, and the exit code then tells of the missing slides.
    while ((count = slideCount(database)) < files + 5 && clock.elapsed() < 120000) {
        during.push_back(TimeRun({program, "-next"}));
        if (during.back() < 0) {
            std::fprintf(stderr, "a forwarded -next failed\n");
            break;
        }
    }
    const double listed = msOf(clock);
    // Both children are waited for before the function returns, because the temporary folder they
    // work in is removed at that point.
    waitpid(copy, nullptr, 0);
    TimeRun({program, "-quit"});
    waitpid(first, nullptr, 0);
    std::printf("forwarded -next while idle: median %.1f ms; during the copy of %d files: %zu runs, median %.1f ms, "
                "longest %.1f ms (target 1000); all %d listed after %.1f ms\n",
        Median(quiet), files, during.size(), Median(during), percentile(during, 1.0), count, listed);
    return count == files + 5 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    // A missing argument gives the fallback, so "index 500" means 500 folders with 10 files each.
    const auto number = [&](int at, int fallback) { return argc > at ? std::atoi(argv[at]) : fallback; };
    if (mode == "index")
        return benchIndex(number(2, 10000), number(3, 10));
    if (mode == "latency")
        return benchLatency(number(2, 200));
    if (mode == "burst")
        return benchBurst(number(2, 10000));
    if (mode == "next")
        return benchNext(number(2, 10000));
    std::fprintf(
        stderr, "usage: %s index [folders] [files] | latency [samples] | burst [files] | next [files]\n", argv[0]);
    return 2;
}
