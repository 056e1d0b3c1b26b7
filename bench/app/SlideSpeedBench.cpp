// Slide changes as a user asks for them: the real program runs (a first instance in private XDG
// folders) and each change is a forwarded command line, `backdrift -next` or `backdrift -goto N`,
// timed from its spawn until it exits (the running instance answers once the change is made).
// Every figure stands beside its peers measured in the same run:
//   1. -next to a slide composed ahead in the background, against `xwallpaper --zoom`;
//   2. -goto to a slide that was not composed ahead, per style and for two photographs, against
//      the floor of that style measured in this process and against xwallpaper;
//   3. a fresh `backdrift -next -quit` (no instance running) against `xwallpaper --zoom`;
//   4. the running instance's memory at rest and its peak during the changes.
// Run it inside an X server of the wanted size:
//   tools/with-x11.sh --no-panel --size 1920x1080 build/release/bin/bench_slide_speed 9
#include "base/AppInfo.h"
#include "bench/common/BenchFloor.h"
#include "bench/common/BenchPhoto.h"
#include "bench/common/BenchProcess.h"
#include "desktop/XcbConnection.h"
#include "store/SlidesDB.h"
#include "tools/jpegwriter/StreamedJpeg.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <memory>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// From spawn until exit; -1 when the program could not run or failed.
long statusKb(pid_t pid, const char* field)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(static_cast<int>(qstrlen(field))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Minor page faults of a process so far (fresh pages mapped in, each one a kernel entry).
long minorFaults(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = file.readAll();
    // After the name in parentheses: state, ppid, pgrp, session, tty, tpgid, flags, minflt.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 7 ? fields[7].toLong() : 0;
}

long ownMinorFaults()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Polls `done` every few milliseconds until it holds or the deadline passes.
template <typename Condition> bool waitUntil(Condition done, milliseconds deadline)
{
    const auto end = Clock::now() + deadline;
    while (!done()) {
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for(milliseconds(5));
    }
    return true;
}

// The program's log, read from where the last Mark() left it.
class LogWatch
{
public:
    explicit LogWatch(QString path)
        : m_path(std::move(path))
    {
    }
    void Mark()
    {
        m_offset = QFile(m_path).size();
        m_text.clear();
    }
    // True once the log holds "Next slide ready: <position>" after the mark.
    bool WaitReady(int position, milliseconds deadline)
    {
        const QByteArray line = "Next slide ready: " + QByteArray::number(position);
        return waitUntil([&] { return read() && contains(line); }, deadline);
    }

private:
    bool read()
    {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly) || !file.seek(m_offset + m_text.size()))
            return true;
        m_text += file.readAll();
        return true;
    }
    bool contains(const QByteArray& line) const
    {
        for (qsizetype at = m_text.indexOf(line); at >= 0; at = m_text.indexOf(line, at + 1)) {
            const qsizetype after = at + line.size();
            if (after < m_text.size() && !std::isdigit(static_cast<unsigned char>(m_text[after])))
                return true;
        }
        return false;
    }

    QString m_path;
    qint64 m_offset = 0;
    QByteArray m_text;
};

// One slide of the list: its picture (a hard link of its own to the photograph) and stored style.
struct Slide
{
    QString picture;
    QByteArray style;
};

// Private XDG folders for one user of the program, its settings and its slide list.
class PrivateUser
{
public:
    explicit PrivateUser(const QString& root)
        : m_root(root)
    {
        QDir().mkpath(UserFolder());
        QDir().mkpath(root + QStringLiteral("/config"));
        QDir().mkpath(root + QStringLiteral("/run"));
        QFile::setPermissions(
            root + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QString UserFolder() const { return m_root + QStringLiteral("/data/backdrift"); }
    QString LogFile() const { return UserFolder() + QStringLiteral("/backdrift.log"); }
    QString Socket() const
    {
        return m_root + QStringLiteral("/run/") + QLatin1String(AppInfo::AppId) + QStringLiteral(".sock");
    }
    // Points the environment (and so every program spawned from now on) at these folders.
    void Use() const
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_root + QStringLiteral("/data")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_root + QStringLiteral("/config")));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_root + QStringLiteral("/run")));
    }
    // A manual schedule (no change on its own), the full log and the slide list, written through
    // the store.
    bool Write(const std::vector<Slide>& slides) const
    {
        QFile ini(UserFolder() + QStringLiteral("/backdrift.ini"));
        if (!ini.open(QIODevice::WriteOnly))
            return false;
        // Log level 2: the "Next slide ready" line is an ordinary message, not written at 0.
        ini.write("[General]\nStartWithWindows=false\nScheduleType=Manual\nloglevel=2\n");
        ini.close();
        QList<QByteArrayList> records;
        for (const Slide& s : slides) {
            const QByteArray path = QFile::encodeName(s.picture);
            const qsizetype slash = path.lastIndexOf('/');
            records.append({path.left(slash), path.mid(slash + 1), s.style});
        }
        CSlidesDB db;
        return db.Open(UserFolder() + QStringLiteral("/slidesdb"))
            && db.WriteRecords(records, CSlidesDB::SlideColumns, "slides", false, 0) == records.size();
    }

private:
    QString m_root;
};

QString hardLink(const QString& from, const QString& to)
{
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ? to : QString();
}

struct Case
{
    const char* photo = "";
    const char* style = "";
    int quarterTurns = 0; // the EXIF orientation 6 photo is shown turned once clockwise
    QString picture;
    int position = 0; // in the running instance's slide list
    std::vector<double> program, floor, tool;
    std::vector<double> programFaults, floorFaults;
};

const char* toolOption(const char* style)
{
    if (qstrcmp(style, "CENTER") == 0)
        return "--center";
    if (qstrcmp(style, "TILE") == 0)
        return "--tile";
    return "--zoom";
}

struct Memory
{
    long restKb = -1;
    bool settled = false;
    long peakKb = -1;
    long afterKb = -1;
};

// The resident size once it has held still longer than the instance's idle trim delay (5 s), so
// that memory given back after a change is counted as given back.
long settledRssKb(pid_t pid, bool& settled)
{
    const auto window = milliseconds(6000);
    std::vector<std::pair<Clock::time_point, long>> samples;
    settled = waitUntil(
        [&] {
            std::this_thread::sleep_for(milliseconds(200));
            const auto now = Clock::now();
            samples.emplace_back(now, statusKb(pid, "VmRSS:"));
            if (now - samples.front().first < window)
                return false;
            while (now - samples[1].first >= window)
                samples.erase(samples.begin());
            const auto [low, high] = std::minmax_element(
                samples.begin(), samples.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
            return high->second - low->second <= 256;
        },
        milliseconds(40000));
    return samples.back().second;
}

class Bench
{
public:
    Bench(QString dir, int runs)
        : m_dir(std::move(dir))
        , m_runs(runs)
    {
    }
    bool Prepare();
    bool RunInstance();
    bool RunFresh();
    void Print() const;

private:
    // Time and the instance's minor faults of one forwarded command line.
    struct Sample
    {
        double ms = 0;
        double faults = 0;
    };
    bool forward(const std::vector<QByteArray>& arguments, int readyPosition, Sample* sample);
    bool waitReady(int position);
    bool floorOnce(Case& c);
    bool caseRound(Case& c, int round);

    QString m_dir;
    int m_runs;
    QByteArray m_program = BACKDRIFT_EXE;
    QString m_smooth, m_detailed;
    std::vector<Case> m_cases;
    std::vector<Slide> m_slides;
    std::unique_ptr<LogWatch> m_log;
    pid_t m_instance = -1;
    bool m_waitForReady = true;
    bool m_readySeen = false;
    bool m_readyLost = false;                    // lines came, then one did not
    bool m_lastReady = false;                    // the slide after the last forwarded change was composed ahead
    std::vector<double> m_nextAhead, m_nextCold; // "-next" to a slide composed ahead or not
    QSize m_screen;
    std::vector<double> m_next, m_nextFaults, m_nextTool, m_fresh, m_freshTool;
    Memory m_memory;
};

bool Bench::Prepare()
{
    CXcbConnection x;
    if (!x.IsOpen())
        return false;
    m_screen = QSize(x.screen()->width_in_pixels, x.screen()->height_in_pixels);
    const QString pictures = m_dir + QStringLiteral("/pictures");
    QDir().mkpath(pictures);
    m_smooth = pictures + QStringLiteral("/smooth.jpg");
    m_detailed = pictures + QStringLiteral("/detailed.jpg");
    const QString spacer = pictures + QStringLiteral("/spacer.jpg");
    writePhotoJpeg(m_smooth, 6000, 4000, 90);
    writePhotoJpeg(pictures + QStringLiteral("/smooth-6.jpg"), 6000, 4000, 90, 6);
    writeDetailedPhotoJpeg(m_detailed, 6000, 4000, 90, 0);
    writeDetailedPhotoJpeg(pictures + QStringLiteral("/detailed-6.jpg"), 6000, 4000, 90, 6);
    writePhotoJpeg(spacer, 640, 480, 90);

    // Positions: 0 and 1 the smooth photo (1 is the slide composed ahead for "-next"), then each
    // case followed by a small spacer, so that the slide composed ahead is never a case's slide.
    int link = 0;
    auto slide = [&](const QString& from, const char* style) {
        const QString to = pictures + QStringLiteral("/slide-%1.jpg").arg(link++);
        m_slides.push_back({hardLink(from, to), style});
        return int(m_slides.size()) - 1;
    };
    slide(m_smooth, "AUTOFIT");
    slide(m_smooth, "AUTOFIT");
    slide(spacer, "AUTOFIT");
    for (const char* photo : {"smooth", "detailed"}) {
        for (const char* style : {"FULLBLEED", "AUTOFIT", "CENTER", "TILE", "AUTOFIT"}) {
            const bool turned = m_cases.size() % 5 == 4;
            const QString picture
                = pictures + QStringLiteral("/%1%2.jpg").arg(QLatin1String(photo), QLatin1String(turned ? "-6" : ""));
            Case c;
            c.photo = photo;
            c.style = style;
            c.quarterTurns = turned ? 1 : 0;
            c.picture = picture;
            c.position = slide(picture, style);
            slide(spacer, "AUTOFIT");
            m_cases.push_back(std::move(c));
        }
    }
    return std::all_of(m_slides.begin(), m_slides.end(), [](const Slide& s) { return !s.picture.isEmpty(); });
}

// The line comes only from a program that composes ahead. Until one has come the wait ends after
// 3 s, later after 10 s; once a line fails to come, no later change waits for one.
bool Bench::waitReady(int position)
{
    if (!m_waitForReady)
        return false;
    const bool ready = m_log->WaitReady(position, milliseconds(m_readySeen ? 10000 : 3000));
    if (!ready) {
        m_waitForReady = false;
        m_readyLost = m_readySeen;
    }
    m_readySeen = m_readySeen || ready;
    return ready;
}

// Forwards a command line (timed into `ms` when given) and waits until the slide after it is
// composed ahead, so that no background work overlaps what is timed next.
bool Bench::forward(const std::vector<QByteArray>& arguments, int readyPosition, Sample* sample)
{
    m_log->Mark();
    const long faults = minorFaults(m_instance);
    const double t = TimeRun(arguments);
    if (t < 0) {
        std::fprintf(stderr, "%s %s failed\n", arguments[0].constData(), arguments[1].constData());
        return false;
    }
    if (sample)
        *sample = {t, double(minorFaults(m_instance) - faults)};
    m_lastReady = waitReady(readyPosition);
    return true;
}

bool Bench::floorOnce(Case& c)
{
    const QSize stored(6000, 4000);
    const FloorPlan plan = FloorPlanFor(QLatin1String(c.style), stored, c.quarterTurns, m_screen);
    const long faults = ownMinorFaults();
    const auto start = Clock::now();
    if (!FloorChange(c.picture, m_dir + QStringLiteral("/floor.bmp"), m_screen, plan))
        return false;
    c.floor.push_back(msSince(start));
    c.floorFaults.push_back(double(ownMinorFaults() - faults));
    return true;
}

// The three contenders on one case, their order turning each round.
bool Bench::caseRound(Case& c, int round)
{
    for (int k = 0; k < 3; ++k) {
        switch ((round + k) % 3) {
        case 0: {
            Sample sample;
            if (!forward({m_program, "-goto", QByteArray::number(c.position + 1)}, c.position + 1, &sample))
                return false;
            c.program.push_back(sample.ms);
            c.programFaults.push_back(sample.faults);
            break;
        }
        case 1:
            c.tool.push_back(TimeRun({"xwallpaper", toolOption(c.style), QFile::encodeName(c.picture)}));
            if (c.tool.back() < 0)
                return false;
            break;
        default:
            if (!floorOnce(c))
                return false;
            break;
        }
    }
    return true;
}

bool Bench::RunInstance()
{
    PrivateUser user(m_dir + QStringLiteral("/instance"));
    user.Use();
    if (!user.Write(m_slides))
        return false;
    m_log = std::make_unique<LogWatch>(user.LogFile());
    m_instance = SpawnQuiet({m_program, "-hide"});
    if (m_instance < 0)
        return false;
    // Forwarding before the instance listens would make the forwarded start the first instance.
    if (!waitUntil([&] { return QFile::exists(user.Socket()); }, milliseconds(10000))) {
        kill(m_instance, SIGKILL);
        waitpid(m_instance, nullptr, 0);
        return false;
    }
    bool ok = forward({m_program, "-goto", "1"}, 1, nullptr);
    m_memory.restKb = settledRssKb(m_instance, m_memory.settled);
    QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(m_instance));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5"); // resets VmHWM: what follows is the peak of the changes
    clear.close();

    for (int i = 0; ok && i < m_runs; ++i) {
        Sample sample;
        ok = i == 0 || forward({m_program, "-goto", "1"}, 1, nullptr);
        const bool ahead = m_lastReady;
        ok = ok && forward({m_program, "-next"}, 2, &sample);
        (ahead ? m_nextAhead : m_nextCold).push_back(sample.ms);
        m_next.push_back(sample.ms);
        m_nextFaults.push_back(sample.faults);
        m_nextTool.push_back(TimeRun({"xwallpaper", "--zoom", QFile::encodeName(m_smooth)}));
        ok = ok && m_nextTool.back() >= 0;
    }
    for (int round = 0; ok && round < m_runs; ++round) {
        for (size_t k = 0; ok && k < m_cases.size(); ++k)
            ok = caseRound(m_cases[(k + size_t(round)) % m_cases.size()], round);
    }
    m_memory.peakKb = statusKb(m_instance, "VmHWM:");
    bool settled = false;
    m_memory.afterKb = settledRssKb(m_instance, settled);
    TimeRun({m_program, "-quit"});
    kill(m_instance, SIGTERM); // only when -quit did not end it
    waitpid(m_instance, nullptr, 0);
    return ok;
}

// No instance runs: each start changes the slide and ends.
bool Bench::RunFresh()
{
    PrivateUser user(m_dir + QStringLiteral("/fresh"));
    user.Use();
    const QString pictures = m_dir + QStringLiteral("/pictures");
    const std::vector<Slide> slides {{hardLink(m_smooth, pictures + QStringLiteral("/fresh-0.jpg")), "AUTOFIT"},
        {hardLink(m_smooth, pictures + QStringLiteral("/fresh-1.jpg")), "AUTOFIT"}};
    if (!user.Write(slides))
        return false;
    for (int i = 0; i < m_runs; ++i) {
        m_fresh.push_back(TimeRun({m_program, "-next", "-quit"}));
        m_freshTool.push_back(TimeRun({"xwallpaper", "--zoom", QFile::encodeName(m_smooth)}));
        if (m_fresh.back() < 0 || m_freshTool.back() < 0)
            return false;
    }
    return true;
}

void Bench::Print() const
{
    const double mb = 1024.0;
    std::printf("Screen %d x %d, medians of %d runs (ms; faults: thousands of minor page faults in one change);\n"
                "photos 6000 x 4000 quality 90: smooth %.1f MB, detailed %.1f MB\n\n",
        m_screen.width(), m_screen.height(), m_runs, double(QFile(m_smooth).size()) / 1e6,
        double(QFile(m_detailed).size()) / 1e6);

    const double next = Median(m_next), nextTool = Median(m_nextTool);
    const QByteArray composed = m_nextAhead.empty() ? QByteArray("not pre-composed")
        : m_nextCold.empty()                        ? QByteArray("pre-composed")
                             : "pre-composed in " + QByteArray::number(qsizetype(m_nextAhead.size())) + " of "
            + QByteArray::number(m_runs) + " runs";
    std::printf("1. Forwarded -next to the slide composed ahead (smooth photo, AUTOFIT)\n");
    std::printf("   %-36s %9s %7s %11s %7s %7s\n", "", "backdrift", "faults", "xwallpaper", "ratio", "target");
    std::printf("   %-36s %9.1f %7.1f %11.1f %7.2f %7.2f  %s\n", "-next  vs  xwallpaper --zoom", next,
        Median(m_nextFaults) / 1000, nextTool, next / nextTool, 0.1, composed.constData());
    if (!m_nextAhead.empty() && !m_nextCold.empty()) {
        for (const auto& [name, times] : {std::pair {"   only the runs composed ahead", &m_nextAhead},
                 std::pair {"   only the runs not composed ahead", &m_nextCold}})
            std::printf("   %-36s %9.1f %7s %11s %7.2f\n", name, Median(*times), "", "", Median(*times) / nextTool);
    }
    std::printf("\n");

    std::printf("2. Forwarded -goto N to a slide not composed ahead (target 1.1 or less against the floor)\n");
    std::printf("   %-9s %-15s %9s %7s %7s %7s %11s %7s %12s\n", "photo", "style", "backdrift", "faults", "floor",
        "faults", "xwallpaper", "/floor", "/xwallpaper");
    for (const Case& c : m_cases) {
        const double p = Median(c.program), f = Median(c.floor), t = Median(c.tool);
        const QByteArray style = c.quarterTurns ? QByteArray(c.style) + " EXIF 6" : QByteArray(c.style);
        std::printf("   %-9s %-15s %9.1f %7.1f %7.1f %7.1f %11.1f %7.2f %12.2f  (%s)\n", c.photo, style.constData(), p,
            Median(c.programFaults) / 1000, f, Median(c.floorFaults) / 1000, t, p / f, p / t, toolOption(c.style));
    }

    const double fresh = Median(m_fresh), freshTool = Median(m_freshTool);
    std::printf("\n3. Fresh start, no instance running (smooth photo, AUTOFIT)\n");
    std::printf("   %-36s %9s %7s %11s %7s %7s\n", "", "backdrift", "", "xwallpaper", "ratio", "target");
    std::printf("   %-36s %9.1f %7s %11.1f %7.2f %7.2f\n\n", "-next -quit  vs  xwallpaper --zoom", fresh, "", freshTool,
        fresh / freshTool, 0.7);

    std::printf("4. Running instance memory\n");
    std::printf("   at rest, slide composed ahead held  %7.1f MB RSS%s (target 40)\n", double(m_memory.restKb) / mb,
        m_memory.settled ? "" : " (still moving after 40 s)");
    std::printf("   peak during the changes             %7.1f MB VmHWM\n", double(m_memory.peakKb) / mb);
    std::printf("   at rest after the changes           %7.1f MB RSS\n", double(m_memory.afterKb) / mb);
    if (m_readyLost)
        std::printf("\nnote: \"Next slide ready\" lines came, then one did not within 10 s; later changes did not"
                    " wait\n");
}

} // namespace

int main(int argc, char** argv)
{
    // The floor runs in this process: its buffers keep their pages from one change to the next, as
    // the running program's do in back-to-back changes, instead of being mapped and faulted in anew.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 9;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "run inside an X server: tools/with-x11.sh --no-panel --size 1920x1080 %s\n", argv[0]);
        return 2;
    }
    qputenv("BACKDRIFT_WALLPAPER_ROUTE", "x11");
    QTemporaryDir dir;
    Bench bench(dir.path(), runs);
    if (!bench.Prepare()) {
        std::fprintf(stderr, "could not prepare the pictures and the display\n");
        return 1;
    }
    if (!bench.RunInstance() || !bench.RunFresh()) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    bench.Print();
    return 0;
}
