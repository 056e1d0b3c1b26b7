/*
 * Tests how a Wayland desktop route is chosen and how two of the routes drive their outside
 * programs. The first test builds sockets and program folders on disk, sets the environment for
 * each table row and compares the chosen route. The fixture tests put shell scripts named swaybg
 * and hyprctl first on PATH; these log their arguments and, for swaybg, when they drew and when
 * they were ended. The tests then read those logs to check argument lists, the order of steps and
 * what happens after a failure.
 */
#include <gtest/gtest.h>

#include "desktop/WallpaperRouteLoader.h"
#include "desktop/WlrootsRoute.h"
#include "tests/common/TestEnvironment.h"
#include "tests/common/WaitFor.h"
#include "tests/picture/PictureTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Restores the named variables when it goes.
class SavedEnvironment
{
public:
    // Notes whether each variable was set as well as its value, because an unset variable and an
    // empty one are different states to restore. Only the name pointers are kept, so the names
    // must outlive the object; string literals do.
    explicit SavedEnvironment(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            m_saved.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
    }
    ~SavedEnvironment()
    {
        for (const Saved& s : m_saved) {
            if (s.set)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }

private:
    struct Saved
    {
        const char* name;
        bool set;
        QByteArray value;
    };
    std::vector<Saved> m_saved;
};

// Writes the text and makes the file executable, so it can be started by name through PATH.
void writeScript(const QString& path, const QString& text)
{
    WriteFileBytes(path, text.toUtf8());
    ::chmod(QFile::encodeName(path).constData(), 0755);
}

// Leaves a real socket file behind with nobody listening on it. That is enough for checks on a
// file's type, but a connection to it would be refused.
void makeSocket(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un where {};
    where.sun_family = AF_UNIX;
    // Copies at most one byte less than the field holds; the structure starts zeroed, so the name
    // stays terminated.
    std::strncpy(where.sun_path, name.constData(), sizeof where.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where), 0) << path.toStdString();
    ::close(fd); // the socket file stays
}

// Turns one recorded call back into a list. The NUL after the last argument yields one empty item,
// and just that one is removed, so an empty final argument would survive. The script's $0 is a
// full path, so it is cut to its file name: /x/bin/swaybg, -i becomes swaybg, -i.
QList<QByteArray> splitArguments(const QByteArray& record)
{
    QList<QByteArray> args = record.split('\0');
    if (!args.isEmpty() && args.last().isEmpty())
        args.removeLast();
    if (!args.isEmpty())
        args.first() = QFileInfo(QString::fromUtf8(args.first())).fileName().toUtf8();
    return args;
}

} // namespace

TEST(WaylandRouteChoice, EnvironmentAndSocketsPickTheRoute)
{
    // Declared first, so the variables are put back on every way out of the test, including a
    // failed ASSERT.
    SavedEnvironment saved {"XDG_CURRENT_DESKTOP", "WAYLAND_DISPLAY", "HYPRLAND_INSTANCE_SIGNATURE", "XDG_RUNTIME_DIR",
        "PATH", "BACKDRIFT_WALLPAPER_ROUTE"};
    // Cleared so that a value from the developer's own shell cannot influence the rows below.
    qunsetenv("BACKDRIFT_WALLPAPER_ROUTE");
    // Short paths: a socket's name must fit sockaddr_un.
    QTemporaryDir dir(QStringLiteral("/tmp/bdw-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QString run = dir.path() + QStringLiteral("/run");
    makeSocket(run + QStringLiteral("/wayland-1"));
    makeSocket(run + QStringLiteral("/hypr/SIG/.socket.sock"));
    makeSocket(run + QStringLiteral("/hypr/PAPER/.socket.sock"));
    makeSocket(run + QStringLiteral("/hypr/PAPER/.hyprpaper.sock"));
    makeSocket(run + QStringLiteral("/hypr/GONE/.hyprpaper.sock")); // Hyprland itself is gone
    // An existing name that is not a socket; the row using it expects no route, just like the row
    // naming wayland-9, which does not exist.
    WriteFileBytes(run + QStringLiteral("/wayland-file"), "not a socket");
    // Three PATH folders: one with both swaybg and hyprctl, one with swaybg alone and one that
    // stays empty.
    const QString all = dir.path() + QStringLiteral("/all"), swaybgOnly = dir.path() + QStringLiteral("/swaybg"),
                  none = dir.path() + QStringLiteral("/none");
    for (const QString& bin : {all, swaybgOnly, none})
        QDir().mkpath(bin);
    for (const QString& program :
        {all + QStringLiteral("/swaybg"), all + QStringLiteral("/hyprctl"), swaybgOnly + QStringLiteral("/swaybg")})
        writeScript(program, QStringLiteral("#!/bin/sh\nexit 0\n"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(run));

    struct Case
    {
        const char* desktop;
        QByteArray wayland;    // WAYLAND_DISPLAY
        const char* signature; // HYPRLAND_INSTANCE_SIGNATURE
        QString path;
        const char* route; // "" and a problem for the user: Wayland without a route
        bool problem;
    };
    // Most rows differ from a neighbour in one condition. With PAPER and both programs the route
    // is hyprland; without hyprctl, or with SIG, which has no hyprpaper socket, it drops to
    // wlroots. The signature ../hypr/PAPER would lead to PAPER's sockets if joined to the folder
    // as a path, yet must not count as that instance. Rows with neither a known desktop name nor a
    // live socket expect no route and no problem text.
    const Case cases[] = {
        {"sway", "wayland-1", "", all, "sway", false},
        {"GNOME", "wayland-1", "", none, "gnome", false},
        {"KDE", "wayland-1", "PAPER", all, "kde", false},
        {"Hyprland", "wayland-1", "PAPER", all, "hyprland", false},
        {"", "wayland-1", "PAPER", all, "hyprland", false},
        {"Hyprland", "wayland-1", "SIG", all, "wlroots", false},          // no hyprpaper
        {"Hyprland", "wayland-1", "PAPER", swaybgOnly, "wlroots", false}, // no hyprctl
        {"Hyprland", "", "SIG", swaybgOnly, "wlroots", false},
        {"", "wayland-1", "GONE", all, "wlroots", false},
        {"", "wayland-1", "../hypr/PAPER", all, "wlroots", false},
        {"labwc:wlroots", "wayland-1", "", all, "wlroots", false},
        {"niri", "wayland-1", "", all, "wlroots", false},
        {"river", "", "", all, "wlroots", false},
        {"Wayfire", "wayland-1", "", all, "wlroots", false},
        {"SomethingNew", "wayland-1", "", all, "wlroots", false},
        {"", QFile::encodeName(run) + "/wayland-1", "", all, "wlroots", false},
        {"labwc", "wayland-1", "", none, "", true},
        {"SomethingNew", "wayland-1", "", none, "", true},
        {"Hyprland", "wayland-1", "PAPER", none, "", true},
        {"openbox", "", "", all, "", false},
        {"", "", "GONE", all, "", false},
        {"", "wayland-file", "", all, "", false},
        {"", "wayland-9", "", all, "", false},
    };
    // Each row sets all four variables, so nothing carries over from the row before.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.desktop) + " | " + c.wayland.toStdString() + " | " + c.signature + " | "
            + QFileInfo(c.path).fileName().toStdString());
        qputenv("XDG_CURRENT_DESKTOP", c.desktop);
        qputenv("WAYLAND_DISPLAY", c.wayland);
        qputenv("HYPRLAND_INSTANCE_SIGNATURE", c.signature);
        // PATH is replaced, not extended, so a swaybg installed on the machine cannot change a
        // row's result.
        qputenv("PATH", QFile::encodeName(c.path));
        const DesktopRouteChoice choice = ChooseDesktopRoute();
        EXPECT_EQ(choice.name, QByteArray(c.route));
        EXPECT_EQ(!choice.problem.isEmpty(), c.problem) << choice.problem.toStdString();
    }

    // The user hears which routes exist and what is missing; the route layer gives no route.
    qputenv("XDG_CURRENT_DESKTOP", "SomethingNew");
    qputenv("WAYLAND_DISPLAY", "wayland-1");
    qputenv("PATH", QFile::encodeName(none));
    QString problem;
    EXPECT_EQ(CreateDesktopRoute(QFile::encodeName(dir.path()), &problem), nullptr);
    for (const char* part : {"SomethingNew", "GNOME", "KDE Plasma", "sway", "Hyprland through hyprpaper", "swaybg"})
        EXPECT_TRUE(problem.contains(QLatin1String(part))) << part << ": " << problem.toStdString();
    // Only PATH changes from the refused attempt above: once swaybg can be found, the same desktop
    // gets a route.
    qputenv("PATH", QFile::encodeName(all));
    EXPECT_STREQ(CreateDesktopRoute(QFile::encodeName(dir.path()), &problem)->Name(), "wlroots");
}

// Gives each test its own folder, with a bin folder for scripts and a log folder where they leave
// their records. The picture is just a few bytes of text, since the scripts do not decode it.
class WaylandRoutesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folder = QFile::encodeName(m_dir.path());
        m_picture = QFile::encodeName(WriteTempFile(m_dir.path(), QStringLiteral("slide.bmp"), "BM picture"));
        m_bin = m_dir.path() + QStringLiteral("/bin");
        m_log = m_dir.path() + QStringLiteral("/log");
        QDir().mkpath(m_bin);
        QDir().mkpath(m_log);
        qputenv("PATH", QFile::encodeName(m_bin) + ':' + m_savedPath);
    }
    void TearDown() override { qputenv("PATH", m_savedPath); }
    // Reads one record by file name. The waits below treat an empty result as not written yet.
    QByteArray logged(const QString& name) const { return ReadFileBytes(m_log + '/' + name); }

    QTemporaryDir m_dir;
    QByteArray m_folder, m_picture;
    QString m_bin, m_log;
    QByteArray m_savedPath = qgetenv("PATH");
};

// Follows a chain of swaybg scripts through the pid file. Each script names its log files after
// its own pid, so the pid recorded by the route leads to that process's arguments, drawing and
// ending.
TEST_F(WaylandRoutesTest, SwaybgIsReplacedOnlyOnceTheNewOneHasDrawn)
{
    // Like swaybg: refuses a picture it cannot read, spends a while decoding, then waits drawn.
    // Ended by SIGTERM, it records how many had drawn by then.
    writeScript(m_bin + QStringLiteral("/swaybg"),
        QStringLiteral("#!/bin/sh\n"
                       "log='%1'\n"
                       "printf '%s\\0' \"$0\" \"$@\" > \"$log/args.$$\"\n"
                       "trap 'ls \"$log\" | grep -c \"^drawn\\.\" > \"$log/ended.$$\"; exit 0' TERM\n"
                       "[ \"$(cat \"$2\")\" = bad ] && exit 1\n"
                       "i=0; while [ $i -lt 150000 ]; do i=$((i+1)); done\n"
                       "echo > \"$log/drawn.$$\"\n"
                       "while :; do sleep 0.05; done\n")
            .arg(m_log));
    const QByteArray pidFile = m_folder + "/swaybg.pid";
    // The pid is the first field of the file, before the space. An empty file gives 0, which the
    // users of this value treat as no process.
    const auto recorded = [&] { return ReadFileBytes(QFile::decodeName(pidFile)).split(' ').value(0).toInt(); };
    // The script loops until it gets SIGTERM and runs in its own session, so it would outlive the
    // test. This ends whichever one is recorded when the test leaves, also after a failed ASSERT.
    // The check for a positive pid matters because kill with 0 would signal the test's own process
    // group.
    struct EndLast
    {
        std::function<int()> pid;
        ~EndLast()
        {
            if (pid() > 0)
                ::kill(pid(), SIGTERM);
        }
    } endLast {recorded};

    std::vector<int> pids;
    auto route = std::make_unique<CWlrootsRoute>(m_folder, pidFile);
    const QByteArray a = m_folder + "/slide-a.bmp", b = m_folder + "/slide-b.bmp";
    // Style codes 0, 1 and 2 are expected as center, tile and stretch, and the picture's file name
    // differs from the one used just before.
    const struct
    {
        int code;
        QList<QByteArray> args;
    } changes[] = {{0, {"swaybg", "-i", a, "-m", "center"}}, {1, {"swaybg", "-i", b, "-m", "tile"}},
        {2, {"swaybg", "-i", a, "-m", "stretch"}}};
    for (const auto& change : changes) {
        SCOPED_TRACE(change.code);
        // The fresh object has no fields from the earlier changes, yet the swaybg started by the
        // old one must still be ended.
        if (change.code == 2)
            route = std::make_unique<CWlrootsRoute>(m_folder, pidFile); // a new run of the program
        ASSERT_TRUE(route->SetWallpaper(m_picture, change.code, nullptr));
        const int pid = recorded();
        ASSERT_GT(pid, 0);
        EXPECT_EQ(splitArguments(logged(QStringLiteral("args.%1").arg(pid))), change.args);
        EXPECT_FALSE(logged(QStringLiteral("drawn.%1").arg(pid)).isEmpty()); // drawn before the call returned
        // Not our child, so never our zombie, and in a session of its own: a hang-up of ours does not reach it.
        errno = 0;
        // With WNOHANG, -1 and ECHILD mean this process has no children at all; a child still
        // running would give 0 instead.
        EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
        EXPECT_NE(::getsid(pid), ::getsid(0));
        pids.push_back(pid);
        // The count covers drawn files left by all scripts so far. On the second change the first
        // script must note 2; a note of 1 would mean it was ended before its successor had drawn.
        // The wait is needed because the shell runs its trap only after the current short sleep
        // returns.
        if (pids.size() > 1) {
            const QString ended = QStringLiteral("ended.%1").arg(pids[pids.size() - 2]);
            ASSERT_TRUE(WaitFor([&] { return !logged(ended).isEmpty(); })) << "the one before was not ended";
            EXPECT_EQ(logged(ended).trimmed().toInt(), int(pids.size())) << "ended before the new one drew";
        }
    }

    // A swaybg that cannot show the picture leaves the one on screen alone: it is ended only by
    // the next change that works.
    WriteFileBytes(QFile::decodeName(m_picture), "bad");
    LogCapture log;
    // The script exits with 1 on reading bad, before it writes a drawn file, and the route reports
    // this early end as ECHILD.
    EXPECT_EQ(route->SetWallpaper(m_picture, 0, nullptr).error, unsigned(ECHILD));
    EXPECT_TRUE(log.Text().contains("ended before it showed the wallpaper")) << log.Text().constData();
    // The pid file still names the swaybg on screen, so the next working change can find and end
    // it.
    EXPECT_EQ(recorded(), pids.back());
    WriteFileBytes(QFile::decodeName(m_picture), "BM picture");
    ASSERT_TRUE(route->SetWallpaper(m_picture, 0, nullptr));
    const QString ended = QStringLiteral("ended.%1").arg(pids.back());
    ASSERT_TRUE(WaitFor([&] { return !logged(ended).isEmpty(); }));
    // Three changes drew before the failure and the failed one left no drawn file, so the retry is
    // the fourth.
    EXPECT_EQ(logged(ended).trimmed().toInt(), 4);

    // A pid file whose process is gone and whose pid now names another process: that one lives on.
    const int last = recorded();
    ::kill(last, SIGTERM);
    // Waits until the script has noted its end, so the recorded swaybg has acted on the signal
    // before its pid is swapped for another one.
    ASSERT_TRUE(WaitFor([&] { return !logged(QStringLiteral("ended.%1").arg(last)).isEmpty(); }));
    QProcess other;
    other.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(other.waitForStarted());
    // Puts the pid of an unrelated sleep where the route looks for its last swaybg.
    WriteFileBytes(QFile::decodeName(pidFile), QByteArray::number(other.processId()) + " 1\n");
    ASSERT_TRUE(route->SetWallpaper(m_picture, 0, nullptr));
    // Waiting half a second without a finish shows that the change did not signal the sleep.
    EXPECT_FALSE(other.waitForFinished(500));
    other.kill();
    other.waitForFinished();
}

// Runs two changes that work and one whose preload fails, then compares the complete log of
// hyprctl calls, so an extra, absent or reordered call fails the test.
TEST_F(WaylandRoutesTest, HyprpaperPreloadsShowsAndUnloadsByExactArguments)
{
    // Records every call; fails "unload" as hyprpaper does for a name it has not loaded, and
    // "preload" when told to.
    writeScript(m_bin + QStringLiteral("/hyprctl"),
        QStringLiteral("#!/bin/sh\n"
                       "log='%1'\n"
                       "printf '%s\\0' \"$0\" \"$@\" >> \"$log/calls\"\n"
                       "echo >> \"$log/calls\"\n"
                       "[ \"$2\" = unload ] && exit 1\n"
                       "[ \"$2\" = preload ] && [ -e \"$log/fail-preload\" ] && exit 4\n"
                       "exit 0\n")
            .arg(m_log));
    // The script refuses every unload, so the successful changes below also show that a failed
    // unload does not fail the change.
    CHyprpaperRoute route(m_folder);
    for (int code : {0, 1}) {
        ASSERT_TRUE(route.SetWallpaper(m_picture, code, nullptr));
    }
    // The script only tests that this file exists, so it can be empty. From here on preload exits
    // with 4, and that status is the expected error.
    WriteFileBytes(m_log + QStringLiteral("/fail-preload"), "");
    EXPECT_EQ(route.SetWallpaper(m_picture, 0, nullptr).error, 4u);

    const QByteArray a = m_folder + "/slide-a.bmp", b = m_folder + "/slide-b.bmp";
    // A name is unloaded before it is preloaded, and preloaded before it is shown. The two unloads
    // of slide-a in a row fall between showing slide-b and loading slide-a again. The list stops
    // at the failed preload: no wallpaper call may follow it. The empty part before the comma is
    // hyprpaper's form for all monitors.
    const QList<QList<QByteArray>> expected = {
        {"hyprctl", "hyprpaper", "unload", a},
        {"hyprctl", "hyprpaper", "preload", a},
        {"hyprctl", "hyprpaper", "wallpaper", "," + a},
        {"hyprctl", "hyprpaper", "unload", b},
        {"hyprctl", "hyprpaper", "preload", b},
        {"hyprctl", "hyprpaper", "wallpaper", "," + b},
        {"hyprctl", "hyprpaper", "unload", a},
        {"hyprctl", "hyprpaper", "unload", a},
        {"hyprctl", "hyprpaper", "preload", a},
    };
    QList<QList<QByteArray>> calls;
    // One line is one call; the newline after the last call leaves an empty piece, which is
    // skipped.
    for (const QByteArray& line : logged(QStringLiteral("calls")).split('\n'))
        if (!line.isEmpty())
            calls.append(splitArguments(line));
    EXPECT_EQ(calls, expected);
}
