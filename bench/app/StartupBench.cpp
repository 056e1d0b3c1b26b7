// A start as the user sees it: from spawning "backdrift -show" until its main window is mapped with
// its skin's size and its tray icon is mapped in the panel's system tray (both watched as X events,
// no polling), for slide lists of 1,000 and 100,000 slides. Then the idle program with a "Manual"
// schedule: its threads' context switches over 10 s, which count every wake-up. Last, a start in a
// new session: until the root window shows the current slide again (see sessionRestore).
// Run inside an X server with a tray: tools/with-x11.sh build/release/bin/bench_startup [runs [program]]
#include "bench/common/BenchPhoto.h"
#include "bench/common/BenchProcess.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

using Clock = std::chrono::steady_clock;

// Succeeds only for a child that started, ended by itself and returned 0. The `pid > 0` test must
// come first: SpawnQuiet gives -1 on failure, and waitpid(-1) would wait for any child, such as
// the program under test.
bool run(const std::vector<QByteArray>& arguments)
{
    const pid_t pid = SpawnQuiet(arguments);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The X side: which windows appear, and when a window of the started process is mapped.
class WindowWatch
{
public:
    // Substructure events on the root are selected here, before anything is spawned, so windows
    // created early in a start are already queued when wait() begins to read.
    WindowWatch()
        : m_c(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &mask);
        m_pidAtom = atom("_NET_WM_PID");
        xcb_flush(m_c);
    }
    ~WindowWatch() { xcb_disconnect(m_c); }
    bool ok() const { return xcb_connection_has_error(m_c) == 0; }

    struct Result
    {
        // Milliseconds from the start; -1 means not seen yet, which wait() also uses as its loop
        // condition.
        double mainMs = -1;
        double trayMs = -1;
    };

    // Waits until a window of `pid` of the given size and a tray icon window of `pid` are mapped.
    Result wait(pid_t pid, Clock::time_point start, int width, int height, int timeoutMs)
    {
        Result result;
        const auto deadline = start + std::chrono::milliseconds(timeoutMs);
        while ((result.mainMs < 0 || result.trayMs < 0) && Clock::now() < deadline) {
            // The 10 ms limit only bounds how late the deadline is noticed; an arriving event ends
            // the poll at once.
            pollfd p {xcb_get_file_descriptor(m_c), POLLIN, 0};
            ::poll(&p, 1, 10);
            while (auto* event = xcb_poll_for_event(m_c)) {
                const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
                // Taken before the queries below, so their round trips to the server do not count
                // in this event's figure.
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                // The top bit only marks events sent by another client, so it is masked off before
                // comparing types.
                switch (event->response_type & 0x7f) {
                case XCB_CREATE_NOTIFY: {
                    // Watch every new top-level window for its own map.
                    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
                    // Root events cover only direct children of the root. Once a window manager or
                    // the panel has reparented the window, its map is reported only to those who
                    // selected events on the window itself. The flush sends the request now, as
                    // the next step may be a wait in poll.
                    xcb_change_window_attributes(
                        m_c, reinterpret_cast<xcb_create_notify_event_t*>(event)->window, XCB_CW_EVENT_MASK, &mask);
                    xcb_flush(m_c);
                    break;
                }
                case XCB_MAP_NOTIFY: {
                    const xcb_window_t w = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
                    // A window without the property yields 0, which no started process has as its
                    // pid. This also drops late events of earlier runs, since one connection
                    // serves them all.
                    if (cardinal(w, m_pidAtom) != static_cast<uint32_t>(pid))
                        break;
                    // The panel test comes before the size test, so an embedded icon is never
                    // taken for the main window. The same map may be reported through both the
                    // root and the window; only the first time is kept.
                    if (inPanel(w)) {
                        if (result.trayMs < 0)
                            result.trayMs = ms;
                    } else if (result.mainMs < 0 && size(w) == std::pair {width, height}) {
                        result.mainMs = ms;
                    }
                    break;
                }
                default:
                    break;
                }
            }
        }
        return result;
    }

private:
    // Creates the atom if no client has used the name yet (the 0 is only_if_exists); NONE when the
    // reply fails.
    xcb_atom_t atom(const char* name)
    {
        auto* reply = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, qstrlen(name), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t {XCB_ATOM_NONE};
        std::free(reply);
        return a;
    }
    uint32_t cardinal(xcb_window_t w, xcb_atom_t a)
    {
        auto* reply = xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, w, a, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        uint32_t value = 0;
        // A missing property or one of another type comes back with length 0, and a vanished
        // window gives no reply; both leave the value at 0.
        if (reply && xcb_get_property_value_length(reply) == 4)
            value = *static_cast<uint32_t*>(xcb_get_property_value(reply));
        std::free(reply);
        return value;
    }
    // The window was embedded by the panel (tint2's system tray): one of its ancestors is the panel's
    // window (which the window manager may frame in turn).
    bool inPanel(xcb_window_t w)
    {
        // Climbs from the icon towards the root. A failed query gives NONE, so a window destroyed
        // meanwhile ends the climb and counts as not in the panel.
        for (xcb_window_t parent = parentOf(w); parent != XCB_WINDOW_NONE && parent != m_root;
             parent = parentOf(parent)) {
            auto* reply = xcb_get_property_reply(
                m_c, xcb_get_property(m_c, 0, parent, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr);
            // WM_CLASS holds two null-terminated strings, instance and class; searching the raw
            // bytes by length finds the name in either.
            const bool panel = reply
                && QByteArray(
                    static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply))
                       .contains("tint2");
            std::free(reply);
            if (panel)
                return true;
        }
        return false;
    }
    xcb_window_t parentOf(xcb_window_t w)
    {
        auto* reply = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, w), nullptr);
        const xcb_window_t parent = reply ? reply->parent : xcb_window_t {XCB_WINDOW_NONE};
        std::free(reply);
        return parent;
    }
    std::pair<int, int> size(xcb_window_t w)
    {
        auto* reply = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, w), nullptr);
        // Without a reply the size is 0x0, which matches no skin because main() rejects a null
        // image.
        const std::pair<int, int> s = reply ? std::pair<int, int> {reply->width, reply->height} : std::pair {0, 0};
        std::free(reply);
        return s;
    }

    xcb_connection_t* m_c;
    xcb_window_t m_root = 0;
    xcb_atom_t m_pidAtom = 0;
};

// The root window's picture: when the program's own pixmap (_BACKDRIFT_PMAP_ID) becomes the root's
// (_XROOTPMAP_ID) after a start, watched as property events on the root.
class RootWatch
{
public:
    RootWatch()
        : m_c(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &mask);
        m_rootPmap = atom("_XROOTPMAP_ID");
        m_own = atom("_BACKDRIFT_PMAP_ID");
        xcb_flush(m_c);
    }
    ~RootWatch() { xcb_disconnect(m_c); }

    // Milliseconds from `start` until the root shows the program's own pixmap; -1 at the time-out.
    double wait(Clock::time_point start, int timeoutMs)
    {
        const auto deadline = start + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < deadline) {
            if (showsOwn())
                return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            pollfd p {xcb_get_file_descriptor(m_c), POLLIN, 0};
            ::poll(&p, 1, 10);
            while (auto* event = xcb_poll_for_event(m_c))
                std::free(event);
        }
        return -1;
    }

private:
    xcb_atom_t atom(const char* name)
    {
        auto* reply = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : 0;
        std::free(reply);
        return a;
    }
    uint32_t property(xcb_atom_t name)
    {
        auto* reply
            = xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, m_root, name, XCB_ATOM_PIXMAP, 0, 1), nullptr);
        uint32_t value = 0;
        if (reply && xcb_get_property_value_length(reply) == 4)
            value = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
        std::free(reply);
        return value;
    }
    bool showsOwn()
    {
        const uint32_t own = property(m_own);
        return own != 0 && own == property(m_rootPmap);
    }

    xcb_connection_t* m_c;
    xcb_window_t m_root = 0;
    xcb_atom_t m_rootPmap = 0;
    xcb_atom_t m_own = 0;
};

// A start in a new session: the root holds another picture (as a new X server's desktop has none of
// ours), the current slide is a real photograph in a list of 100,000. From spawning "backdrift
// -hide" until the root shows the slide: composed (no slide.bmp), and from slide.bmp as it was.
// Beside it, feh setting the same photograph on the root, as a ~/.fehbg at login does.
bool sessionRestore(const QByteArray& program, const QString& photo, const char* what, int runs)
{
    QTemporaryDir dir;
    const QString user = dir.path() + QStringLiteral("/data/backdrift");
    QDir().mkpath(user);
    QDir().mkpath(dir.path() + QStringLiteral("/config"));
    QDir().mkpath(dir.path() + QStringLiteral("/run"));
    QFile::setPermissions(
        dir.path() + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path() + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path() + QStringLiteral("/config")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path() + QStringLiteral("/run")));
    QFile ini(user + QStringLiteral("/backdrift.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write("[General]\nStartWithWindows=false\nScheduleType=Manual\nLastSlide=500\nLastChange=01/01/2026 "
              "00:00:00\nUseActiveDesktop=false\n");
    ini.close();
    const QFileInfo picture(photo);
    const QByteArray sql = "create table slides (id integer primary key autoincrement, folderpath text, filename "
                           "text, style text); with recursive n(i) as (select 0 union all select i + 1 from n "
                           "where i + 1 < 100000) insert into slides (folderpath, filename, style) select "
                           "'/home/user/Pictures/Albums/' || (i / 100) || ' Summer trip', 'IMG_' || (10000 + i) || "
                           "'.JPG', '' from n; update slides set folderpath = '"
        + QFile::encodeName(picture.absolutePath()) + "', filename = '" + QFile::encodeName(picture.fileName())
        + "' where id = 501;";
    if (!run({"sqlite3", QFile::encodeName(user + QStringLiteral("/slidesdb")), sql}))
        return false;

    RootWatch root;
    const QString clone = user + QStringLiteral("/slide.bmp");
    std::vector<double> composed, fromClone, feh;
    for (int i = 0; i < 2 * runs; ++i) {
        const bool again = i % 2 == 1; // every other run finds the slide.bmp the one before made
        if (!again)
            QFile::remove(clone);
        if (!run({"hsetroot", "-solid", "#203040"}))
            return false;
        const auto start = Clock::now();
        const pid_t pid = SpawnQuiet({program, "-hide"});
        const double ms = root.wait(start, 10000);
        run({program, "-quit"});
        waitpid(pid, nullptr, 0);
        if (ms < 0) {
            std::fprintf(stderr, "%s: the root did not show the slide\n", what);
            return false;
        }
        (again ? fromClone : composed).push_back(ms);

        const auto fehStart = Clock::now();
        if (!run({"feh", "--no-fehbg", "--bg-max", QFile::encodeName(photo)}))
            return false;
        feh.push_back(std::chrono::duration<double, std::milli>(Clock::now() - fehStart).count());
    }
    std::printf("  %-9s photo: composed %6.1f ms, from slide.bmp %6.1f ms median (target 1000); feh --bg-max "
                "%6.1f ms\n",
        what, Median(composed), Median(fromClone), Median(feh));
    return true;
}

// Context switches of every thread of `pid` (voluntary + involuntary), by thread name.
std::map<QByteArray, long> contextSwitches(pid_t pid)
{
    std::map<QByteArray, long> switches;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + QLatin1Char('/') + tid + QStringLiteral("/comm"));
        QFile status(tasks + QLatin1Char('/') + tid + QStringLiteral("/status"));
        // A thread can end between the listing and the opening of its files; it is then left out.
        if (!comm.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly))
            continue;
        // The thread id keeps threads of the same name apart; without it the later one would
        // overwrite the earlier.
        const QByteArray name = comm.readAll().trimmed() + " (" + tid.toLatin1() + ")";
        long total = 0;
        for (const QByteArray& line : status.readAll().split('\n')) {
            // Matches both the voluntary and the nonvoluntary line, so 12 and 3 give 15.
            if (line.contains("ctxt_switches:"))
                total += line.mid(line.indexOf(':') + 1).trimmed().toLong();
        }
        switches[name] = total;
    }
    return switches;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 9;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "run inside an X server with a system tray: tools/with-x11.sh %s\n", argv[0]);
        return 2;
    }
    // Another build of the program may be named to compare (it skips the new-session part, which
    // needs a program that shows the slide again).
    const QByteArray program = argc > 2 ? QByteArray(argv[2]) : QByteArray(BACKDRIFT_EXE);
    const bool ownBuild = argc <= 2;
    const QImage skin(QFileInfo(QString::fromLocal8Bit(program)).absolutePath()
        + QStringLiteral("/skin/default/background/main.bmp"));
    if (skin.isNull()) {
        std::fprintf(stderr, "the default skin's background is missing beside %s\n", program.constData());
        return 1;
    }

    WindowWatch watch;
    if (!watch.ok())
        return 1;
    std::printf("start to main window (skinned, %dx%d) and tray icon mapped, backdrift -show, %d runs each\n",
        skin.width(), skin.height(), runs);
    for (const int slides : {1000, 100000}) {
        QTemporaryDir dir;
        const QString user = dir.path() + QStringLiteral("/data/backdrift");
        QDir().mkpath(user);
        QDir().mkpath(dir.path() + QStringLiteral("/config"));
        QDir().mkpath(dir.path() + QStringLiteral("/run"));
        QFile::setPermissions(dir.path() + QStringLiteral("/run"),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path() + QStringLiteral("/data")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path() + QStringLiteral("/config")));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path() + QStringLiteral("/run")));
        QFile ini(user + QStringLiteral("/backdrift.ini"));
        ini.open(QIODevice::WriteOnly);
        ini.write("[General]\nStartWithWindows=false\nScheduleType=Manual\nLastSlide=500\n");
        ini.close();
        // A watched picture folder (WatchFolders is on by default) of 50 subfolders, holding nothing
        // the list lacks: watching must add no wake-up at idle.
        const QString pictures = dir.path() + QStringLiteral("/pictures");
        for (int folder = 0; folder < 50; ++folder)
            QDir().mkpath(pictures + QStringLiteral("/album-%1").arg(folder));
        QFile locations(user + QStringLiteral("/locationdatabase.dat"));
        locations.open(QIODevice::WriteOnly);
        locations.write(QFile::encodeName(pictures) + "|true|true\r\n");
        locations.close();
        // A slide list of realistic paths: 100 slides per album folder.
        const QByteArray sql = "create table slides (id integer primary key autoincrement, folderpath text, filename "
                               "text, style text); with recursive n(i) as (select 0 union all select i + 1 from n "
                               "where i + 1 < "
            + QByteArray::number(slides)
            + ") insert into slides (folderpath, filename, style) select '/home/user/Pictures/Albums/' || (i / "
              "100) || ' Summer trip', 'IMG_' || (10000 + i) || '.JPG', '' from n;";
        if (!run({"sqlite3", QFile::encodeName(user + QStringLiteral("/slidesdb")), sql})) {
            std::fprintf(stderr, "sqlite3 failed\n");
            return 1;
        }

        std::vector<double> mainMs, trayMs, bothMs;
        pid_t last = -1;
        for (int i = 0; i < runs; ++i) {
            const auto start = Clock::now();
            const pid_t pid = SpawnQuiet({program, "-show"});
            const WindowWatch::Result r = watch.wait(pid, start, skin.width(), skin.height(), 10000);
            if (r.mainMs < 0 || r.trayMs < 0) {
                std::fprintf(stderr, "run %d: main window %s, tray icon %s\n", i, r.mainMs < 0 ? "not seen" : "seen",
                    r.trayMs < 0 ? "not seen" : "seen");
                run({program, "-quit"});
                waitpid(pid, nullptr, 0);
                return 1;
            }
            mainMs.push_back(r.mainMs);
            trayMs.push_back(r.trayMs);
            bothMs.push_back(std::max(r.mainMs, r.trayMs));
            if (i + 1 < runs) {
                run({program, "-quit"});
                waitpid(pid, nullptr, 0);
            } else {
                last = pid;
            }
        }
        std::printf("  %6d slides: both %6.1f ms median (main window %6.1f, tray icon %6.1f; target 250)\n", slides,
            Median(bothMs), Median(mainMs), Median(trayMs));

        // The last start stays: let it settle, then count its wake-ups while nothing happens.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const auto before = contextSwitches(last);
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const auto after = contextSwitches(last);
        long total = 0;
        QByteArray perThread;
        for (const auto& [name, count] : after) {
            const auto it = before.find(name);
            const long delta = count - (it != before.end() ? it->second : 0);
            total += delta;
            perThread += " " + name + "=" + QByteArray::number(delta);
        }
        std::printf("  %6d slides: idle wake-ups over 10 s, Manual schedule: %ld (target 0);%s\n", slides, total,
            perThread.constData());
        run({program, "-quit"});
        waitpid(last, nullptr, 0);
    }

    if (!ownBuild)
        return 0;
    std::printf(
        "a start in a new session until the root shows the current slide, backdrift -hide, %d runs each\n", runs);
    QTemporaryDir photos;
    const QString smooth = photos.path() + QStringLiteral("/smooth.jpg");
    const QString detailed = photos.path() + QStringLiteral("/detailed.jpg");
    writePhotoJpeg(smooth, 4000, 3000, 90);
    writeDetailedPhotoJpeg(detailed, 4000, 3000, 90);
    if (!sessionRestore(program, smooth, "smooth", runs) || !sessionRestore(program, detailed, "detailed", runs))
        return 1;
    return 0;
}
