// The slides dialog on a big slide list (figures, not a test), in process on a real X server:
//   tools/with-x11.sh build/release/bin/bench_slides_dialog [rows]     (default 1,000,000)
// Private XDG folders hold a slide database of `rows` slides; the main window starts as the program
// starts it (its slide show reads the in-memory copy). Each step is timed from the user's action
// to the first paint of the list's viewport that shows its result: opening the dialog, Ctrl+End,
// moving a block of 1,000 rows up, removing 10,000 rows (a block and a spread set). Then the
// process's memory before and after, and beside it the same edits' SQL on a copy of the database
// followed by the full reload of the copy that the dialog does without.
#include "app/Program.h"
#include "bench/common/BenchProcess.h"
#include "config/ConfigWindows.h"
#include "config/SlidesDlg.h"
#include "core/Commands.h"
#include "core/Paths.h"
#include "core/ProgramRunner.h"
#include "engine/SlideShow.h"
#include "store/SlidesDB.h"
#include "ui/BackdriftDlg.h"
#include "ui/ListCtrlSlides.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// ---- the slide list ------------------------------------------------------------------------------

// Albums of a photo collection: a folder per event below a year, some with a subfolder, 20 to 400
// pictures each, named the way cameras and phones name them; one slide in eight has a style.
class SlideMaker
{
public:
    void Next(QByteArray& folder, QByteArray& name, QByteArray& style)
    {
        if (m_left <= 0)
            NewFolder();
        --m_left;
        ++m_number;
        name = m_prefix + QByteArray::number(m_number).rightJustified(m_digits, '0') + m_suffix;
        folder = m_folder;
        static const char* const styles[]
            = {"AUTOFIT", "FULLBLEED", "CENTER", "ALIGN", "TILE", "RANDOMPOSITION", "STRETCH"};
        style = Pick(8) == 0 ? QByteArray(styles[Pick(7)]) : QByteArray();
    }

private:
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

    void NewFolder()
    {
        static const char* const users[] = {"marianne", "jo", "alexander.k", "pat"};
        static const char* const places[] = {"Lisbon", "the Lake District", "Grandma's Garden", "Kyoto and Osaka",
            "Bretagne", "the Rockies", "Home", "Oaxaca"};
        static const char* const events[] = {
            "Summer trip to", "Weekend in", "Christmas at", "Birthday party in", "Hiking", "Rainy days in", "Wedding,"};
        static const char* const subfolders[] = {"", "", "", "/edited", "/Day 2", "/best of", "/raw/export"};
        const int year = 2004 + Pick(21);
        m_folder = "/home/" + QByteArray(users[Pick(4)]) + "/Pictures/" + QByteArray::number(year) + "/"
            + QByteArray::number(year) + "-" + QByteArray::number(1 + Pick(12)).rightJustified(2, '0') + " "
            + events[Pick(7)] + " " + places[Pick(8)] + subfolders[Pick(7)];
        m_left = 20 + Pick(381);
        switch (Pick(4)) {
        case 0:
            m_prefix = "IMG_", m_suffix = ".JPG", m_digits = 4;
            break;
        case 1:
            m_prefix = "DSC", m_suffix = ".jpg", m_digits = 5;
            break;
        case 2:
            m_prefix = "PXL_" + QByteArray::number(year) + "0" + QByteArray::number(1 + Pick(9)) + "1"
                + QByteArray::number(Pick(10)) + "_",
            m_suffix = ".jpg", m_digits = 9;
            break;
        default:
            m_prefix = "Holiday photo ", m_suffix = ".png", m_digits = 1;
            break;
        }
        m_number = Pick(5000);
    }

    std::mt19937 m_random {20261214};
    QByteArray m_folder, m_prefix, m_suffix;
    int m_left = 0, m_number = 0, m_digits = 4;
};

bool WriteSlideDatabase(const QString& path, int rows)
{
    CSlidesDB db;
    if (!db.Load(path))
        return false;
    SlideMaker maker;
    QByteArray folder, name, style;
    long long pathBytes = 0;
    int shortest = 1 << 30, longest = 0;
    db.Execute("begin transaction;");
    for (int i = 0; i < rows; ++i) {
        maker.Next(folder, name, style);
        const int length = static_cast<int>(folder.size() + 1 + name.size());
        pathBytes += length, shortest = std::min(shortest, length), longest = std::max(longest, length);
        if (!db.InsertSlide(folder, name, style))
            return false;
    }
    db.Execute("commit transaction;");
    db.Execute("PRAGMA wal_checkpoint(TRUNCATE);");
    std::printf("slide database: %d slides, %.1f MB; paths %d to %d bytes, %.1f on average\n", rows,
        static_cast<double>(QFile(path).size()) / (1024.0 * 1024.0), shortest, longest,
        static_cast<double>(pathBytes) / std::max(rows, 1));
    return db.Count() == rows;
}

// ---- measuring -----------------------------------------------------------------------------------

struct Memory
{
    double rssMb = 0;     // VmRSS
    double privateMb = 0; // Private_Clean + Private_Dirty of smaps_rollup
};

double FieldMb(const QByteArray& text, const QByteArray& key)
{
    const int at = text.indexOf("\n" + key);
    if (at < 0)
        return 0;
    const int start = at + 1 + key.size();
    return text.mid(start, text.indexOf('\n', start) - start).trimmed().split(' ').value(0).toDouble() / 1024.0;
}

Memory ReadMemory()
{
    QFile status(QStringLiteral("/proc/self/status"));
    QFile rollup(QStringLiteral("/proc/self/smaps_rollup"));
    const QByteArray s = "\n" + (status.open(QIODevice::ReadOnly) ? status.readAll() : QByteArray());
    const QByteArray r = "\n" + (rollup.open(QIODevice::ReadOnly) ? rollup.readAll() : QByteArray());
    return {FieldMb(s, "VmRSS:"), FieldMb(r, "Private_Clean:") + FieldMb(r, "Private_Dirty:")};
}

// Watches every Paint event of the application for the first one that `shows` accepts (checked
// when the paint starts, so the model and the view already hold what is drawn), then lets the
// paint finish.
class PaintWatch : public QObject
{
public:
    struct Result
    {
        double toPaintMs = -1; // from the action to the start of the paint that shows its result
        double paintedMs = -1; // to the end of the event that painted it
    };

    PaintWatch() { qApp->installEventFilter(this); }
    ~PaintWatch() override { qApp->removeEventFilter(this); }

    // Runs `action` and waits (up to `deadlineMs`) for the paint; both times are -1 without one.
    Result Time(const std::function<void()>& action, const std::function<bool(QObject*)>& shows, int deadlineMs)
    {
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        ++m_generation;
        m_shows = shows;
        m_loop = &loop;
        m_result = {};
        m_start = Clock::now();
        action();
        // The paint may already have come while the action ran its own events.
        if (m_result.paintedMs < 0) {
            deadline.start(deadlineMs);
            loop.exec();
        }
        m_shows = {};
        m_loop = nullptr;
        return m_result.paintedMs < 0 ? Result {} : m_result;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || !m_shows || m_result.toPaintMs >= 0 || !m_shows(watched))
            return false;
        m_result.toPaintMs = MsSince(m_start);
        // Queued: runs once this paint (and the repaint it belongs to) has returned.
        QTimer::singleShot(0, this, [this, generation = m_generation] {
            if (generation != m_generation)
                return;
            m_result.paintedMs = MsSince(m_start);
            if (m_loop != nullptr)
                m_loop->quit();
        });
        return false;
    }

private:
    std::function<bool(QObject*)> m_shows;
    QEventLoop* m_loop = nullptr;
    Result m_result;
    int m_generation = 0;
    Clock::time_point m_start;
};

bool g_failed = false;

// One line per figure with its target; a step whose paint never came is marked and fails the run
// (as does a wrong result that a step checks).
void Report(const char* what, const std::vector<PaintWatch::Result>& runs, double targetMs)
{
    std::vector<double> toPaint, painted;
    for (const PaintWatch::Result& r : runs) {
        if (r.toPaintMs < 0) {
            std::printf("%-44s NO PAINT within the deadline (target %.0f ms)\n", what, targetMs);
            g_failed = true;
            return;
        }
        toPaint.push_back(r.toPaintMs);
        painted.push_back(r.paintedMs);
    }
    const double median = Median(toPaint);
    std::printf("%-44s %8.1f ms to the paint, %8.1f ms painted; median of %zu (target <= %.0f ms)%s\n", what, median,
        Median(painted), runs.size(), targetMs, median <= targetMs ? "" : "  MISSED");
    std::fflush(stdout);
}

// ---- the steps -----------------------------------------------------------------------------------

constexpr int TitleColumn = 1;
constexpr int Repeats = 5;
constexpr int RemoveCount = 10000;

// RemoveCount positions evenly apart over a list of `rows`, starting at `offset` (small).
std::vector<int> SpreadRows(int rows, int offset)
{
    const int stride = rows / RemoveCount;
    std::vector<int> positions(RemoveCount);
    for (int k = 0; k < RemoveCount; ++k)
        positions[k] = offset % stride + k * stride;
    return positions;
}

class DialogSteps
{
public:
    DialogSteps(CBackdriftDlg& main, CConfigWindows& config)
        : m_main(main)
        , m_config(config)
    {
    }

    bool Open(int rows)
    {
        const PaintWatch::Result r = m_watch.Time([this] { m_main.OnCommand(Cmd::ConfigSlides); },
            [this](QObject* watched) {
                CSlidesDlg* dlg = m_config.SlidesDialog();
                return dlg != nullptr && dlg->List() != nullptr && watched == dlg->List()->viewport()
                    && dlg->List()->model() != nullptr && dlg->List()->model()->rowCount() > 0;
            },
            30000);
        Report("1. open the dialog to its first painted rows", {r}, 1000);
        m_dlg = m_config.SlidesDialog();
        if (m_dlg == nullptr || Model()->rowCount() != rows) {
            std::fprintf(stderr, "the dialog shows %d rows, the list has %d\n", m_dlg ? Model()->rowCount() : -1, rows);
            return false;
        }
        m_dlg->activateWindow();
        List()->setFocus();
        return r.toPaintMs >= 0;
    }

    void JumpToEnd(int repeats)
    {
        std::vector<PaintWatch::Result> runs;
        for (int i = 0; i < repeats; ++i) {
            // Back to the top first (not timed), then Ctrl+End as a key press on the focused list.
            if (List()->currentIndex().row() != 0)
                m_watch.Time([this] { QTest::keyClick(List(), Qt::Key_Home, Qt::ControlModifier); }, Shows(0), 5000);
            runs.push_back(m_watch.Time([this] { QTest::keyClick(List(), Qt::Key_End, Qt::ControlModifier); },
                Shows(Model()->rowCount() - 1), 5000));
        }
        Report("2. Ctrl+End to the last row", runs, 50);
    }

    void MoveUp(int repeats)
    {
        constexpr int block = 1000;
        std::vector<PaintWatch::Result> runs;
        int first = Model()->rowCount() / 2;
        for (int i = 0; i < repeats; ++i, --first) {
            Select({{first, block}});
            // The block's first slide and the one above it trade places around the block.
            const QString top = Title(first), above = Title(first - 1);
            runs.push_back(m_watch.Time([this] { m_dlg->OnCommand(Ctrl::SlidesUp); },
                [this, first, top, above](QObject* watched) {
                    return watched == List()->viewport() && Title(first - 1) == top
                        && Title(first + block - 1) == above;
                },
                10000));
            const std::vector<int> selected = m_dlg->GetSelectedItems();
            if (selected.size() != block || selected.front() != first - 1) {
                std::printf("   after the move the selection is not the moved block\n");
                g_failed = true;
            }
        }
        Report("3. move a selected block of 1,000 rows up", runs, 1000);
    }

    // Removes 10,000 rows, `repeats` times: a block, or rows spread evenly over the whole list.
    void Remove(const char* what, bool spread, int repeats)
    {
        std::vector<PaintWatch::Result> runs;
        for (int i = 0; i < repeats; ++i) {
            const int before = Model()->rowCount();
            std::vector<std::pair<int, int>> ranges;
            if (spread)
                for (const int row : SpreadRows(before, i))
                    ranges.push_back({row, 1});
            else
                ranges.push_back({before / 3, RemoveCount});
            Select(ranges);
            runs.push_back(m_watch.Time([this] { m_dlg->OnCommand(Ctrl::SlidesRemove); },
                [this, before](QObject* watched) {
                    return watched == List()->viewport() && Model()->rowCount() == before - RemoveCount;
                },
                10000));
        }
        Report(what, runs, 1000);
    }

private:
    QTableView* List() const { return m_dlg->List(); }
    QAbstractItemModel* Model() const { return List()->model(); }
    QString Title(int row) const { return Model()->index(row, TitleColumn).data().toString(); }

    // A paint of the viewport with `row` current and on screen.
    std::function<bool(QObject*)> Shows(int row)
    {
        return [this, row](QObject* watched) {
            return watched == List()->viewport() && List()->currentIndex().row() == row
                && List()->viewport()->rect().intersects(List()->visualRect(Model()->index(row, 0)));
        };
    }

    // Selects rows (first, count) as one selection, brings the first into view and waits for that
    // paint (not timed).
    void Select(const std::vector<std::pair<int, int>>& ranges)
    {
        QItemSelection selection;
        const int lastColumn = Model()->columnCount() - 1;
        for (const auto& [first, count] : ranges)
            selection.select(Model()->index(first, 0), Model()->index(first + count - 1, lastColumn));
        const int top = ranges.front().first;
        m_watch.Time(
            [&] {
                List()->selectionModel()->setCurrentIndex(Model()->index(top, 0), QItemSelectionModel::NoUpdate);
                List()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
                List()->scrollTo(Model()->index(top, 0), QAbstractItemView::PositionAtCenter);
            },
            [this, top](QObject* watched) {
                return watched == List()->viewport() && List()->selectionModel()->isRowSelected(top, QModelIndex());
            },
            5000);
    }

    CBackdriftDlg& m_main;
    CConfigWindows& m_config;
    CSlidesDlg* m_dlg = nullptr;
    PaintWatch m_watch;
};

// ---- the peer: the same edits' SQL, then the full reload the dialog does without -----------------

double TimeMs(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return MsSince(start);
}

void ReportPeer(const char* what, const std::vector<double>& editMs, const std::vector<double>& reloadMs)
{
    std::printf("   SQL alone: %-31s %8.1f ms edit + %8.1f ms full reload = %8.1f ms; median of %zu\n", what,
        Median(editMs), Median(reloadMs), Median(editMs) + Median(reloadMs), editMs.size());
}

void RunPeer(const QString& copy)
{
    const int repeats = Repeats;
    CSlidesDB db;
    std::vector<double> edit, reload;
    const double load = TimeMs([&] { static_cast<void>(db.Load(copy)); });
    for (int i = 0; i < repeats; ++i)
        reload.push_back(TimeMs([&] { static_cast<void>(db.ReloadTable()); }));
    std::printf("   SQL alone: open and read the copy %8.1f ms; full reload (%s) %8.1f ms, median of %d\n", load,
        CSlidesDB::SelectAll, Median(reload), repeats);

    edit.clear(), reload.clear();
    int first = db.Table().GetRowCount() / 2;
    for (int i = 0; i < repeats; ++i, --first) {
        std::vector<int> block(1000);
        for (int k = 0; k < 1000; ++k)
            block[k] = first + k;
        edit.push_back(TimeMs([&] { static_cast<void>(db.MoveRows(block, -1)); }));
        reload.push_back(TimeMs([&] { static_cast<void>(db.ReloadTable()); }));
    }
    ReportPeer("move 1,000 rows up", edit, reload);

    for (const bool spread : {false, true}) {
        edit.clear(), reload.clear();
        for (int i = 0; i < 3; ++i) {
            const int rows = db.Table().GetRowCount();
            std::vector<int> positions = SpreadRows(rows, i);
            if (!spread)
                for (int k = 0; k < RemoveCount; ++k)
                    positions[k] = rows / 3 + k;
            edit.push_back(TimeMs([&] { static_cast<void>(db.RemoveRows(positions)); }));
            reload.push_back(TimeMs([&] { static_cast<void>(db.ReloadTable()); }));
        }
        ReportPeer(spread ? "remove 10,000 rows (spread)" : "remove 10,000 rows (block)", edit, reload);
    }
}

// Private user, configuration and runtime folders, set before Qt starts, with a "Manual" schedule:
// the start changes no wallpaper.
void UseFoldersOfItsOwn(const QString& root)
{
    UsePrivateFolders(root);
    QFile ini(GetSettingsFilePath());
    if (ini.open(QIODevice::WriteOnly))
        ini.write("[General]\nStartWithWindows=false\nScheduleType=Manual\nLastSlide=500\n");
}

// The dialog's steps and the memory: 0 when every step painted, 1 when one did not, 2 when the
// dialog could not be measured at all.
int RunDialogSteps(CProgram& program, int rows)
{
    CBackdriftDlg& main = program.MainWindow();
    if (!QTest::qWaitForWindowExposed(&main, 10000) || program.SlideShow().GetSlideCount() != rows) {
        std::fprintf(stderr, "the main window did not show with %d slides\n", rows);
        return 2;
    }
    const Memory before = ReadMemory();
    DialogSteps steps(main, program.ConfigWindows());
    if (!steps.Open(rows))
        return 2;
    steps.JumpToEnd(Repeats);
    steps.MoveUp(Repeats);
    steps.Remove("4a. remove 10,000 selected rows (block)", false, 3);
    steps.Remove("4b. remove 10,000 selected rows (spread)", true, 3);
    const Memory after = ReadMemory();
    std::printf("5. memory before the dialog: RSS %.1f MB, private %.1f MB; after the steps: RSS %.1f MB, "
                "private %.1f MB\n",
        before.rssMb, before.privateMb, after.rssMb, after.privateMb);
    const double share = std::max(after.rssMb - before.rssMb, after.privateMb - before.privateMb);
    std::printf("%-44s %8.1f MB RSS, %8.1f MB private (target <= 100 MB)%s\n", "5. the dialog's share",
        after.rssMb - before.rssMb, after.privateMb - before.privateMb, share <= 100 ? "" : "  MISSED");
    std::fflush(stdout);
    return g_failed ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int rows = argc > 1 ? std::max(100000, std::atoi(argv[1])) : 1000000;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "run inside an X server: tools/with-x11.sh %s [rows]\n", argv[0]);
        return 2;
    }
    QTemporaryDir dir;
    UseFoldersOfItsOwn(dir.path());
    const QString database = GetSlideDatabasePath();
    const QString copy = dir.path() + QStringLiteral("/slidesdb.copy");
    if (!WriteSlideDatabase(database, rows) || !QFile::copy(database, copy)) {
        std::fprintf(stderr, "the slide database could not be written\n");
        return 1;
    }

    // As the program's first instance starts.
    PreventSessionBusAutolaunch();
    QApplication app(argc, argv);
    QApplication::setApplicationName(GetProgramTitle());
    QApplication::setQuitOnLastWindowClosed(false);
    int exitCode = 0;
    {
        CProgram program;
        program.Start("-show");
        exitCode = RunDialogSteps(program, rows);
    }
    if (exitCode != 2)
        RunPeer(copy);
    return exitCode;
}
