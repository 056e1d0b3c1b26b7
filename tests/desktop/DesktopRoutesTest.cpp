#include <gtest/gtest.h>

#include "core/ProgramRunner.h"
#include "desktop/AlternatingFile.h"
#include "desktop/DesktopRoutes.h"
#include "desktop/GSettingsRoute.h"
#include "desktop/WallpaperRouteLoader.h"
#include "desktop/WlrootsRoute.h"
#include "tests/common/TestEnvironment.h"
#include "tests/desktop/SessionBus.h"
#include "tests/picture/PictureTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// One private bus for the whole binary: GIO and Qt keep their session connections.
PrivateSessionBus& bus()
{
    // Made at the first call and never deleted, so the connections that the libraries keep do not
    // lose their bus between tests.
    static PrivateSessionBus* instance = new PrivateSessionBus; // its daemon ends with the process
    return *instance;
}

// Returns the trimmed standard output after waiting up to 20 seconds. A program that cannot start
// gives an empty string, so the caller's comparison fails instead of the helper.
QString output(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The answer keeps the quotes that gsettings prints around strings, which is why expected values
// look like 'centered' with the quotes included.
QString gsettings(const char* schema, const char* key)
{
    return output(QStringLiteral("gsettings"), {QStringLiteral("get"), QLatin1String(schema), QLatin1String(key)});
}

QString xfconf(const QString& property)
{
    return output(QStringLiteral("xfconf-query"),
        {QStringLiteral("-c"), QStringLiteral("xfce4-desktop"), QStringLiteral("-p"), property});
}

// Writes an executable that records its arguments, NUL-separated, into `record`, and exits with
// `status`.
void writeRecorder(const QString& path, const QString& record, int status)
{
    // printf repeats its format for each argument, so every one ends in a NUL, and spaces or line
    // breaks inside an argument survive. The redirection truncates the record, so it holds the
    // last run only.
    WriteFileBytes(path,
        QStringLiteral("#!/bin/sh\nprintf '%s\\0' \"$0\" \"$@\" > '%1'\nexit %2\n").arg(record).arg(status).toUtf8());
    ::chmod(QFile::encodeName(path).constData(), 0755);
}

QList<QByteArray> recordedArguments(const QString& record)
{
    // Each argument ends in a NUL, so the split leaves one empty piece at the end, which is
    // dropped. An empty record gives an empty list.
    QList<QByteArray> args = ReadFileBytes(record).split('\0');
    if (!args.isEmpty() && args.last().isEmpty())
        args.removeLast();
    // The script records the path it was started by; only the file name is kept, since the folder
    // differs from run to run.
    if (!args.isEmpty())
        args.first() = QFileInfo(QString::fromUtf8(args.first())).fileName().toUtf8();
    return args;
}

class DesktopRoutesTest : public ::testing::Test
{
protected:
    // Starts the shared bus before any route or command-line tool in this suite needs it.
    static void SetUpTestSuite() { ASSERT_TRUE(bus().IsRunning()); }
    void SetUp() override
    {
        m_folder = QFile::encodeName(m_dir.path());
        // Not a real bitmap: the routes only copy the file or pass its name on, so any bytes will
        // do.
        m_picture = QFile::encodeName(WriteTempFile(m_dir.path(), QStringLiteral("slide.bmp"), "BM picture bytes"));
    }
    QTemporaryDir m_dir;
    QByteArray m_folder;
    QByteArray m_picture;
};

} // namespace

TEST_F(DesktopRoutesTest, GnomeWritesUriDarkUriAndOptionsToDconf)
{
    CGSettingsRoute route(CGSettingsRoute::Family::Gnome, m_folder);
    const QString uriA = QStringLiteral("'file://%1/slide-a.bmp'").arg(m_dir.path());
    const QString uriB = QStringLiteral("'file://%1/slide-b.bmp'").arg(m_dir.path());
    // Indexed by the style code.
    const char* options[] = {"'centered'", "'wallpaper'", "'stretched'"};
    for (int code = 0; code <= 2; ++code) {
        SCOPED_TRACE(code);
        ASSERT_TRUE(route.SetWallpaper(m_picture, code, nullptr));
        EXPECT_EQ(gsettings("org.gnome.desktop.background", "picture-options"), QLatin1String(options[code]));
        const QString uri = gsettings("org.gnome.desktop.background", "picture-uri");
        // Either alternate name is accepted here; what matters is that the dark variant below gets
        // the same one.
        EXPECT_TRUE(uri == uriA || uri == uriB) << uri.toStdString();
        EXPECT_EQ(gsettings("org.gnome.desktop.background", "picture-uri-dark"), uri);
    }
    // The value went to dconf's database, not to memory.
    EXPECT_TRUE(QFileInfo::exists(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/dconf/user")));
}

// GLib ends the process when settings are opened for a schema that is not installed, so the route
// has to look the schema up first. The test counts on the Cinnamon and MATE schemas being absent.
TEST_F(DesktopRoutesTest, MissingSchemaFailsWithoutAborting)
{
    for (auto family : {CGSettingsRoute::Family::Cinnamon, CGSettingsRoute::Family::Mate}) {
        CGSettingsRoute route(family, m_folder);
        LogCapture log;
        const RouteResult result = route.SetWallpaper(m_picture, 0, nullptr);
        EXPECT_FALSE(result);
        EXPECT_EQ(result.error, unsigned(ENOENT));
        EXPECT_TRUE(log.Text().contains("is not installed"));
    }
}

TEST_F(DesktopRoutesTest, XfceSetsEveryMonitorAndWorkspaceThroughXfconfd)
{
    // Two monitors, one of them with two workspaces, so a route that sets only the first of either
    // is caught.
    const QStringList bases = {QStringLiteral("/backdrop/screen0/monitorM1/workspace0"),
        QStringLiteral("/backdrop/screen0/monitorM1/workspace1"),
        QStringLiteral("/backdrop/screen0/monitorM2/workspace0")};
    for (const QString& base : bases) {
        // The -n option creates the property. The route is given no monitor names, so these
        // entries are what it can find them by.
        ASSERT_EQ(QProcess::execute(QStringLiteral("xfconf-query"),
                      {QStringLiteral("-c"), QStringLiteral("xfce4-desktop"), QStringLiteral("-n"),
                          QStringLiteral("-p"), base + QStringLiteral("/last-image"), QStringLiteral("-t"),
                          QStringLiteral("string"), QStringLiteral("-s"), QStringLiteral("/old.png")}),
            0);
    }
    CXfceRoute route(m_folder);
    QStringList seen;
    for (int code : {2, 1}) {
        ASSERT_TRUE(route.SetWallpaper(m_picture, code, nullptr));
        const QString image = xfconf(bases[0] + QStringLiteral("/last-image"));
        seen << image;
        for (const QString& base : bases) {
            SCOPED_TRACE(base.toStdString());
            EXPECT_EQ(xfconf(base + QStringLiteral("/last-image")), image);
            // Code 2 becomes style 3 and code 1 becomes style 2.
            EXPECT_EQ(
                xfconf(base + QStringLiteral("/image-style")), code == 2 ? QStringLiteral("3") : QStringLiteral("2"));
        }
        // The desktop is given a copy under another name, so the content is compared and not the
        // path.
        EXPECT_EQ(ReadFileBytes(image), ReadFileBytes(QString::fromUtf8(m_picture)));
    }
    // A new name at each change, so xfdesktop reloads it.
    EXPECT_EQ(seen,
        (QStringList {m_dir.path() + QStringLiteral("/slide-a.bmp"), m_dir.path() + QStringLiteral("/slide-b.bmp")}));
}

TEST_F(DesktopRoutesTest, PlasmaGetsOneScriptPerChange)
{
    const QString record = m_dir.path() + QStringLiteral("/plasma.txt");
    {
        // The inner scope ends the service before the last part of the test, which needs the name
        // to have no owner.
        StandInService plasma(QStringLiteral("org.kde.plasmashell"), QStringLiteral("/PlasmaShell"), record);
        ASSERT_TRUE(plasma.IsRunning());
        // One route object makes all three changes, since the alternation a, b, a is expected
        // across its calls.
        CPlasmaRoute route(m_folder);
        for (int code : {0, 1, 2}) {
            ASSERT_TRUE(route.SetWallpaper(m_picture, code, nullptr));
        }
    }
    const QStringList calls
        = QString::fromUtf8(ReadFileBytes(record)).split(QStringLiteral("--\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(calls.size(), 3) << ReadFileBytes(record).constData();
    const char* names[] = {"slide-a.bmp", "slide-b.bmp", "slide-a.bmp"};
    // Fill modes for codes 0, 1 and 2, in that order.
    const int fillModes[] = {6, 3, 0};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(calls[i].startsWith(QStringLiteral("org.kde.PlasmaShell.evaluateScript\n")));
        EXPECT_TRUE(calls[i].contains(QStringLiteral("d.wallpaperPlugin = \"org.kde.image\";")));
        EXPECT_TRUE(calls[i].contains(
            QStringLiteral("d.writeConfig(\"Image\", \"file://%1/%2\");").arg(m_dir.path(), QLatin1String(names[i]))));
        EXPECT_TRUE(calls[i].contains(QStringLiteral("d.writeConfig(\"FillMode\", %1);").arg(fillModes[i])));
    }
    // Without plasmashell the call fails and says so.
    CPlasmaRoute route(m_folder);
    LogCapture log;
    EXPECT_EQ(route.SetWallpaper(m_picture, 0, nullptr).error, unsigned(ECOMM));
    EXPECT_TRUE(log.Text().contains("ERROR: org.freedesktop.DBus.Error.ServiceUnknown"));
}

TEST_F(DesktopRoutesTest, BusRoutesWithoutASessionBusFailBeforeConnecting)
{
    // No address and no $XDG_RUNTIME_DIR/bus (the test's runtime folder has none): a route that
    // connected now would reuse this process's connection or autolaunch a bus daemon.
    const QString before = gsettings("org.gnome.desktop.background", "picture-uri");
    // The destructor puts the address back even when an ASSERT leaves the test early.
    struct Restore
    {
        QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        ~Restore() { qputenv("DBUS_SESSION_BUS_ADDRESS", address); }
    } restore;
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_FALSE(QFileInfo::exists(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/bus")));
    CGSettingsRoute gnome(CGSettingsRoute::Family::Gnome, m_folder);
    CPlasmaRoute plasma(m_folder);
    CXfceRoute xfce(m_folder);
    for (IWallpaperRoute* route : std::initializer_list<IWallpaperRoute*> {&gnome, &plasma, &xfce}) {
        SCOPED_TRACE(route->Name());
        LogCapture log;
        // ENOTCONN shows that the route gave up before it tried to connect.
        EXPECT_EQ(route->SetWallpaper(m_picture, 1, nullptr).error, unsigned(ENOTCONN));
        EXPECT_TRUE(log.Text().contains("no session bus is known")) << log.Text().constData();
    }
    // The address the program gives itself then is its own: the programs routes run never see it.
    PreventSessionBusAutolaunch();
    EXPECT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
    const QString bin = m_dir.path() + QStringLiteral("/bin");
    const QString seen = m_dir.path() + QStringLiteral("/seen");
    QDir().mkpath(bin);
    // The form ${NAME-unset} prints "unset" only if the variable is absent; one that is set but
    // empty would give an empty line and fail the check.
    WriteFileBytes(bin + QStringLiteral("/pcmanfm-qt"),
        QStringLiteral("#!/bin/sh\necho \"${DBUS_SESSION_BUS_ADDRESS-unset}\" > '%1'\n").arg(seen).toUtf8());
    ::chmod(QFile::encodeName(bin + QStringLiteral("/pcmanfm-qt")).constData(), 0755);
    const QByteArray savedPath = qgetenv("PATH");
    // The script's folder goes in front, so it is found before an installed program of the same
    // name.
    qputenv("PATH", QFile::encodeName(bin) + ':' + savedPath);
    CLxqtRoute lxqt(m_folder);
    EXPECT_TRUE(lxqt.SetWallpaper(m_picture, 0, nullptr));
    qputenv("PATH", savedPath);
    EXPECT_EQ(ReadFileBytes(seen), QByteArray("unset\n"));

    // Needed before the next line: gsettings has to see the private bus again to show that the
    // failed routes changed nothing.
    qputenv("DBUS_SESSION_BUS_ADDRESS", restore.address);
    EXPECT_EQ(gsettings("org.gnome.desktop.background", "picture-uri"), before);
    // The user bus socket is an address as good as the variable; a file of that name is not.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray socketPath = qgetenv("XDG_RUNTIME_DIR") + "/bus";
    WriteFileBytes(QFile::decodeName(socketPath), "stale");
    EXPECT_FALSE(SessionBusKnown());
    // bind() fails if the path exists, so the plain file has to go first.
    QFile::remove(QFile::decodeName(socketPath));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un where {};
    where.sun_family = AF_UNIX;
    // The structure starts zeroed and the copy stops one byte short, so the path always ends in a
    // terminator.
    std::strncpy(where.sun_path, socketPath.constData(), sizeof where.sun_path - 1);
    // Binding alone creates the socket file. Nobody listens on it, so SessionBusKnown() has to
    // accept it by its kind and not by an answer.
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where), 0);
    EXPECT_TRUE(SessionBusKnown());
    ::close(fd);
    // Closing a socket does not remove its file, and a leftover would make later tests believe
    // that a bus is known.
    QFile::remove(QFile::decodeName(socketPath));
}

TEST_F(DesktopRoutesTest, UrisAndAlternateNamesCannotCarryForeignText)
{
    // Holds quotes, a backslash, a line break, shell characters and a byte that is not valid UTF-8
    // on its own.
    const QByteArray hostile("/tmp/a\"); evil(\"\\\n$(x) \xE9.bmp");
    const QByteArray uri = FileUri(hostile);
    for (const char c : uri)
        EXPECT_TRUE(std::isalnum(uchar(c)) || QByteArray("/:._~-%").contains(c)) << c;
    // Encoding goes byte by byte: the quote becomes %22, the line break %0A and the lone byte \xE9
    // becomes %E9, without being turned into another character first.
    EXPECT_EQ(uri, QByteArray("file:///tmp/a%22%29%3B%20evil%28%22%5C%0A%24%28x%29%20%E9.bmp"));

    // A picture with that kind of name reaches the desktop only under the fixed alternate name.
    const QByteArray source = m_folder + "/p\"$(x)\xE9.JPG";
    // Opened with the raw bytes, because a QString might not carry this name through unchanged.
    const int fd = ::open(source.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "jpeg bytes", 10), 10);
    ::close(fd);
    // Only the extension is taken over from the source, in lower case: .JPG becomes .jpg. The two
    // names take turns, so the third call gives slide-a again.
    EXPECT_EQ(MakeAlternateName(source, m_folder), m_folder + "/slide-a.jpg");
    EXPECT_EQ(MakeAlternateName(source, m_folder), m_folder + "/slide-b.jpg");
    EXPECT_EQ(MakeAlternateName(source, m_folder), m_folder + "/slide-a.jpg");
    EXPECT_EQ(ReadFileBytes(QFile::decodeName(m_folder + "/slide-a.jpg")), QByteArray("jpeg bytes"));
}

TEST_F(DesktopRoutesTest, LxqtAndSwayRunWithExactArgumentLists)
{
    const QString bin = m_dir.path() + QStringLiteral("/bin");
    QDir().mkpath(bin);
    const QString record = m_dir.path() + QStringLiteral("/args");
    writeRecorder(bin + QStringLiteral("/pcmanfm-qt"), record, 0);
    writeRecorder(bin + QStringLiteral("/swaymsg"), record, 0);
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin) + ':' + savedPath);

    CLxqtRoute lxqt(m_folder);
    CSwayRoute sway(m_folder);
    struct Case
    {
        IWallpaperRoute* route;
        int code;
        QList<QByteArray> expected;
    };
    // Each route takes turns for itself: lxqt uses a and then b, and sway starts at a again
    // although both share one folder.
    const QByteArray a = m_folder + "/slide-a.bmp", b = m_folder + "/slide-b.bmp";
    const Case cases[] = {
        {&lxqt, 0, {"pcmanfm-qt", "--set-wallpaper", a, "--wallpaper-mode", "center"}},
        {&lxqt, 1, {"pcmanfm-qt", "--set-wallpaper", b, "--wallpaper-mode", "tile"}},
        {&sway, 2, {"swaymsg", "output", "*", "bg", a, "stretch"}},
        {&sway, 0, {"swaymsg", "output", "*", "bg", b, "center"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route->Name());
        // A record left by the row before could otherwise pass for this one.
        QFile::remove(record);
        ASSERT_TRUE(c.route->SetWallpaper(m_picture, c.code, nullptr));
        EXPECT_EQ(recordedArguments(record), c.expected);
    }

    // sway reads the path as a shell word: a user folder that is not plain is refused, not run.
    const QString oddFolder = m_dir.path() + QStringLiteral("/my $(touch x) pictures");
    QDir().mkpath(oddFolder);
    QFile::remove(record);
    CSwayRoute oddSway(QFile::encodeName(oddFolder));
    EXPECT_EQ(oddSway.SetWallpaper(m_picture, 0, nullptr).error, unsigned(EINVAL));
    // No record means that swaymsg was not even started, so the path never reached it.
    EXPECT_FALSE(QFile::exists(record));

    // A program that fails is a failed change.
    writeRecorder(bin + QStringLiteral("/pcmanfm-qt"), record, 3);
    const RouteResult failed = lxqt.SetWallpaper(m_picture, 0, nullptr);
    EXPECT_FALSE(failed);
    // The script's exit status 3 comes back unchanged as the error.
    EXPECT_EQ(failed.error, 3u);
    qputenv("PATH", savedPath);
}

// A route that runs a program fails with the program's exit status, or with ECHILD when the program
// cannot be run at all.
TEST_F(DesktopRoutesTest, ProgramRoutesFailWithTheProgramsExitStatus)
{
    const QString bin = m_dir.path() + QStringLiteral("/bin");
    QDir().mkpath(bin);
    const QString record = m_dir.path() + QStringLiteral("/args");
    // Restores PATH on every way out, including a failed assertion.
    struct RestorePath
    {
        QByteArray saved = qgetenv("PATH");
        ~RestorePath() { qputenv("PATH", saved); }
    } restore;
    // The old PATH is left out, so an installed program cannot answer in the "not installed" runs.
    // The scripts still start, as they name /bin/sh in full.
    qputenv("PATH", QFile::encodeName(bin)); // the stand-ins only
    CLxqtRoute lxqt(m_folder);
    CSwayRoute sway(m_folder);
    CHyprpaperRoute hyprpaper(m_folder);
    const struct
    {
        IWallpaperRoute* route;
        const char* program;
    } routes[] = {{&lxqt, "pcmanfm-qt"}, {&sway, "swaymsg"}, {&hyprpaper, "hyprctl"}};
    const struct
    {
        const char* what;
        int status; // -1: no such program
        unsigned error;
    } runs[] = {{"exits 4", 4, 4u}, {"exits 0", 0, 0u}, {"exits 255", 255, 255u}, {"not installed", -1, ECHILD}};
    for (const auto& r : routes) {
        for (const auto& run : runs) {
            SCOPED_TRACE(std::string(r.program) + " " + run.what);
            const QString program = bin + QLatin1Char('/') + QLatin1String(r.program);
            // Removed in each run, so that status -1 really leaves no program to find.
            QFile::remove(program);
            if (run.status >= 0)
                writeRecorder(program, record, run.status);
            const RouteResult result = r.route->SetWallpaper(m_picture, 0, nullptr);
            // The result counts as success only for error 0; exit status 255 must not be taken for
            // anything else.
            EXPECT_EQ(bool(result), run.error == 0);
            EXPECT_EQ(result.error, run.error);
        }
    }
}

TEST(RouteLoader, DesktopNamesAndTheForcingVariable)
{
    struct Case
    {
        const char* desktop;
        const char* route;
    };
    // The name may be a list separated by colons: "ubuntu:GNOME" is recognised by its second part.
    // Case does not matter for KDE, and an empty route means that the desktop is not recognised.
    const Case cases[] = {{"GNOME", "gnome"}, {"ubuntu:GNOME", "gnome"}, {"Unity", "gnome"}, {"Budgie:GNOME", "gnome"},
        {"X-Cinnamon", "cinnamon"}, {"MATE", "mate"}, {"KDE", "kde"}, {"kde", "kde"}, {"XFCE", "xfce"},
        {"LXQt", "lxqt"}, {"sway", "sway"}, {"openbox", ""}, {"", ""}, {"Hyprland:wlroots", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desktop);
        EXPECT_EQ(RouteNameForDesktop(c.desktop), QByteArray(c.route));
    }
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    qunsetenv("BACKDRIFT_WALLPAPER_ROUTE");
    EXPECT_STREQ(CreateDesktopRoute("/tmp")->Name(), "kde");
    EXPECT_STREQ(CreateSystemRoute()->Name(), "x11");
    // The forcing variable wins over the desktop's name, which is still KDE here.
    qputenv("BACKDRIFT_WALLPAPER_ROUTE", "sway");
    EXPECT_STREQ(CreateDesktopRoute("/tmp")->Name(), "sway");
    // "x11" names a system route, so forcing it leaves no desktop route to create.
    qputenv("BACKDRIFT_WALLPAPER_ROUTE", "x11");
    EXPECT_EQ(CreateDesktopRoute("/tmp"), nullptr);
    qputenv("BACKDRIFT_WALLPAPER_ROUTE", "none");
    EXPECT_EQ(CreateDesktopRoute("/tmp"), nullptr);
    EXPECT_STREQ(CreateSystemRoute()->Name(), "none");
    // Cleared so that tests run later in this process are not forced to a route.
    qunsetenv("BACKDRIFT_WALLPAPER_ROUTE");
}
